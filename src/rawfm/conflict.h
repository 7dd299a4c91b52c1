#pragma once
// The git conflict markers that a merge leaves in a node file, and the one
// message every report of them uses.

#include <string>
#include <string_view>
#include <vector>

namespace dornic::rawfm {

// One git conflict marker line of a file.
struct ConflictMarker {
  int line = 0;      // 1-based file line
  std::string text;  // the whole line, less one trailing carriage return
  bool operator==(const ConflictMarker&) const = default;
};

// The git conflict markers of the file bytes outside closed code blocks of
// the body, by ascending line: every line beginning "<<<<<<< ", ">>>>>>> " or
// "||||||| ", and each "=======" line between an opening and a closing
// marker (a separator of a conflict that never closes is not reported).
std::vector<ConflictMarker> ConflictMarkers(std::string_view data);

// "git conflict marker %q; resolve the conflict and delete the markers".
std::string ConflictMessage(const ConflictMarker& marker);

}  // namespace dornic::rawfm
