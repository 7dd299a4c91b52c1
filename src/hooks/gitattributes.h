#pragma once
// The .gitattributes lines that hand Issue files to the dornic-log merge
// driver, so git merges their Logs entry by entry. Lines are only ever
// appended; no other line is removed or rewritten.

#include <string>
#include <string_view>

#include "hooks/file.h"
#include "platform/error.h"

namespace dornic::hooks {

inline constexpr std::string_view gitattributesPath = ".gitattributes";
inline constexpr std::string_view openMergeLine = ".dornic/issues/**/*.md merge=dornic-log";
inline constexpr std::string_view closedMergeLine = ".dornic/issues-closed/**/*.md merge=dornic-log";

// Both lines; a missing .gitattributes is created.
platform::Result<Status> InstallMergeAttribute(const std::string& root);
platform::Result<Status> InspectMergeAttribute(const std::string& root);
// Appends the closed-Issues line to a .gitattributes that hands open Issue
// files to the driver and lacks it, keeping the file's mode; true only when
// it appended the line. A missing file is left alone.
platform::Result<bool> ExtendMergeAttribute(const std::string& root);

struct Appended {
  std::string content;
  bool isAdded = false;
};
// Each of the two lines that is missing, open first.
Appended AppendMergeAttribute(std::string_view content);
// The closed-Issues line, only when the content has the open-Issues line.
Appended AppendClosedMergeAttribute(std::string_view content);
// AppendMergeAttribute as a merge; it never fails.
platform::Result<Merged> mergeAttribute(std::string_view content);

// Whether some line of content has the same fields (split at runs of white
// space) as line, in the same order.
bool hasAttribute(std::string_view content, std::string_view line);
// line and a line ending appended, after one line ending when content does
// not end in "\n"; CR LF when the content holds it anywhere.
Appended appendAttribute(std::string_view content, std::string_view line);

}  // namespace dornic::hooks
