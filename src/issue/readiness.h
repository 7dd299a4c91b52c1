#pragma once
// Readiness: whether each Issue in the todo category can be worked on now,
// and if not, why. A pure computation over Node values and the ready.hide
// labels of the configuration: it reads no files and never fails. Work is
// linear in the Issues, their labels, deps and aliases.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.h"

namespace dornic::issue {

// An Issue as the dependency graph and Readiness see it.
struct Node {
  std::string ID{};
  // Empty for an Issue at the top of the tree.
  std::string ParentID{};
  // The category of its status; nullopt when the status is undeclared.
  std::optional<config::Category> Category{};
  bool IsStanding = false;
  std::vector<std::string> Labels{};
  // As written: ids or aliases.
  std::vector<std::string> Deps{};
  std::vector<std::string> Aliases{};
  bool operator==(const Node&) const = default;
};

// One dependency that blocks an Issue.
struct Blocker {
  // As the Issue writes it.
  std::string Dep{};
  // The named Issue's category ("todo", "doing", "waiting", empty when it has
  // none), or "missing" when the text names no Issue.
  std::string Reason{};
  bool operator==(const Blocker&) const = default;
};

// The verdict on one Issue in the todo category.
struct Readiness {
  std::string ID{};
  // Not standing, nothing blocking, no open children, no holding ancestor.
  bool IsReady = false;
  bool IsStanding = false;
  // One of its labels is a ready.hide label; a hidden Issue may be Ready.
  bool IsHidden = false;
  std::vector<Blocker> Blocking{};
  // Its children that are not closed, in node order.
  std::vector<std::string> OpenChildren{};
  // The nearest ancestor in waiting or dropped; empty when none holds it.
  std::string HeldBy{};
  // Deps, as written, that name a dropped Issue: listed, never blocking.
  std::vector<std::string> DroppedDeps{};
  bool operator==(const Readiness&) const = default;
};

// One verdict for each node in the todo category, in node order.
std::vector<Readiness> Ready(std::span<const Node> nodes, const config::Config& cfg);
struct NamedNodes;
// The same over nodes kept with their name table, which the judging uses
// instead of building its own.
std::vector<Readiness> Ready(const NamedNodes& named, const config::Config& cfg);

// The ids, in node order, that are Ready and not hidden once each Issue named
// in closed takes the category given for it, and were not Ready before.
std::vector<std::string> NewlyReady(std::span<const Node> nodes, const config::Config& cfg,
                                    const std::unordered_map<std::string, config::Category>& closed);

// The name table shared by Readiness and the dependency graph. It refers to
// the nodes it was built from, which must outlive it. Ids: a later node with
// the same id replaces an earlier one. Aliases: one declared more than once,
// by two nodes or twice by one, names nothing.
class ReadyTree {
 public:
  // overrides, when given, replaces the category of the nodes it names; it
  // must outlive the table too.
  explicit ReadyTree(std::span<const Node> nodes,
                     const std::unordered_map<std::string, config::Category>* overrides = nullptr);

  // The node a dependency's text names: an exact id, else an alias declared
  // exactly once; no folding, trimming or prefixes. nullptr for none.
  const Node* resolve(std::string_view dep) const;
  // The node's category after overrides.
  std::optional<config::Category> category(const Node& node) const;
  // The deps that block (in order) and those that name a dropped Issue.
  void judgeDeps(const std::vector<std::string>& deps, std::vector<Blocker>& blocking,
                 std::vector<std::string>& dropped) const;
  // Answers of earlier holder searches by id, so that the searches of one
  // judgement cost one step per Issue however deep the tree.
  using HolderMemo = std::unordered_map<std::string_view, std::string_view>;
  // The id of the nearest ancestor, by parent ids alone, in waiting or
  // dropped; empty when the chain ends, names no Issue or loops first. A memo
  // may be shared only by searches from nodes in todo (a node that holds
  // itself would answer differently for the ancestors that loop back to it).
  std::string_view holdingAncestor(const Node& node, HolderMemo* memo = nullptr) const;
  // The ids of the children of id that are not closed, in node order.
  std::span<const std::string_view> openChildren(std::string_view id) const;

  // For one Issue, given the nodes the table was built from: its verdict as
  // Ready gives it (that of the first node in the todo category with the
  // id; nullopt when there is none), and the ids of the Issues whose deps
  // name it, in node order, as Dependents of NewDepGraph of the nodes gives
  // them. Each costs one pass over the nodes, without judging or graphing
  // the others.
  std::optional<Readiness> readinessOf(std::span<const Node> nodes, const config::Config& cfg,
                                       std::string_view id) const;
  std::vector<std::string> dependentsOf(std::span<const Node> nodes, std::string_view id) const;

 private:
  const std::unordered_map<std::string, config::Category>* overrides_;
  std::unordered_map<std::string_view, const Node*> byID_;
  // nullptr: declared more than once.
  std::unordered_map<std::string_view, const Node*> byAlias_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> openChildren_;
};

// Nodes kept with their name table, for callers that ask about a few
// Issues of many without judging or graphing them all.
struct NamedNodes {
  explicit NamedNodes(std::vector<Node> all) : nodes(std::move(all)), names(nodes) {}
  NamedNodes(const NamedNodes&) = delete;
  NamedNodes& operator=(const NamedNodes&) = delete;
  std::vector<Node> nodes;
  ReadyTree names;  // refers to nodes
};

}  // namespace dornic::issue
