#pragma once
// The status rules of the Issue commands: the --reason that close, finish
// and reopen demand, the status a close or reopen moves to, and the words of
// a status change the Issue record refuses.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "config/config.h"
#include "output/error.h"
#include "platform/error.h"

namespace dornic::cli {

// A --reason that is given and not blank; a missing one is a usage failure
// naming the command.
platform::Result<> requireReason(cmdline::Command& cmd, std::string_view reason);

// The status to move to: without --status on the command line the first
// configured status of the first allowed category ("" when none); else the
// given status, which must be declared and of an allowed category.
platform::Result<std::string> targetStatus(cmdline::Command& cmd, std::string_view given, const config::Config& cfg,
                                           const std::vector<config::Category>& allowed);

// The value check of the --status whose value given holds: targetStatus
// against the store's configuration, run before the write lock.
valueCheck targetStatusCheck(std::shared_ptr<const std::string> given, std::vector<config::Category> allowed);

// The failure of a refused status change; "<id>" stands in hints for an
// empty id.
output::Error statusChangeFailure(std::string_view id, const platform::Error& err);

}  // namespace dornic::cli
