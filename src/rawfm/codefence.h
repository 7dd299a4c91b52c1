#pragma once
// Fenced code blocks of a markdown body, found line by line: a block opens
// with three or more backticks (no backtick may follow the run) or tildes,
// indented by at most three spaces, and closes with a run of the same
// character at least as long followed by nothing but white space. Body
// sections, the Log section and the conflict-marker scan skip these lines.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::rawfm {

// The most spaces (not tabs) that may stand before a code fence line.
inline constexpr std::size_t maxFenceIndent = 3;

// The state of a scan of fenced code blocks fed one line at a time.
class CodeFence {
 public:
  // Feeds the next line and tells whether it belongs to a fenced code block,
  // its opening and closing fence lines included. An opener that is never
  // closed makes every later line code; ClosedCodeLines avoids that.
  bool IsCode(std::string_view line);
  // Whether a block is open after the lines fed so far.
  bool InBlock() const { return !open_.empty(); }

 private:
  std::string open_;  // the fence run that opened the current block, or ""
};

// One flag per line: set for the lines from index `from` on that lie inside
// a fenced code block closed later in the text (both fence lines included).
// An opener without a later closer is an ordinary line, so headings and
// markers after it still count. Lines before `from` are never set.
std::vector<bool> ClosedCodeLines(std::span<const std::string_view> lines, std::size_t from);
std::vector<bool> ClosedCodeLines(std::span<const std::string> lines, std::size_t from);

}  // namespace dornic::rawfm
