#pragma once
// Removal plans: a node without children removed with its file, every linked
// copy of that file (a second name of it), and its children directories in
// every root, which must be empty; afterwards the directories the removal
// emptied are removed. Every refusal the tree or a look at the children
// directories can decide comes before anything on disk is touched.
//
// The steps run in this order: the node's empty children directories in
// root order; for each linked copy, the copy's own empty children
// directories (only for a copy at another place) and the copy's file; last
// the node's own file.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tree/node.h"
#include "tree/plan.h"

namespace dornic::tree {

class Tree;

// A removal as planned: the empty children directories it removes, in the
// order of their steps, and the linked copies it removes, in the tree's
// order.
class Removal {
 public:
  Removal() : expected_(std::make_shared<std::optional<std::string>>()) {}

  // The bytes the caller read from the node's file and based the removal on.
  // When given, the file (and every linked copy, which is the same file) must
  // still hold them when its step runs, or the apply fails with "remove PATH:
  // changed since it was read" (answering to ErrChanged) and nothing stays
  // removed. May be called at any time before Apply.
  void ExpectContent(std::string bytes) { *expected_ = std::move(bytes); }

  tree::Node Node;
  std::vector<std::string> ChildrenDirs;
  std::vector<std::string> LinkedCopies;
  tree::Plan Plan;

 private:
  friend platform::Result<Removal> PlanRemove(const Tree&, const std::string&, const std::string&);
  std::shared_ptr<std::optional<std::string>> expected_;
};

// The node still has member children: "issue x has 1 child issue; remove or
// move them first", "... has 3 child issues; ...".
class ChildrenError : public platform::ErrorValue {
 public:
  ChildrenError(tree::Node node, int count, std::string kind)
      : Node(std::move(node)), Count(count), Kind(std::move(kind)) {}
  std::string Message() const override;

  tree::Node Node;
  int Count;
  std::string Kind;
};

// A children directory is not empty: "the issue's children directory still
// holds 2 entries; remove them first". The message does not name Dir.
class ChildrenDirError : public platform::ErrorValue {
 public:
  ChildrenDirError(std::string dir, int entries, std::string kind)
      : Dir(std::move(dir)), Entries(entries), Kind(std::move(kind)) {}
  std::string Message() const override;

  std::string Dir;
  int Entries;
  std::string Kind;
};

// Plans removing the node whose exact id is id. kind is the noun phrase of
// the node kind ("an issue", "a Note"). Refusals: "id "x" not found";
// ChildrenError; ChildrenDirError for the first non-empty children
// directory met (root order, the node's before its copies'); a failing
// status query or listing of a children directory, unchanged.
platform::Result<Removal> PlanRemove(const Tree& tree, const std::string& id, const std::string& kind);

// The first root of the tree that holds path strictly inside it, cleaned;
// fallback when none does.
std::string rootBelow(const Tree& tree, const std::string& path, const std::string& fallback);

}  // namespace dornic::tree
