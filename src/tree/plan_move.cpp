#include "tree/plan_move.h"

#include <cerrno>

#include <fmt/format.h>

#include "nodefile/fileinfo.h"
#include "nodefile/fs.h"
#include "platform/format.h"
#include "platform/path.h"
#include "tree/ids.h"
#include "tree/tree.h"

namespace dornic::tree {

using platform::Fail;
using platform::Result;

std::string TakenError::Message() const {
  const char* form = Owner.ID == ID ? "{} id {}: already taken by {} {}" : "{} id {}: already an alias of {} {}";
  return fmt::format(fmt::runtime(form), ErrDuplicate.Message(), platform::Quote(ID), bareNoun(Kind), Owner.ID);
}

std::string bareNoun(std::string_view kind) {
  auto blank = kind.find(' ');
  return std::string(blank == std::string_view::npos ? kind : kind.substr(blank + 1));
}

Result<Node> lookupExact(const Tree& tree, std::string_view id) {
  auto node = tree.Lookup(id);
  if (node && node->ID == id) return *node;
  return Fail(platform::Wrapped(fmt::format("id {} {}", platform::Quote(id), ErrNotFound.Message()), {ErrNotFound}));
}

namespace {

// "parent id "p" not found": the lookup's failure named as the parent's.
platform::Error withParent(const platform::Error& err) { return platform::Wrapped("parent " + err.Message(), {err}); }

Result<> checkDestination(const Tree& tree, const Node& node, const Destination& to, const std::string& kind) {
  if (to.ID != node.ID) {
    if (auto err = ValidateID(to.ID)) return Fail(err);
    // A new id that is one of the node's own aliases is its own name.
    if (auto holder = tree.Lookup(to.ID); holder && holder->ID != node.ID)
      return Fail(platform::Error::Make<TakenError>(to.ID, *holder, kind));
  }
  // Members have no cycles, so the walk up ends at the top; the bound only
  // guards against a tree that breaks that promise.
  std::string at = to.ParentID;
  for (std::size_t hops = 0; !at.empty() && hops <= tree.Nodes().size(); ++hops) {
    if (at == node.ID)
      return Fail(platform::Wrapped(fmt::format("cannot move {} {}: {} cannot go below {}", kind,
                                                ErrMoveIntoSubtree.Message(), node.ID, to.ParentID),
                                    {ErrMoveIntoSubtree}));
    auto parent = lookupExact(tree, at);
    if (!parent) return Fail(withParent(parent.error()));
    at = parent->ParentID;
  }
  return {};
}

// Whether dir is a children directory to move, as its status (links
// followed) says: a path that does not exist, or lies below one that is not
// a directory, or that is not a directory itself holds no children. Any
// other failure is returned: it leaves unknown whether children lie there,
// and a move without them would leave them behind.
Result<bool> isDirToMove(const Tree& tree, const std::string& dir) {
  auto st = tree.fs().Stat(dir);
  if (st) return st->IsDir();
  if (platform::IsAbsent(st.error())) return false;
  return Fail(st.error());
}

// Adds the steps and clean-ups of a move whose path changes. It fails when
// the status of a children directory cannot tell whether it is there.
Result<> planRenames(Move& move, const Tree& tree, const std::string& nodeRoot, const std::string& parentFile) {
  move.Plan.makeDirsStep(platform::Dir(move.NewPath), parentFile);
  move.Plan.fileRenameStep(move.Node.Path, move.NewPath);

  const std::vector<std::string>& roots = tree.Roots();
  std::vector<bool> touched(roots.size(), false);
  for (std::size_t i = 0; i < move.ChildrenDirs.size(); ++i) {
    const DirRename& dir = move.ChildrenDirs[i];
    auto isDir = isDirToMove(tree, dir.Old);
    if (!isDir) return Fail(platform::Error::Make<ChildrenDirStatusError>(dir.Old, isDir.error()));
    if (!*isDir) continue;
    move.Plan.makeDirsStep(platform::Dir(dir.New), parentFile);
    move.Plan.renameStep(dir.Old, dir.New);
    touched[i] = true;
  }

  const std::string oldDir = platform::Dir(move.Node.Path);
  if (oldDir == platform::Dir(move.NewPath)) return {};
  for (std::size_t i = 0; i < roots.size(); ++i) {
    std::string root = platform::Clean(roots[i]);
    if (root != nodeRoot && !touched[i]) continue;
    move.Plan.emptiedDirsCleanup(mirrorPath(oldDir, nodeRoot, root), root);
  }
  return {};
}

}  // namespace

Result<Move> PlanMove(const Tree& tree, const std::string& id, const Destination& to, const std::string& kind) {
  auto node = lookupExact(tree, id);
  if (!node) return Fail(node.error());
  if (auto ok = checkDestination(tree, *node, to, kind); !ok) return Fail(ok.error());

  const std::string nodeRoot = tree.rootOf(*node);
  auto newPath = tree.PathIn(nodeRoot, to.ID, to.ParentID);
  if (!newPath) return Fail(newPath.error());

  Move move;
  move.Node = *node;
  move.NewID = to.ID;
  move.NewPath = *newPath;
  auto olds = tree.mirroredPaths(ChildrenDir(node->Path), nodeRoot);
  auto news = tree.mirroredPaths(ChildrenDir(*newPath), nodeRoot);
  for (std::size_t i = 0; i < olds.size(); ++i) move.ChildrenDirs.push_back({olds[i], news[i]});

  if (move.NewPath != node->Path) {
    std::string parentFile;
    if (!to.ParentID.empty()) {
      auto parent = lookupExact(tree, to.ParentID);
      if (!parent) return Fail(withParent(parent.error()));
      parentFile = parent->Path;
    }
    if (auto planned = planRenames(move, tree, nodeRoot, parentFile); !planned) return Fail(planned.error());
  }
  return move;
}

}  // namespace dornic::tree
