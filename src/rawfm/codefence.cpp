#include "rawfm/codefence.h"

#include <algorithm>

#include "rawfm/text.h"

namespace dornic::rawfm {
namespace {

// At most maxFenceIndent leading spaces (not tabs) are removed.
std::string_view trimFenceIndent(std::string_view line) {
  std::size_t n = 0;
  while (n < maxFenceIndent && n < line.size() && line[n] == ' ') ++n;
  return line.substr(n);
}

std::size_t runLength(std::string_view s, char c) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == c) ++n;
  return n;
}

// The run of fence characters that opens a block on this line, or "". A
// backtick fence is no opener when a backtick follows its run (that line is
// inline code); a tilde fence may be followed by anything.
std::string_view codeFenceOpener(std::string_view line) {
  std::string_view t = trimFenceIndent(line);
  if (t.starts_with("```")) {
    std::size_t n = runLength(t, '`');
    if (t.find('`', n) != std::string_view::npos) return {};
    return t.substr(0, n);
  }
  if (t.starts_with("~~~")) return t.substr(0, runLength(t, '~'));
  return {};
}

// The length of the run of c at the line's start when nothing but white
// space follows it; 0 otherwise.
std::size_t closingRunLength(std::string_view line, char c) {
  std::string_view t = trimFenceIndent(line);
  std::size_t n = runLength(t, c);
  if (n == 0 || !isBlank(t.substr(n))) return 0;
  return n;
}

bool closesCodeFence(std::string_view line, std::string_view open) {
  return closingRunLength(line, open[0]) >= open.size();
}

// For every index, the longest closing run of c on that line or any later
// one; the entry past the last line holds 0.
template <class Line>
std::vector<std::size_t> longestClosersFrom(std::span<const Line> lines, char c) {
  std::vector<std::size_t> longest(lines.size() + 1, 0);
  for (std::size_t i = lines.size(); i-- > 0;)
    longest[i] = std::max(closingRunLength(lines[i], c), longest[i + 1]);
  return longest;
}

template <class Line>
std::vector<bool> closedCodeLines(std::span<const Line> lines, std::size_t from) {
  std::vector<bool> code(lines.size(), false);
  if (from >= lines.size()) return code;
  std::vector<std::size_t> backticks = longestClosersFrom(lines, '`');
  std::vector<std::size_t> tildes = longestClosersFrom(lines, '~');
  CodeFence scan;
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!scan.InBlock()) {
      std::string_view opener = codeFenceOpener(line);
      if (opener.empty()) continue;
      const std::vector<std::size_t>& closers = opener[0] == '`' ? backticks : tildes;
      // Only a block that closes later counts; an unclosed opener is text.
      if (closers[i + 1] < opener.size()) continue;
    }
    code[i] = scan.IsCode(line);
  }
  return code;
}

}  // namespace

bool CodeFence::IsCode(std::string_view line) {
  if (!open_.empty()) {
    if (closesCodeFence(line, open_)) open_.clear();
    return true;
  }
  std::string_view opener = codeFenceOpener(line);
  if (opener.empty()) return false;
  open_ = opener;
  return true;
}

std::vector<bool> ClosedCodeLines(std::span<const std::string_view> lines, std::size_t from) {
  return closedCodeLines(lines, from);
}
std::vector<bool> ClosedCodeLines(std::span<const std::string> lines, std::size_t from) {
  return closedCodeLines(lines, from);
}

}  // namespace dornic::rawfm
