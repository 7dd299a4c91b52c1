#include "rawfm/aliases.h"

#include <algorithm>

#include "rawfm/lines.h"
#include "rawfm/text.h"

namespace dornic::rawfm {
namespace {

// The index of the closing fence line, or the number of lines when the front
// matter is never closed; 0 when the file has no front matter.
std::size_t frontmatterEndIndex(std::span<const std::string_view> lines) {
  std::size_t start = BodyStart(lines);
  if (start <= 1) return start;
  return IsFrontmatterFence(lines[start - 1]) ? start - 1 : start;
}

// White space around the item, then every quote at either end.
std::string_view trimItem(std::string_view s) {
  s = trimSpace(s);
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// A conflict marker inside a block list, so both sides' items are gathered.
bool isConflictMarkerLine(std::string_view trimmed) {
  return trimmed.starts_with("<<<<<<< ") || trimmed.starts_with(">>>>>>> ") || trimmed.starts_with("||||||| ") ||
         trimmed == "=======";
}

void add(std::vector<std::string>& out, std::string_view item) {
  if (item.empty() || std::find(out.begin(), out.end(), item) != out.end()) return;
  out.emplace_back(item);
}

}  // namespace

std::vector<std::string> Aliases(std::string_view data) {
  static constexpr std::string_view key = "aliases:";
  std::vector<std::string_view> lines = SplitLines(data);
  std::size_t end = frontmatterEndIndex(lines);
  std::vector<std::string> out;
  for (std::size_t i = 1; i < end; ++i) {
    std::string_view line = TrimOneCR(lines[i]);
    if (!line.starts_with(key)) continue;
    std::string_view value = trimSpace(line.substr(key.size()));
    if (value.starts_with('[')) {
      value.remove_prefix(1);
      value = value.substr(0, value.find(']'));
      for (;;) {
        std::size_t comma = value.find(',');
        add(out, trimItem(value.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
      }
    } else if (value.empty()) {
      for (std::size_t j = i + 1; j < end; ++j) {
        std::string_view item = trimSpace(TrimOneCR(lines[j]));
        if (item.empty() || isConflictMarkerLine(item)) continue;
        if (!item.starts_with('-')) break;
        add(out, trimItem(item.substr(1)));
      }
    }
  }
  return out;
}

}  // namespace dornic::rawfm
