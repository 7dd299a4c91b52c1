#pragma once
// Remove: deletes the file of one node with its linked copies and its empty
// children directories, and drops every reference to the node from the
// other nodes of the kind, as one undoable plan: everything happens, or
// after a failure everything that happened is undone. Refused: a node with
// child nodes, a children directory that still holds entries, a file whose
// etag is no longer the one the caller saw, and, unless the caller allows
// dropping them, a node that others name in a blocking field (Issues' deps).
//
// Only references between nodes of the same kind are dropped; Note Refs are
// paths, not references, and stay. The tree is loaded through the kind's
// file system; every other file is read and written on the disk directly.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodestore/kind.h"
#include "platform/error.h"
#include "tree/errors.h"
#include "tree/plan_remove.h"

namespace dornic::nodestore {

// A removal done. Paths are working-tree relative.
struct Removed {
  std::string ID;
  std::string Path;
  // By reference key ("deps", "related", "superseded-by"): the ids of the
  // nodes that lost a reference to the removed one, in the order scanned.
  std::map<std::string, std::vector<std::string>> Dropped;
  // Other node files that could not be checked for references.
  std::vector<std::string> Unread;
  // Emptied directories the clean-up could not remove.
  std::vector<FileError> LeftInPlace;
  nodestore::Effects Effects;
};

// What Remove answers: the removal, and the problems of the loaded tree that
// did not block it (relative paths, for warnings).
struct RemoveResult {
  nodestore::Removed Removed;
  tree::Errors Problems;
};

// Removes the node ref names (an id, alias or unique prefix). A non-empty
// ifMatch must equal the file's etag. With shouldDropDeps, references in a
// blocking field are dropped like the others instead of refusing.
template <class T>
platform::Result<RemoveResult> Remove(const Kind<T>& kind, std::string_view ref, std::string_view ifMatch,
                                      bool shouldDropDeps);

// A removal as planned before anything is written: the tree's plan and what
// the reference drop found.
struct nodeRemoval {
  tree::Removal Removal;
  std::map<std::string, std::vector<std::string>> dropped;
  std::vector<std::string> rewritten;
  std::vector<std::string> unread;
  std::vector<std::string> commented;
};

template <class T>
platform::Result<nodeRemoval> planNodeRemoval(const Kind<T>& kind, const tree::Tree& loaded, const tree::Node& node,
                                              std::string_view ifMatch, bool shouldDropDeps);

// What dropping names from one other node file gives: the rewrite (none when
// nothing named them or the file vanished), the keys of the fields that lost
// entries, whether one of them blocks removal, and whether the file could
// not be checked (refused or unparsable).
struct refDrop {
  std::optional<tree::Rewrite> rewrite;
  std::vector<std::string> keys;
  bool isBlocking = false;
  bool isUnread = false;
};
template <class T>
platform::Result<refDrop> planRefDrop(const Kind<T>& kind, const std::string& path,
                                      const std::vector<std::string>& names);

// entries without every one that equals one of names exactly, in order.
std::vector<std::string> dropRefs(const std::vector<std::string>& entries, const std::vector<std::string>& names);

// The DependentsError of node, naming the dependents sorted by their files.
template <class T>
platform::Error dependentsError(const Kind<T>& kind, std::vector<tree::Node> dependents, const tree::Node& node);

// A failed planning as the caller sees it: conflicts, dependents and
// not-found errors unchanged, anything else a FileError at the children
// directory, the path the error carries, or the node's file. A refusal for
// children names the node in ChildrenOf; a children directory holding
// entries is a refused request unless one of problems (the loaded tree's,
// absolute paths) lies in it.
template <class T>
platform::Error removalFailure(const Kind<T>& kind, const platform::Error& err, const tree::Node& node,
                               const tree::Errors& problems);

// A failed application as a FileError at the file it concerns, with the
// failure and its rollback failures on one line.
template <class T>
platform::Error removalApplyFailure(const Kind<T>& kind, const platform::Error& err, const nodeRemoval& plan);

}  // namespace dornic::nodestore
