#pragma once
// Relocation plans: a node's file moved into another root of its tree under
// the same id and parent (as between the open and the closed root of
// Issues). Only the file moves: children directories are mirrored across
// roots, so the node's children stay where they are.

#include <string>

#include "platform/error.h"
#include "tree/node.h"
#include "tree/plan.h"

namespace dornic::tree {

class Tree;

// A relocation as planned; the plan is empty when root is the node's own.
struct Relocation {
  tree::Node Node;
  std::string NewPath;
  tree::Plan Plan;
};

// Plans moving the node whose exact id is id into root: the parent's children
// directory is made there when missing (only while the parent's file
// exists), the file is moved without replacing anything, and afterwards the
// emptied directories of the old place are removed. Refusals: "id "x" not
// found"; the failures of PathIn ("ROOT: not a root of the tree", a parent's
// children directory that is not a real directory).
platform::Result<Relocation> PlanRelocate(const Tree& tree, const std::string& id, const std::string& root);

}  // namespace dornic::tree
