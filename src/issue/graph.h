#pragma once
// The dependency graph over all Issues of a store: an edge leads from an Issue
// to each Issue its deps name. It resolves a dep's text to an Issue, lists an
// Issue's dependents, walks along deps or dependents down to a depth, and
// finds cycles. A graph reflects the Nodes it was built from and never
// changes; copies share it, and any number of threads may read it at once.
// Building is linear in Issues, deps and aliases; a walk is linear in what it
// reaches; FindCycle is one breadth-first search, Cycles one per Issue that
// an edge inside a cycle leads to.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "issue/readiness.h"

namespace dornic::issue {

// Issue id to the ids of its resolved deps, in deps order, repeats kept.
using EdgeMap = std::unordered_map<std::string, std::vector<std::string>>;

enum WalkDirection { WalkDeps = 0, WalkDependents = 1 };
inline constexpr int UnlimitedDepth = 0;

// One Issue reached by a walk.
struct WalkStep {
  std::string ID;
  // The Issue it was reached from.
  std::string Via;
  // 1 for the start's direct neighbours, one more per step outward.
  int Depth = 0;
  // When the depth limit stopped the walk here: how many distinct neighbours
  // it has in the walk's direction, left unshown. Otherwise 0.
  int Cut = 0;
  // Already reached earlier in the walk (or the start); not followed again.
  bool IsRepeat = false;
  bool operator==(const WalkStep&) const = default;
};

// A cycle: ids in travel order with the first one repeated at the end.
using Cycle = std::vector<std::string>;

class DepGraph {
 public:
  // The graph of no Issues.
  DepGraph();

  // The id a dep's text names: an exact id, else an alias declared exactly
  // once. nullopt when it names none.
  std::optional<std::string> Resolve(std::string_view dep) const;
  // The ids of the Issues that depend on id, in node order, each once.
  std::vector<std::string> Dependents(std::string_view id) const;
  // Depth-first, in preorder, from start (never a step itself) along the
  // direction; depth 0 or less is unlimited. An Issue reached again is a
  // repeat step and is not followed.
  std::vector<WalkStep> Walk(std::string_view start, WalkDirection direction, int depth) const;
  // The cycle that a new edge from -> to would close: from, the shortest
  // existing path from to back to from, and from again; {from, from} when
  // they are equal. nullopt when it closes none.
  std::optional<Cycle> FindCycle(std::string_view from, std::string_view to) const;
  // For every edge the shortest cycle through it, each in its canonical
  // rotation (smallest id first), without repeats, sorted.
  std::vector<Cycle> Cycles() const;
  // Calls visit with each cycle of Cycles(), in the same order, as views of
  // the graph's own ids: a store with many long cycles need not hold them
  // all as strings.
  void VisitCycles(const std::function<void(const std::vector<std::string_view>&)>& visit) const;
  const EdgeMap& Edges() const;

 private:
  struct State;
  explicit DepGraph(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  friend DepGraph NewDepGraph(std::vector<Node> nodes);
  std::shared_ptr<const State> state_;
};

// Builds the graph. A dep that names no Issue adds nothing; a dep on the
// Issue itself adds an edge to itself.
DepGraph NewDepGraph(std::vector<Node> nodes);

// FindCycle and Cycles over a bare mapping of edges.
std::optional<Cycle> FindCycle(const EdgeMap& edges, std::string_view from, std::string_view to);
std::vector<Cycle> Cycles(const EdgeMap& edges);

}  // namespace dornic::issue
