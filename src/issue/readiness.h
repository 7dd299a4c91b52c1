#pragma once
// Readiness: whether each Issue in the todo category can be worked on now,
// and if not, why. A pure computation over Node values and the ready.hide
// labels of the configuration: it reads no files and never fails. Work is
// linear in the Issues, their labels, deps and aliases.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// A table from names to values by open addressing. Each probe reads one
// slot that holds the name's hash, where a node-based map reads a bucket, a
// node and then the name: over a table of every Issue of a large store,
// those scattered reads are most of the cost of judging. The names are
// views; what they view must outlive the table.
template <class V>
class NameTable {
 public:
  void reserve(std::size_t n) {
    std::size_t want = 16;
    while (want < 2 * n) want *= 2;
    if (want > slots_.size()) rehash(want);
  }
  const V* find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    std::uint32_t h = hashOf(key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const slot& s = slots_[i];
      if (s.hash == 0) return nullptr;
      if (s.hash == h && s.key() == key) return &s.value;
    }
  }
  V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
  // The value under key and true when key was new and value went in; else
  // the value already there and false.
  std::pair<V*, bool> tryEmplace(std::string_view key, V value) {
    if (2 * (size_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    std::uint32_t h = hashOf(key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      slot& s = slots_[i];
      if (s.hash == 0) {
        s = slot{h, static_cast<std::uint32_t>(key.size()), key.data(), std::move(value)};
        size_++;
        return {&s.value, true};
      }
      if (s.hash == h && s.key() == key) return {&s.value, false};
    }
  }
  std::size_t size() const { return size_; }

 private:
  // hash 0 marks a free slot; a used one keeps 32 bits of the name's hash,
  // the highest set, so a slot of a pointer value takes 24 bytes.
  struct slot {
    std::uint32_t hash = 0;
    std::uint32_t size = 0;
    const char* data = nullptr;
    V value{};
    std::string_view key() const { return {data, size}; }
  };
  static std::uint32_t hashOf(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key)) | 0x80000000u;
  }
  // size is a power of two.
  void rehash(std::size_t size) {
    std::vector<slot> old = std::exchange(slots_, std::vector<slot>(size));
    for (slot& s : old) {
      if (s.hash == 0) continue;
      for (std::size_t i = s.hash & (size - 1);; i = (i + 1) & (size - 1)) {
        if (slots_[i].hash == 0) {
          slots_[i] = std::move(s);
          break;
        }
      }
    }
  }
  std::vector<slot> slots_;
  std::size_t size_ = 0;
};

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
  using HolderMemo = NameTable<std::string_view>;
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
  NameTable<const Node*> byID_;
  // nullptr: declared more than once.
  NameTable<const Node*> byAlias_;
  NameTable<std::vector<std::string_view>> openChildren_;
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
