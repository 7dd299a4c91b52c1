/*
 * Stores lists as one text with a line per entry and splits that text back into entries on demand.
 * PathList and DirsLeft share splitLines for reading.
 */
#include "nodestore/written.h"

#include <algorithm>

namespace dornic::nodestore {

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    // For the last line nl is npos, and substr clamps the huge count to the end of the text;
    // "a\nb" gives "a", then "b".
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) return lines;
    start = nl + 1;
  }
}

}  // namespace

void PathList::add(std::string_view path) {
  if (!text.empty()) text += '\n';
  text += path;
}

std::vector<std::string> PathList::Paths() const { return splitLines(text); }

void DirsLeft::add(const LeftDir& dir) {
  if (!text.empty()) text += '\n';
  std::string reason = dir.Reason;
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  text += dir.Path + '\t' + reason;
}

std::vector<LeftDir> DirsLeft::Dirs() const {
  std::vector<LeftDir> dirs;
  for (const std::string& line : splitLines(text)) {
    // Only the first tab separates, so a reason that contains tabs comes back whole.
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
      dirs.push_back({line, ""});
    else
      dirs.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return dirs;
}

}  // namespace dornic::nodestore
