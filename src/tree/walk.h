#pragma once
// The walk lists the node files of one kind under its roots and reports
// what it leaves out and why. The roots hold one mirrored relative tree: a
// node <id>.md keeps its children in the directory <id> beside it, and that
// directory may exist under any root at the same relative place; it is
// walked in every root once any root holds the node file. Hidden entries and
// regular files without the ".md" ending are ignored; non-regular entries
// are reported whatever their names; a directory without a node file beside
// it is reported and nothing below it is listed. Two names of one file with
// one id (a move stopped half way) are merged: the first in walk order stays.
//
// Walk order: a level's node files copy by copy (roots in order, names in
// byte order), then each child directory name in byte order with its whole
// subtree. When a node file appears in a directory while its level is being
// walked, the walk runs once more and that second result stands.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nodefile/fileinfo.h"
#include "platform/error.h"
#include "tree/errors.h"
#include "tree/node.h"

namespace dornic::nodefile {
class FS;
}

namespace dornic::tree {

struct WalkResult {
  std::vector<Node> Nodes;              // in walk order
  std::vector<std::string> NodeRoots;   // the cleaned root of each node
  // The link status of each node as the walk took it; empty where the file
  // was gone by then (it stays a node, as its reader will notice).
  std::vector<std::optional<nodefile::FileInfo>> NodeStats;
  std::vector<LinkedCopy> LinkedCopies; // in walk order
  Errors Problems;                      // in the order met
  // The directories a SkipUnreadable walk could not read for want of
  // permission, each once, in walk order.
  std::vector<std::string> Unreadable;
};

// How a walk meets a directory it may not read (EACCES, EPERM on its
// listing, or on the status of a node file in it): it fails, as on every
// other failure, or it skips what it could not read (the whole directory,
// or that one file), names the directory in Unreadable and goes on.
enum class Unlisted { Fail, SkipUnreadable };

// Walks the roots on the real disk; linked copies are dropped and not
// returned. Missing roots are skipped; a present root that cannot be
// listed, and any listing or status failure other than "does not exist",
// fail the walk with the file system's error; with SkipUnreadable, those
// refused by permission are skipped instead.
platform::Result<WalkResult> Walk(const std::vector<std::string>& roots, Unlisted unlisted = Unlisted::Fail);
// The same, with the linked copies.
platform::Result<WalkResult> WalkLinked(const std::vector<std::string>& roots);
// Asked of each node file with the status the walk took, from any of the
// walk's threads at once; answering true stops the walk, which then fails
// with ErrWalkStopped.
using StopFunc = std::function<bool(const std::string& path, const nodefile::FileInfo& info)>;
inline const platform::Error ErrWalkStopped = platform::New("walk stopped");

// The walk over any file system, stopped early where stopAt says so.
platform::Result<WalkResult> walkTree(nodefile::FS& fsys, const std::vector<std::string>& roots,
                                      const StopFunc& stopAt = {}, Unlisted unlisted = Unlisted::Fail);

// The most workers of one step of the walk (the status of a large
// directory's entries, or the subtrees of a level with many child
// directories): the processor count at start-up, at most 8.
extern const std::size_t walkWorkers;

// The directory listing of the tree's real-disk seam: the system's listing,
// sorted by name in bytes, with entries whose kind the directory does not
// record classified by their own status. Tests may replace it while no
// tree work runs.
extern std::function<platform::Result<std::vector<nodefile::DirEntry>>(const std::string& dir)> readDir;

// The real disk as the tree reads it: nodefile::Disk, listing through
// readDir. Walk, Load, LoadParallelOnRetry, LoadContent, ClaimOnlyFacts and
// RepeatedIDDirProblems use it.
nodefile::FS& diskFS();

}  // namespace dornic::tree
