#pragma once
// The value checks of the operation layer: what config.yaml or a format
// rule does not allow is refused with a ValueError before any file is read.
// Each answers the first failure.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/error.h"

namespace dornic::ops {

// A configured status of exactly this name; Valid lists every status as
// "name (category)" in configuration order. The empty status is refused.
platform::Result<> CheckStatus(const config::Config& cfg, std::string_view status);
// A configured type of exactly this text; Valid is the configured types.
platform::Result<> CheckType(const config::Config& cfg, std::string_view type);
// 0 to 4; Valid "0" to "4".
platform::Result<> CheckPriority(std::int64_t priority);
// The empty plan, or a bare file name (config's ValidatePlanName, whose
// error becomes Err). Whether the file exists is MissingPlan's concern.
platform::Result<> CheckPlan(const config::Config& cfg, std::string_view plan);
// The keys to set in byte order (key pattern, then the value's size: 1024
// bytes pass), then the keys to unset in the order given (key pattern).
platform::Result<> CheckExt(const std::map<std::string, std::string>& set, const std::vector<std::string>& unset);
// The empty author passes (the git author is taken then). Refused: a first
// character that is Unicode white space, or a colon, CR or LF anywhere, any
// of which would break the Log entry's line.
platform::Result<> CheckAuthor(std::string_view author);

}  // namespace dornic::ops
