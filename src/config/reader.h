#pragma once
// Inside the config package: the reader that Parse and RaiseFormat share.
// Besides the Config it gives the root mapping node, so the format raise can
// see where the "format" key stands and how the root is written.

#include <cstdint>
#include <optional>
#include <string_view>

#include "config/config.h"
#include "platform/yaml.h"

namespace dornic::config::internal {

struct Parsed {
  Config config;
  // The root mapping; nullopt for an empty document or a null root.
  std::optional<platform::yaml::Node> root;
};

// Parse with the root node kept.
platform::Result<Parsed> parse(std::string_view path, std::string_view data);

// A decimal integer as written: an optional sign and at least one digit,
// within 64 bits; nullopt otherwise.
std::optional<std::int64_t> parseInt(std::string_view text);

// A duration as written for lock.ttl: an optional sign, then one or more
// groups of a decimal number (digits, optionally with a fraction) followed by
// a unit (ns, us, µs, μs, ms, s, m, h); "0" alone reads without a unit.
// nullopt for anything else, or when it does not fit in 64-bit nanoseconds.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view text);

// Whether the slash path stays inside the directory it is read from: not
// empty, not rooted, without a backslash or colon, with no element that is a
// reserved device name (NUL, CON, PRN, AUX, COM1-9, LPT1-9, CONIN$, CONOUT$,
// in any case, with or without an extension), and not climbing out once
// cleaned.
bool isLocalPath(std::string_view text);

}  // namespace dornic::config::internal
