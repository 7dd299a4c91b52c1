#pragma once
// Move plans: one move of a node (a new id, a new parent, or both) as an
// undoable plan that moves the node's file within its own root, moves its
// children directory in every root along with it, makes the directories the
// new place needs and afterwards removes the directories the move emptied.
// Every refusal the loaded tree can decide comes before anything on disk is
// touched; what can only fail on disk fails when the plan is applied, and is
// undone there.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"
#include "tree/node.h"
#include "tree/plan.h"

namespace dornic::tree {

class Tree;

// Where a node is to go: its id after the move (its current id for a pure
// re-parent) and the id of its new parent ("" for the top of the root).
struct Destination {
  std::string ID;
  std::string ParentID;
};

// One children directory in one root, before and after the move.
struct DirRename {
  std::string Old;
  std::string New;

  bool operator==(const DirRename&) const = default;
};

// A move as planned. ChildrenDirs has one entry per root of the tree, in
// root order, whether or not the directory exists. The plan is empty when
// the node's path does not change.
struct Move {
  tree::Node Node;
  std::string NewID;
  std::string NewPath;
  std::vector<DirRename> ChildrenDirs;
  tree::Plan Plan;

  // Applies the plan and drops its clean-up warnings; callers that want them
  // apply Plan themselves.
  platform::Result<> Apply() {
    if (auto applied = Plan.Apply(); !applied) return platform::Fail(applied.error());
    return {};
  }
};

// The new id already names another node: as its id ("duplicate id "x":
// already taken by issue x") or as one of its aliases ("duplicate id "x":
// already an alias of issue y"). It answers to ErrDuplicate.
class TakenError : public platform::ErrorValue {
 public:
  TakenError(std::string id, tree::Node owner, std::string kind)
      : ID(std::move(id)), Owner(std::move(owner)), Kind(std::move(kind)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {ErrDuplicate}; }

  std::string ID;
  tree::Node Owner;
  std::string Kind;
};

// The status (or, for a removal, the listing) of a children directory
// failed, so whether children lie at Dir is unknown. Prints the cause's
// text and answers to it.
class ChildrenDirStatusError : public platform::ErrorValue {
 public:
  ChildrenDirStatusError(std::string dir, platform::Error err) : Dir(std::move(dir)), Err(std::move(err)) {}
  std::string Message() const override { return Err.Message(); }
  std::vector<platform::Error> Unwrap() const override { return {Err}; }

  std::string Dir;
  platform::Error Err;
};

// Plans the move of the node whose exact id is id (an alias is refused as not
// found). kind is the noun phrase of the node kind ("an issue", "a Note").
// Refusals: "id "x" not found"; the new id's ValidateID failure; TakenError;
// "cannot move KIND below itself or its own descendants: X cannot go below
// P"; "parent id "p" not found"; the failures of PathIn; and the failure
// of a children directory's status other than "does not exist" or "not a
// directory", which leaves unknown whether the children must move
// (ChildrenDirStatusError).
platform::Result<Move> PlanMove(const Tree& tree, const std::string& id, const Destination& to,
                                const std::string& kind);

// The member whose own id is id; "id "x" not found" (answering to
// ErrNotFound) for an unknown id or an alias.
platform::Result<Node> lookupExact(const Tree& tree, std::string_view id);

// The noun of a noun phrase: the text after its first blank ("an issue"
// gives "issue"), or the phrase itself.
std::string bareNoun(std::string_view kind);

}  // namespace dornic::tree
