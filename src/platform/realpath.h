#pragma once
// Paths with every symbolic link resolved, for files of the user and of
// other tools that the program edits in place: a name inside the working
// tree may lead elsewhere through a linked file or directory, and a write
// must know where it really lands.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::platform {

// The absolute path of path with every link and "." or ".." resolved
// (realpath(3)). Failures are the path error "realpath PATH: cause"; a
// missing element answers to ErrNotExist.
Result<std::string> RealPath(const std::string& path);

// The nearest directory at or above dir that exists: Path is it as RealPath
// gives it, Missing the elements of dir below it that do not exist yet
// (slash-separated, "" when dir itself exists), so Path joined with Missing
// is where dir really is. A failure other than non-existence is returned at
// once; when no parent is left, the last failure is returned.
struct ExistingDir {
  std::string Path;
  std::string Missing;
};
Result<ExistingDir> ExistingDirectory(const std::string& dir);

// Whether target lies at or below root after both have their links
// resolved by the caller: target relative to root is "." or local.
bool IsInside(const std::string& root, const std::string& target);

// The git directories dirs (empty entries skipped), each with its links
// resolved, and cleaned; one that does not exist is taken as written, and
// any other failure to resolve one is returned. One that holds realRoot,
// the working-tree root with its links resolved, is left out, since it
// would hold every path of the working tree.
Result<std::vector<std::string>> GitDirsApart(const std::string& realRoot, const std::vector<std::string>& dirs);

// Why a directory of the store whose real path is real may not hold node
// files of the working tree realRoot, with gitDirs as GitDirsApart gives
// them: "outside the working tree", "inside the git directory", "the
// working tree's root", "which holds the git directory", "inside the
// hidden directory .github" for an element below the root that begins
// with "." (.dornic as the first element excepted), or "inside
// vendor/lib.git, the git directory of another repository" for an element
// that holds HEAD, objects and refs; empty where it may. Each of these
// would let a write through the directory land outside the files git
// commits, in a directory that git or another tool reads (hooks,
// workflows), or in a git directory itself, where a hook or the config is
// run or read by git. A git directory that holds realRoot is never met, as
// only elements below realRoot are looked at. A status of an element that
// fails but for absence is returned.
Result<std::string> StoreDirRefusal(const std::string& realRoot, const std::vector<std::string>& gitDirs,
                                    const std::string& real);

}  // namespace dornic::platform
