#pragma once
// Move: an existing node gets a new id, a new parent, or both, as one
// undoable plan. The node file moves within the root that holds it, its
// children directory follows in every root; on a new id its own file keeps
// the old id as an alias and every other node of the kind that names it by
// its id or an alias (Issues: deps, related; Notes: superseded-by) is
// renamed to the new id; on a new path every Note whose Refs name the file,
// its children directory or anything below is rewritten.
//
// A move validates no record and applies no format gate. It loads the
// kind's tree through the kind's file system and decides everything there,
// but reads the node files it plans from and changes them on the disk
// directly: moves are never staged in batches. Nothing is written before
// the whole plan is made and every check passed.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nodestore/kind.h"
#include "nodestore/others.h"
#include "platform/error.h"
#include "tree/plan_move.h"

namespace dornic::nodestore {

// Where a move sends a node. An empty ID keeps the id (taken as given, not
// normalised). With IsReparented the parent becomes Parent (an id, alias or
// unique prefix; empty for the top of the tree), else it stays.
struct Destination {
  std::string ID = {};
  std::string Parent = {};
  bool IsReparented = false;
};

// A move done. The Written part names the node by its new id and path, with
// the etag of the bytes it now holds; the lists name files at their places
// after the move, working-tree relative.
struct Moved : Written {
  std::string OldID;
  std::string OldPath;
  // One pair per root, in root order, whether or not the directory exists.
  std::vector<tree::DirRename> ChildrenDirs;
  // Nodes of the kind not checked for references: refused or unparsable.
  std::vector<std::string> Unread;
  // Notes not checked for Refs, or the knowledge directory when unlisted.
  std::vector<std::string> UnreadNotes;
  std::vector<std::string> RefsRewritten;
  // Emptied directories the clean-up could not remove.
  std::vector<FileError> LeftInPlace;
};

// What Move answers: the move, and the problems of the loaded tree that do
// not concern it (relative paths, for warnings).
struct MoveResult {
  nodestore::Moved Moved;
  tree::Errors Problems;
};

// Moves the node ref names to dest. Checks in order: the tree loads, ref and
// the new parent resolve, the plan can be made (id rules, the new id taken
// by another node, a parent inside the node's own subtree, every file read),
// the new id is claimed by no left-out or unparsable file, no tree problem
// concerns the files touched, and last a non-empty ifMatch equals the etag
// of the node's file. A file that changed between planning and applying
// fails with its ConflictError and everything applied is undone.
template <class T>
platform::Result<MoveResult> Move(const Kind<T>& kind, std::string_view ref, const Destination& dest,
                                  std::string_view ifMatch);

// One move being planned: the tree's plan, the node file as read and as it
// will be, and the absolute paths behind the answer's lists.
struct nodeMove {
  tree::Move Move;
  std::string original;
  std::string content;
  std::vector<std::string> unread;
  std::vector<std::string> unreadNotes;
  std::vector<std::string> refsRewritten;
  std::vector<std::string> commented;
};

// Plans the move of node (as the tree knows it) to dest, reads included.
template <class T>
platform::Result<nodeMove> planNodeMove(const Kind<T>& kind, const tree::Tree& loaded, const tree::Node& node,
                                        const tree::Destination& dest);

// The error a failed plan reports: an ExistsError for a taken id, a
// not-found error unchanged, a tree problem made relative, else a FileError
// at the node's file.
template <class T>
platform::Error planFailure(const Kind<T>& kind, const platform::Error& err, const tree::Node& node);

// failed, the FileError of err, with a hint that names the children
// directory whose status or listing failed (a ChildrenDirStatusError), but
// for a device that failed; any other failure comes back as it is.
template <class T>
platform::Error childrenDirFailure(const Kind<T>& kind, const platform::Error& err, platform::Error failed);

// Plans the rename: the node's own aliases and reference fields, and every
// other member's references to the old id or the node's aliases.
template <class T>
platform::Result<> planRename(const Kind<T>& kind, const tree::Tree& loaded, nodeMove& mv, rewriteSet& set,
                              const T& own);

// rec with each reference field renamed; a self-refused field also loses
// every entry naming newID, so a node never names itself.
template <class T>
T renameOwnRefs(const Kind<T>& kind, T rec, const std::vector<std::string>& names, std::string_view newID);

// The rewrite of another node file whose reference fields name one of
// names, read wherever it lies now; unread for a refused or unparsable
// file; nothing for a file that vanished.
struct refRewrite {
  std::optional<tree::Rewrite> rewrite;
  bool isUnread = false;
};
template <class T>
platform::Result<refRewrite> planRefRewrite(const Kind<T>& kind, const std::string& path,
                                            const std::vector<std::string>& names, std::string_view newID);

// Plans the Ref rewrites of every Note for a move that changes the path;
// fails as planRefRewrites does.
template <class T>
platform::Result<> planNoteRefs(const Kind<T>& kind, nodeMove& mv, rewriteSet& set);

// A Note as the move sees it: as planned already, the moved node's own
// file, or read from the disk.
platform::Result<noteBytes> noteContent(const nodeMove& mv, const rewriteSet& set, const std::string& path);

// refs with the node's file and its children directories moved as the plan
// moves them (relative paths), and whether any changed.
template <class T>
std::pair<std::vector<std::string>, bool> movedRefs(const Kind<T>& kind, const tree::Move& plan,
                                                    const std::vector<std::string>& refs);
// The children directory pairs, relative.
template <class T>
std::vector<tree::DirRename> movedDirs(const Kind<T>& kind, const nodeMove& mv);
// paths, relative, at their places after the move.
template <class T>
std::vector<std::string> movedPaths(const Kind<T>& kind, const nodeMove& mv, const std::vector<std::string>& paths);

// entries with each one equal to one of names renamed to newID, keeping
// only the first entry that is or becomes newID; other repeats stay. When
// no entry is one of names: entries unchanged, not changed.
std::pair<std::vector<std::string>, bool> renameRefs(const std::vector<std::string>& entries,
                                                     const std::vector<std::string>& names, std::string_view newID);

}  // namespace dornic::nodestore
