#pragma once
// The located front matter error: a problem of one node file at a 1-based
// file line (0 for none). Every failure of the codec is one, so that callers
// read path, line and message apart; find it in a chain with
// platform::As<frontmatter::Error>(err).

#include <string>
#include <utility>

#include "platform/error.h"

namespace dornic::frontmatter {

// The first line of a node file, where fence failures are reported.
inline constexpr int openingFenceLine = 1;
// The front matter starts on file line 2: reader line N is file line N + 1.
inline constexpr int frontmatterLineOffset = 1;

class Error : public platform::ErrorValue {
 public:
  Error(std::string path, int line, std::string message)
      : path(std::move(path)), line(line), message(std::move(message)) {}
  // "%s:%d: %s" (path, line, message) when line > 0, else "%s: %s".
  std::string Message() const override;

  std::string path;
  int line;
  std::string message;
};

platform::Error MakeError(std::string path, int line, std::string message);

}  // namespace dornic::frontmatter
