#pragma once
// Read-only questions about branches and history: the branches with their
// tips, the branches not merged into a base, the current branch, ancestry,
// the files a branch changed since it left a base, the commit a revision
// names, the last commit before a time and the files of a commit's tree.
// Every revision reaches git after "--end-of-options", so a name that begins
// with "-" is never taken for an option. Exit codes with a meaning (1: no
// such commit, not an ancestor) are answers; any other failure is the
// runner's Error.

#include <chrono>
#include <string>
#include <vector>

#include "gitx/runner.h"

namespace dornic::gitx {

inline constexpr int branchFields = 5;
inline constexpr int rawHeaderFields = 5;
inline constexpr int treeEntryFields = 3;
inline constexpr int noCommitExit = 1;
inline constexpr int notAncestorExit = 1;

struct Branch {
  std::string name;      // without "refs/heads/", or without "refs/remotes/" ("origin/main")
  std::string ref;       // the full ref name
  std::string commit;    // the tip's object id
  std::chrono::sys_seconds tip;  // the tip's committer date
  bool isCurrent = false;        // HEAD points to it
  bool isRemote = false;         // under "refs/remotes/"
  std::string upstream;          // full ref of the configured upstream, or empty
};

// "added", "removed" or "modified".
using ChangeKind = std::string;
inline const ChangeKind ChangeAdded = "added";
inline const ChangeKind ChangeRemoved = "removed";
inline const ChangeKind ChangeModified = "modified";

struct FileChange {
  std::string path;  // from the top of the working tree, forward slashes
  ChangeKind kind;
  std::string blob;  // the content on the branch side; the base side for a removal
};

struct TreeFile {
  std::string path;  // from the top of the tree, forward slashes
  std::string blob;
};

// The local and remote branches in ref order; each remote's HEAD is left out.
Result<std::vector<Branch>> Branches(const std::string& dir);

// Full names of the local and remote refs whose tips the base cannot reach.
Result<std::vector<std::string>> UnmergedRefs(const std::string& dir, const std::string& base);

// The current branch's short name; empty on a detached HEAD.
Result<std::string> CurrentBranch(const std::string& dir);

// Whether ancestor is an ancestor of (or the same commit as) descendant.
Result<bool> IsAncestor(const std::string& dir, const std::string& ancestor, const std::string& descendant);

// What branch changed since it left base (base...branch), renames as a
// removal and an addition, limited to the pathspecs.
Result<std::vector<FileChange>> ChangedFiles(const std::string& dir, const std::string& base,
                                             const std::string& branch, const std::vector<std::string>& pathspecs);

// The full commit id the revision names; empty when it names no commit
// (also an unborn HEAD).
Result<std::string> ResolveCommit(const std::string& dir, const std::string& rev);
Result<bool> HasCommit(const std::string& dir, const std::string& rev);

// The newest commit reachable from HEAD whose committer time is not after t
// (whole seconds); empty when there is none, HEAD has no commit or t lies
// before the epoch.
Result<std::string> CommitBefore(const std::string& dir, std::chrono::system_clock::time_point t);

// The blobs of the revision's tree (submodules left out), limited to the
// pathspecs; empty when the revision names no commit.
Result<std::vector<TreeFile>> TreeFiles(const std::string& dir, const std::string& rev,
                                        const std::vector<std::string>& pathspecs);

}  // namespace dornic::gitx
