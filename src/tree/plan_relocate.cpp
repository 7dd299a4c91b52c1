/*
 * Plans the move of one node file into another root. Nothing on disk changes until the caller
 * applies the returned plan, whose steps are queued in the order they depend on each other:
 * directories first, then the file.
 */
#include "tree/plan_relocate.h"

#include "platform/path.h"
#include "tree/plan_move.h"
#include "tree/tree.h"

namespace dornic::tree {

using platform::Fail;
using platform::Result;

Result<Relocation> PlanRelocate(const Tree& tree, const std::string& id, const std::string& root) {
  auto node = lookupExact(tree, id);
  if (!node) return Fail(node.error());
  auto newPath = tree.PathIn(root, node->ID, node->ParentID);
  if (!newPath) return Fail(newPath.error());

  Relocation relocation;
  relocation.Node = *node;
  relocation.NewPath = *newPath;
  if (*newPath == node->Path) return relocation;

  // Stays empty for a node at the top, which leaves makeDirsStep no parent file to check.
  std::string parentFile;
  if (!node->ParentID.empty()) {
    auto parent = lookupExact(tree, node->ParentID);
    if (!parent) return Fail(parent.error());
    parentFile = parent->Path;
  }
  relocation.Plan.makeDirsStep(platform::Dir(*newPath), parentFile);
  relocation.Plan.fileRenameStep(node->Path, *newPath);
  relocation.Plan.emptiedDirsCleanup(platform::Dir(node->Path), tree.rootOf(*node));
  return relocation;
}

}  // namespace dornic::tree
