#pragma once
// Every usable Issue at once, as the dependency graph sees it (issue::Node),
// and the dependency view built on it. The handle keeps the node list
// between calls for as long as the stored generation stays the same: a
// repeated call reads only the generation and hands out a copy, and a
// refresh of the same handle patches the kept list with the few files it
// re-read (a binary search for each, then one merge) instead of reading
// every Issue again. Callers only ever receive copies.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/entries.h"
#include "issue/graph.h"

namespace dornic::index {

// The kept node list: every usable Issue in tree order, paths[i] being the
// file of nodes[i], valid while the stored generation is generation.
struct keptIssueNodes {
  std::string generation;  // empty for none
  std::vector<issue::Node> nodes;
  std::vector<std::string> paths;
};

// The nodes of all usable Issues, closed ones included, in tree order.
Result<std::vector<issue::Node>> IssueNodes(Index& ix);
// The nodes, in tree order, that decide the Readiness and the Dependents of
// the Issue id as the name table of IssueNodes would give them: every node
// with id, every node with the id of one of their ancestors (by parent ids)
// or of one of their deps, every node declaring an alias one of their deps
// or they themselves use, their children, and every node whose deps name id
// or one of its aliases. Each name looked up is answered by all the nodes
// that carry it, so the table built from these resolves it as the full one.
Result<std::vector<issue::Node>> IssueNodesAround(Index& ix, std::string_view id);
// In one snapshot, the node list and the Issues the filter selects.
Result<std::pair<std::vector<issue::Node>, std::vector<Entry>>> IssueNodesAndList(Index& ix, const Filter& filter);

// The dependency graph over all usable Issues with their entries. A value,
// never changed once built.
class EntryGraph {
 public:
  const issue::DepGraph& DepGraph() const { return graph; }
  // The entry of id; an empty Entry when no Issue has it.
  index::Entry Entry(std::string_view id) const;
  // All entries in tree order.
  const std::vector<index::Entry>& Entries() const { return ordered; }
  // Whether a dependency text names the Issue id, as the graph resolves deps.
  std::function<bool(std::string_view)> Names(std::string_view id) const;
  // Whether the dependency drawing shows an entry: without a start, the open
  // Issues (all with isAll); with one, the start itself and whatever its
  // deps and dependents reach, transitively, closed ones only with isAll.
  std::function<bool(const index::Entry&)> ShownBy(std::string_view start, bool isAll) const;

  issue::DepGraph graph;
  std::vector<index::Entry> ordered;
  std::unordered_map<std::string, std::size_t> positions;  // of each id in ordered, the last one for a repeat
};
// The graph of entries, given in tree order.
EntryGraph NewEntryGraph(std::vector<Entry> entries);
Result<EntryGraph> MakeEntryGraph(Index& ix);
// The same graph as far as a walk from id along deps or dependents down to
// depth (0: unlimited) can tell, and the entries of its Issues: the nodes
// that decide where the deps of every Issue within depth steps lead, and
// which Issues depend on it, are read; with depth 0, every node. The walks
// from id down to depth, the resolution of its deps and the entries of
// the Issues they reach are those of MakeEntryGraph.
Result<EntryGraph> MakeEntryGraphWithin(Index& ix, std::string_view id, int depth);

// The nodes of entries, in their order.
std::vector<issue::Node> Nodes(const std::vector<Entry>& entries);
// From each dependency reached at depth 1 by a walk over deps to the steps
// of its branch: the depth-1 step and the deeper ones that follow it.
std::map<std::string, std::vector<issue::WalkStep>> DepBranches(const std::vector<issue::WalkStep>& steps);

// The kept list when it is still of the stored generation, else all nodes
// read again and kept; a copy either way. Runs on the caller's snapshot.
// Without labels wanted, nodes read again leave their labels empty and are
// not kept: a caller that reads no labels is spared the largest list table.
Result<std::vector<issue::Node>> loadIssueNodes(Index& ix, sqlite::Conn& q, bool isLabelled = true);

// For the write pass of a refresh, inside its transaction after its changes
// and the new generation are written: found is the generation the pass
// started from (empty after a rebuild), left the new one, changed the paths
// re-read, removed or with changed verdicts. When the kept list is of
// found, answers the list as it stands after the pass and true; otherwise
// false and nothing is read. The pass keeps the result as ix.keptNodes only
// once its commit succeeded.
Result<std::pair<keptIssueNodes, bool>> patchedNodes(Index& ix, sqlite::Conn& q, std::string_view found,
                                                     std::string_view left, const std::vector<std::string>& changed);

std::vector<issue::Node> cloneNodes(const std::vector<issue::Node>& nodes);

// Nodes with their paths, in tree order, of the usable rows that meet
// selection (an SQL condition over the path column, empty for all); without
// isLabelled their labels are left empty.
struct nodeRows {
  std::vector<issue::Node> nodes;
  std::vector<std::string> paths;
};
Result<nodeRows> selectIssueNodes(Index& ix, sqlite::Conn& q, std::string_view selection,
                                  const std::vector<Arg>& args, bool isLabelled = true);
// The nodes MakeEntryGraphWithin builds its graph of, in tree order.
Result<std::vector<issue::Node>> issueNodesWithin(Index& ix, sqlite::Conn& q, std::string_view id, int depth);
Result<nodeRows> readIssueNodesAt(Index& ix, sqlite::Conn& q, const std::vector<std::string>& paths);

}  // namespace dornic::index
