/*
 * Builds located errors and prints them as "path:line: message"; a line of 0 or less leaves the
 * number out.
 */
#include "frontmatter/error.h"

#include <fmt/format.h>

namespace dornic::frontmatter {

std::string Error::Message() const {
  if (line > 0) return fmt::format("{}:{}: {}", path, line, message);
  return fmt::format("{}: {}", path, message);
}

platform::Error MakeError(std::string path, int line, std::string message) {
  return platform::Error::Make<Error>(std::move(path), line, std::move(message));
}

}  // namespace dornic::frontmatter
