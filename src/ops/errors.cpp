/*
 * Builds each message from the stored fields when asked, so a field changed after construction
 * shows in the next call's text.
 */
#include "ops/errors.h"

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::ops {

std::string ValueError::Message() const {
  return fmt::format("{} {}: {}", Field, platform::Quote(Value), Err.Message());
}

std::string ReplacementError::Message() const {
  return fmt::format("replacement #{} {}: {}", Index + 1, platform::Quote(Old), Err.Message());
}

std::string GitDirRefError::Message() const { return fmt::format("ref {} {}", platform::Quote(Ref), Text); }

}  // namespace dornic::ops
