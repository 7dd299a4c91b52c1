/*
 * Scans a file's raw lines for git conflict markers in one pass and words the message for each.
 * Separators wait in a list until a closing marker confirms them, so markers are gathered out of
 * line order and sorted at the end.
 */
#include "rawfm/conflict.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/format.h"
#include "rawfm/codefence.h"
#include "rawfm/lines.h"

namespace dornic::rawfm {

std::vector<ConflictMarker> ConflictMarkers(std::string_view data) {
  std::vector<std::string_view> lines = SplitLines(data);
  for (std::string_view& line : lines) line = TrimOneCR(line);
  // Fences are looked for from the body on, so backticks in the front matter hide no marker there.
  std::vector<bool> code = ClosedCodeLines(lines, BodyStart(lines));

  std::vector<ConflictMarker> markers;
  std::vector<int> separators;  // "=======" lines of the open conflict
  bool open = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (code[i]) continue;
    std::string_view line = lines[i];
    int n = static_cast<int>(i) + 1;
    if (line.starts_with("<<<<<<< ")) {
      markers.push_back({n, std::string(line)});
      open = true;
      separators.clear();
    } else if (line.starts_with(">>>>>>> ")) {
      markers.push_back({n, std::string(line)});
      if (open)
        for (int s : separators) markers.push_back({s, "======="});
      open = false;
      separators.clear();
    } else if (line.starts_with("||||||| ")) {
      markers.push_back({n, std::string(line)});
    } else if (open && line == "=======") {
      separators.push_back(n);
    }
  }
  // Every line is taken at most once, so the order by line is total.
  std::ranges::sort(markers, {}, &ConflictMarker::line);
  return markers;
}

std::string ConflictMessage(const ConflictMarker& marker) {
  return fmt::format("git conflict marker {}; resolve the conflict and delete the markers",
                     platform::Quote(marker.text));
}

}  // namespace dornic::rawfm
