/*
 * Works out where a new node file belongs and refuses places it must not go; it reads the disk but
 * creates nothing. The id is validated before it becomes part of a path. A parent's path loses its
 * suffix to give the children directory, which is carried over to the target root and checked on
 * disk. Tree methods find the parent by id, while NewNodePath has just the parent's path and the
 * list of roots.
 */
#include <fmt/format.h>

#include "nodefile/fileinfo.h"
#include "platform/format.h"
#include "platform/path.h"
#include "tree/ids.h"
#include "tree/tree.h"

namespace dornic::tree {

namespace {

using platform::Fail;
using platform::Result;

std::string nodeFileName(std::string_view id) { return std::string(id) + ".md"; }

// A children directory must be a real directory when it exists: a file or a
// link (even to a directory) in its place would send the new node file
// elsewhere. A missing directory passes; the write that follows makes it.
Result<> checkRealDir(const std::string& dir, std::string_view parentID) {
  auto st = nodefile::Lstat(dir);
  if (!st) {
    if (platform::Is(st.error(), platform::ErrNotExist)) return {};
    return Fail(st.error());
  }
  if (st->IsDir()) return {};
  auto err = platform::Wrapped(
      fmt::format("children directory of {} is {}", parentID, ErrNotDirectory.Message()), {ErrNotDirectory});
  return Fail(platform::Error::Make<Error>(dir, "", "", err));
}

Result<std::string> childPath(const std::string& dir, std::string_view id, std::string_view parentID) {
  if (auto r = checkRealDir(dir, parentID); !r) return Fail(r.error());
  return platform::JoinPath({dir, nodeFileName(id)});
}

}  // namespace

std::string ChildrenDir(std::string_view nodePath) {
  if (nodePath.ends_with(".md")) nodePath.remove_suffix(3);
  return std::string(nodePath);
}

// With path "r1/a/b", fromRoot "r1" and toRoot "r2" the result is "r2/a/b". fromRoot is cleaned
// because relativeDir compares whole path elements and hands back the full path when the root does
// not match.
std::string mirrorPath(std::string_view path, std::string_view fromRoot, std::string_view toRoot) {
  return platform::JoinPath({toRoot, relativeDir(path, platform::Clean(fromRoot))});
}

Result<std::string> Tree::PathIn(std::string_view root, std::string_view id, std::string_view parentID) const {
  if (auto err = ValidateID(id)) return Fail(err);
  if (!hasRoot(root)) return Fail(platform::New(fmt::format("{}: not a root of the tree", root)));
  if (parentID.empty()) return platform::JoinPath({root, nodeFileName(id)});
  auto it = byID_.find(std::string(parentID));
  if (it == byID_.end())
    return Fail(platform::Wrapped(fmt::format("parent id {} {}", platform::Quote(parentID), ErrNotFound.Message()),
                                  {ErrNotFound}));
  // nodes_ and nodeRoots_ share one index, so both must change together.
  const Node& parent = nodes_[it->second];
  return childPath(mirrorPath(ChildrenDir(parent.Path), nodeRoots_[it->second], root), id, parentID);
}

Result<std::string> Tree::PathFor(std::string_view id, std::string_view parentID) const {
  // A known parent keeps the new file in its own root. An unknown one falls through to the first
  // root, where PathIn reports it as not found.
  if (auto it = byID_.find(std::string(parentID)); !parentID.empty() && it != byID_.end())
    return PathIn(nodeRoots_[it->second], id, parentID);
  if (roots_.empty()) return Fail(platform::New("the tree has no root"));
  return PathIn(roots_.front(), id, parentID);
}

Result<std::string> NewNodePath(const std::vector<std::string>& roots, std::string_view id,
                                std::string_view parentPath) {
  if (auto err = ValidateID(id)) return Fail(err);
  if (roots.empty()) return Fail(platform::New("the tree has no root"));
  std::string home = platform::Clean(roots.front());
  if (parentPath.empty()) return platform::JoinPath({home, nodeFileName(id)});
  for (const std::string& root : roots) {
    std::string clean = platform::Clean(root);
    auto rel = platform::Rel(clean, parentPath);
    // The parent must lie strictly below the root, and the first root in list order that holds it
    // wins, even if a later one is nested deeper.
    if (!rel || *rel == "." || *rel == ".." || rel->starts_with("../")) continue;
    return childPath(mirrorPath(ChildrenDir(platform::Clean(parentPath)), clean, home), id, IDOf(parentPath));
  }
  return Fail(platform::New(fmt::format("{}: below no root of the tree", parentPath)));
}

}  // namespace dornic::tree
