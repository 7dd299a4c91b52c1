#pragma once
// Healing and rejoining Issues split across the two Issue roots. From store
// format 7 an Issue file lives under .dornic/issues/ while open and under
// .dornic/issues-closed/ once closed, at the same relative path. A merge in
// which one side moved an Issue to the other root while the other side
// changed it in place leaves a modify/delete conflict beside the moved copy;
// Rejoin merges the two copies into the moved one. Heal moves every Issue
// that stands in the root its status does not belong to. Neither stages,
// commits or touches git's index. Each takes the store's write lock before
// it reads what it decides from, rolling back first what a killed writer
// left, and holds it to its end; Rejoin takes it only once it found a split
// Issue, and finds the splits again under it.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "gitx/merge.h"
#include "nodestore/written.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::check {

// The moves Heal made, and the failure that ended it (none on success).
struct Healed {
  std::vector<nodestore::Written> Moves;
  platform::Error Err;
};

// Below store format 7 nothing. Otherwise relocates every kept Issue of
// the tree into its home root, in tree order, leaving alone a file that
// also stands under a second, linked name; the first failure ends it with
// the moves made before it.
Healed Heal(const store::Store& st);

// One Issue merged back together: its id and the working-tree-relative
// path of the file that now holds it.
struct Rejoined {
  std::string ID;
  std::string Path;
  bool operator==(const Rejoined&) const = default;
};

// The rejoins made, sorted by id, and the failure that ended Rejoin.
struct Rejoins {
  std::vector<Rejoined> Done;
  platform::Error Err;
};

// Below store format 7, or with an Issue root outside the working tree,
// nothing. Otherwise every modify/delete conflict of an Issue file whose
// mirrored path in the other root holds a copy that is not itself unmerged
// is merged three-way into that copy (conflict markers and all when the
// sides clash), and the unmerged file and the directories it empties are
// removed. A copy that cannot be read is skipped.
Rejoins Rejoin(const store::Store& st);
// Whether Rejoin would find a split Issue to merge, as git's index and the
// roots stand now; it only looks, without the write lock.
platform::Result<bool> HasSplitIssues(const store::Store& st);

// One split found among the unmerged files.
struct splitIssue {
  gitx::UnmergedFile file;
  std::string unmergedPath;  // absolute
  std::string unmergedRoot;
  std::string mirroredPath;  // absolute, under the other Issue root
};

// The split file is, when it has a base and exactly one other side, is an
// ".md" file inside an Issue root, and its mirrored path is not unmerged.
std::optional<splitIssue> findSplitIssue(const store::Store& st, const gitx::UnmergedFile& file,
                                         const std::unordered_set<std::string>& unmerged);

// The base blob of file, at most 1 MiB: "read the common ancestor of PATH:
// cause" when that blob cannot be read.
platform::Result<std::string> readBaseBlob(const store::Store& st, const gitx::UnmergedFile& file);

// Removes dir and each emptied parent strictly below root; stops quietly
// at the first that cannot be removed.
void removeEmptiedDirs(const std::string& dir, const std::string& root);

}  // namespace dornic::check
