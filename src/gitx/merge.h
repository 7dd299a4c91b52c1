#pragma once
// Git's three-way text merge of three files, and the files a merge left
// unmerged in the index with the object id of each stage.

#include <string>
#include <vector>

#include "gitx/runner.h"

namespace dornic::gitx {

inline constexpr int maxConflictExit = 127;
inline constexpr int unmergedEntryFields = 3;

// The labels that stand in conflict markers.
struct MergeLabels {
  std::string base, ours, theirs;
};

struct Merged {
  std::string content;     // the merged bytes, with conflict markers when conflicts remain
  bool conflicts = false;  // git left conflicts (exit codes 1 to 127)
};

// Merges with `git merge-file -p`, leaving the three files unchanged. The
// paths should be absolute: git runs in this process's current directory.
// Exit codes of 128 and above are the runner's Error.
Result<Merged> MergeFile(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                         const MergeLabels& labels);

struct UnmergedFile {
  std::string path;  // from the top of the working tree, forward slashes
  // The object ids of stages 1, 2 and 3; empty for a stage git does not list
  // (no base when both sides added the file, no ours or theirs when one side
  // removed it).
  std::string base, ours, theirs;
};

// The unmerged files under the pathspecs (each read from the top of the
// working tree), or every unmerged file when there are none, in git's order.
Result<std::vector<UnmergedFile>> UnmergedFiles(const std::string& dir, const std::vector<std::string>& pathspecs);

}  // namespace dornic::gitx
