/*
 * Cuts a text into raw lines and finds where its body starts. Both BodyStart overloads share one
 * template, so views and owned strings follow the same fence rule.
 */
#include "rawfm/lines.h"

namespace dornic::rawfm {

std::vector<std::string_view> SplitLines(std::string_view data) {
  std::vector<std::string_view> lines;
  for (;;) {
    std::size_t lf = data.find('\n');
    if (lf == std::string_view::npos) break;
    lines.push_back(data.substr(0, lf));
    data.remove_prefix(lf + 1);
  }
  // The rest after the last line feed is pushed even when empty, so an empty text gives one empty
  // line and the list is never empty.
  lines.push_back(data);
  return lines;
}

std::string_view TrimOneCR(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool IsFrontmatterFence(std::string_view line) { return TrimOneCR(line) == "---"; }

namespace {

template <class Line>
std::size_t bodyStartIndex(std::span<const Line> lines) {
  if (lines.empty() || !IsFrontmatterFence(lines[0])) return 0;
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (IsFrontmatterFence(lines[i])) return i + 1;
  return lines.size();
}

}  // namespace

std::size_t BodyStart(std::span<const std::string_view> lines) { return bodyStartIndex(lines); }
std::size_t BodyStart(std::span<const std::string> lines) { return bodyStartIndex(lines); }

}  // namespace dornic::rawfm
