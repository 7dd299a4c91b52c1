/*
 * Reads issue nodes from the index in tree order and builds dependency graphs and entry graphs
 * from them. selectIssueNodes does the reading, with one query for the issue rows and one per list
 * table, matched by path in memory. Full labelled loads are kept on the index under their
 * generation and can be patched with a few re-read paths. For the surroundings of one id, the code
 * first gathers a set of paths with several small queries and then reads those nodes at once.
 * Functions that combine queries run them within one ix.snapshot call.
 */
#include "index/nodes.h"

#include <algorithm>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "index/index.h"

namespace dornic::index {

using platform::Fail;

namespace {

// Ties a list table to the node field it fills: column is the value read, condition an extra
// filter or empty, and field a member pointer, so one loop can serve all lists.
struct nodeList {
  std::string_view table, column, condition;
  std::vector<std::string> issue::Node::* field;
};
// The labels and aliases tables also hold rows of notes, hence the kind filter; deps rows carry no
// kind.
constexpr nodeList issueNodeLists[] = {
    {"labels", "label", "kind = 'issue'", &issue::Node::Labels},
    {"deps", "to_id", "", &issue::Node::Deps},
    {"aliases", "alias", "kind = 'issue'", &issue::Node::Aliases},
};

// Keeps a node together with its path until the tree order is known.
struct pathNode {
  issue::Node node;
  std::string path;
};

// The conditions joined by " AND ", with " WHERE " in front when any.
std::string whereOf(std::string_view a, std::string_view b) {
  // Empty conditions drop out: an empty first and path = ? second give WHERE path = ?, and two
  // empty ones give no clause at all.
  std::string out;
  for (std::string_view c : {a, b})
    if (!c.empty()) out += (out.empty() ? " WHERE " : " AND ") + std::string(c);
  return out;
}

}  // namespace

// selection is appended to the issues query and to each list query, with the same args, so it may
// name only columns that all these tables have, such as path.
Result<nodeRows> selectIssueNodes(Index& ix, sqlite::Conn& q, std::string_view selection,
                                  const std::vector<Arg>& args, bool isLabelled) {
  auto fail = [&](const Error& err) { return Fail(readError(ix, "read issues", err)); };
  std::string sql = "SELECT id, path, parent, category, standing FROM issues" + whereOf("excluded = 0", selection);
  std::vector<pathNode> read;
  // Every usable Issue when nothing narrows the rows: the last refresh
  // counted them, so the list is not moved again and again as it grows.
  if (selection.empty()) read.reserve(static_cast<std::size_t>(std::max(0, ix.report.Indexed)));
  auto ok = eachRow(q, sql, args, [&](sqlite3_stmt* row) -> Result<> {
    pathNode& pn = read.emplace_back();
    pn.node.ID = columnView(row, 0);
    pn.path = columnView(row, 1);
    pn.node.ParentID = columnView(row, 2);
    pn.node.Category = config::ParseCategory(columnView(row, 3));
    pn.node.IsStanding = sqlite3_column_int64(row, 4) != 0;
    return {};
  });
  if (!ok) return fail(ok.error());
  nodeRows out;
  if (read.empty()) return out;
  // These views refer to the strings in read, so the order has to be worked out before the loop
  // below moves the paths away.
  std::vector<std::string_view> paths;
  paths.reserve(read.size());
  for (const pathNode& pn : read) paths.emplace_back(pn.path);
  std::vector<std::size_t> order = treeOrderPositions(ix, paths);
  out.nodes.reserve(read.size());
  out.paths.reserve(read.size());
  // order holds positions in read: 2, 0, 1 puts the third row first. Nodes and paths move
  // together, so index i means the same issue in both.
  for (std::size_t i : order) {
    out.nodes.push_back(std::move(read[i].node));
    out.paths.push_back(std::move(read[i].path));
  }
  // The paths no longer move, so the finder may refer to them.
  std::vector<std::string_view> placed(out.paths.begin(), out.paths.end());
  pathFinder finder(placed);
  for (const nodeList& l : issueNodeLists) {
    // Without labels one query is saved, and the Labels of every node stay empty.
    if (!isLabelled && l.field == &issue::Node::Labels) continue;
    std::string listSQL = fmt::format("SELECT path, {} FROM {}{} ORDER BY rowid", l.column, l.table,
                                      whereOf(l.condition, selection));
    // The finder is shared by the list queries, so it starts over before each one.
    finder.Restart();
    auto ok = eachPathRun(q, listSQL, args, finder, [&](std::size_t i, std::vector<std::string>& run) {
      // Rows come by rowid and not by path, so one path can turn up in several runs. Each run is
      // therefore appended; assigning would lose the earlier ones.
      auto& field = out.nodes[i].*l.field;
      field.reserve(field.size() + run.size());
      std::move(run.begin(), run.end(), std::back_inserter(field));
    });
    if (!ok) return Fail(queryError(ix, ok.error()));
  }
  return out;
}

// All paths travel as one JSON array in a single parameter, whatever their number. A path without
// a usable row is simply absent, so the result can be shorter than paths and is in tree order, not
// in theirs.
Result<nodeRows> readIssueNodesAt(Index& ix, sqlite::Conn& q, const std::vector<std::string>& paths) {
  if (paths.empty()) return nodeRows{};
  auto list = jsonList(paths);
  if (!list) return Fail(readError(ix, "read issues", list.error()));
  return selectIssueNodes(ix, q, "path IN (SELECT value FROM json_each(?))", {*list});
}

// Returns a copy by value, so a caller can change or move its nodes without touching the kept
// ones.
std::vector<issue::Node> cloneNodes(const std::vector<issue::Node>& nodes) { return nodes; }

Result<std::vector<issue::Node>> loadIssueNodes(Index& ix, sqlite::Conn& q, bool isLabelled) {
  auto gen = readGeneration(q);
  if (!gen) return Fail(platform::Wrap(gen.error(), dbPath(ix)));
  // An empty generation never counts as a match, so nodes cannot be served from a cache that was
  // never filled. The kept nodes carry labels and so also serve callers that did not ask for them.
  if (!gen->empty() && *gen == ix.keptNodes.generation) return cloneNodes(ix.keptNodes.nodes);
  auto all = selectIssueNodes(ix, q, "", {}, isLabelled);
  if (!all) return Fail(all.error());
  // Nodes without labels are not kept, because a later labelled load of the same generation would
  // get them with their labels missing.
  if (!isLabelled) return std::move(all->nodes);
  // Kept as a fresh copy made in order: its lists then lie side by side in
  // memory, which every later copy reads. The nodes just read are the
  // caller's, so a first load copies them once.
  ix.keptNodes = keptIssueNodes{std::move(*gen), cloneNodes(all->nodes), std::move(all->paths)};
  return std::move(all->nodes);
}

// Builds the node list for generation left from the kept list of generation found, reading only
// the changed paths. The answer false means that the kept nodes are of another generation, and the
// caller gets no nodes.
Result<std::pair<keptIssueNodes, bool>> patchedNodes(Index& ix, sqlite::Conn& q, std::string_view found,
                                                     std::string_view left, const std::vector<std::string>& changed) {
  const keptIssueNodes& kept = ix.keptNodes;
  if (found.empty() || found != kept.generation) return std::pair{keptIssueNodes{}, false};
  auto reread = readIssueNodesAt(ix, q, changed);
  if (!reread) return Fail(reread.error());

  // Where each re-read node goes: before the first kept path that does not
  // sort before it in tree order; one key text is reused for every step.
  auto key = issueOrderKey(ix);
  std::vector<std::size_t> pos;
  pos.reserve(reread->paths.size());
  std::string pk;
  for (const std::string& path : reread->paths) {
    std::string k = key(path);
    // The binary search relies on the kept paths being sorted by key and then by path, the path
    // deciding between equal keys.
    auto it = std::partition_point(kept.paths.begin(), kept.paths.end(), [&](const std::string& p) {
      pk = key(p);
      return std::tie(pk, p) < std::tie(k, path);
    });
    pos.push_back(static_cast<std::size_t>(it - kept.paths.begin()));
  }
  // Sorted for the binary search below. A kept node on one of these paths is left out, since its
  // new form, if it still has one, is in reread.
  std::vector<std::string_view> isChanged(changed.begin(), changed.end());
  std::sort(isChanged.begin(), isChanged.end());

  keptIssueNodes out{std::string(left), {}, {}};
  out.nodes.reserve(kept.nodes.size() + reread->nodes.size());
  out.paths.reserve(kept.nodes.size() + reread->nodes.size());
  std::size_t j = 0;
  // Emits the re-read nodes due before kept position upTo. A single forward pass with j is enough
  // because reread is in tree order, so pos never decreases.
  auto emitReread = [&](std::size_t upTo) {
    for (; j < pos.size() && pos[j] <= upTo; j++) {
      out.nodes.push_back(std::move(reread->nodes[j]));
      out.paths.push_back(std::move(reread->paths[j]));
    }
  };
  // With a, b, d kept in that order and b, c changed, pos is 1, 2. a is copied, then new b goes in
  // and old b is skipped, then c goes in before d, giving a, b, c, d.
  for (std::size_t i = 0; i < kept.nodes.size(); i++) {
    emitReread(i);
    if (std::binary_search(isChanged.begin(), isChanged.end(), std::string_view(kept.paths[i]))) continue;
    // Copied and not moved, as the kept list on the index stays as it is.
    out.nodes.push_back(kept.nodes[i]);
    out.paths.push_back(kept.paths[i]);
  }
  // Adds the nodes that sort after the last kept one, whose position equals the number of kept
  // nodes.
  emitReread(kept.nodes.size());
  return std::pair{std::move(out), true};
}

Result<std::vector<issue::Node>> IssueNodes(Index& ix) {
  std::vector<issue::Node> out;
  // The callback can only return success or failure, so the nodes leave it through out.
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto got = loadIssueNodes(ix, q);
    if (!got) return Fail(got.error());
    out = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

namespace {

// The paths of the usable rows whose column (a fixed name) is one of the
// texts, added to paths; the values of other (a fixed name) of those rows
// are added to others when given.
Result<> usablePathsWhere(Index& ix, sqlite::Conn& q, std::string_view sql, const std::vector<std::string>& texts,
                          std::set<std::string>& paths, std::set<std::string>* others = nullptr) {
  // sql must have one parameter for the JSON list and select the path first; a second column is
  // needed only when others is given. No texts means no query.
  if (texts.empty()) return {};
  auto list = jsonList(texts);
  if (!list) return Fail(readError(ix, "read issues", list.error()));
  auto ok = eachRow(q, sql, {*list}, [&](sqlite3_stmt* row) -> Result<> {
    paths.emplace(columnView(row, 0));
    if (others) others->emplace(columnView(row, 1));
    return {};
  });
  if (!ok) return Fail(readError(ix, "read issues", ok.error()));
  return {};
}

// The parent column is there for the climb to the ancestors in IssueNodesAround; other callers
// leave it unread.
constexpr std::string_view byID =
    "SELECT path, parent FROM issues WHERE excluded = 0 AND id IN (SELECT value FROM json_each(?))";

// Adds to paths every node that decides where the deps of own lead and
// which nodes depend on them, ids being the ids own carry: a text names a
// node by its id first, else by an alias declared once, so every node
// carrying one of their dep texts or aliases either way answers it, and
// every node whose deps name one of the ids or aliases is a dependent.
Result<> addLinkedPaths(Index& ix, sqlite::Conn& q, const std::vector<issue::Node>& own,
                        const std::vector<std::string>& ids, std::set<std::string>& paths) {
  // These two look at neither the excluded flag nor the issues table. Paths of excluded issues
  // fall out later, when readIssueNodesAt reads the nodes.
  constexpr std::string_view byAlias =
      "SELECT path FROM aliases WHERE kind = 'issue' AND alias IN (SELECT value FROM json_each(?))";
  constexpr std::string_view byDep = "SELECT path FROM deps WHERE to_id IN (SELECT value FROM json_each(?))";
  std::vector<std::string> deps, aliases;
  for (const issue::Node& n : own) {
    deps.insert(deps.end(), n.Deps.begin(), n.Deps.end());
    aliases.insert(aliases.end(), n.Aliases.begin(), n.Aliases.end());
  }
  // The node's own aliases are looked up too, because another node carrying the same text decides
  // whether the alias still names this one.
  std::vector<std::string> names = deps;
  names.insert(names.end(), aliases.begin(), aliases.end());
  if (auto r = usablePathsWhere(ix, q, byID, names, paths); !r) return r;
  if (auto r = usablePathsWhere(ix, q, byAlias, names, paths); !r) return r;
  // For T-1 with the alias old and a dep on T-2, the names looked up are T-2 and old, and the
  // dependents are those whose deps say old or T-1.
  std::vector<std::string> naming = aliases;
  naming.insert(naming.end(), ids.begin(), ids.end());
  return usablePathsWhere(ix, q, byDep, naming, paths);
}

}  // namespace

Result<std::vector<issue::Node>> IssueNodesAround(Index& ix, std::string_view id) {
  constexpr std::string_view byParent =
      "SELECT path FROM issues WHERE excluded = 0 AND parent IN (SELECT value FROM json_each(?))";
  std::vector<issue::Node> out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    const std::vector<std::string> self{std::string(id)};
    std::set<std::string> paths, selfPaths, parents;
    if (auto r = usablePathsWhere(ix, q, byID, self, selfPaths, &parents); !r) return r;
    // An unknown id is no failure; the result is just empty.
    if (selfPaths.empty()) return {};
    paths = selfPaths;
    // Ancestors: the parents of every node with an id reached, until no new
    // id turns up (a loop ends there too).
    std::set<std::string> seen{std::string(id)};
    for (;;) {
      std::vector<std::string> next;
      // For C under B under A the rounds look up B, then A, and then stop at the empty parent. The
      // test against seen keeps an id from being looked up twice.
      for (const std::string& p : parents)
        if (!p.empty() && seen.insert(p).second) next.push_back(p);
      if (next.empty()) break;
      // Emptied before the query, so that it afterwards holds only the parents found in this
      // round.
      parents.clear();
      if (auto r = usablePathsWhere(ix, q, byID, next, paths, &parents); !r) return r;
    }
    if (auto r = usablePathsWhere(ix, q, byParent, self, paths); !r) return r;
    // More than one file can carry the id, so own may hold several nodes, and the links of all of
    // them are followed.
    auto own = readIssueNodesAt(ix, q, {selfPaths.begin(), selfPaths.end()});
    if (!own) return Fail(own.error());
    if (auto r = addLinkedPaths(ix, q, own->nodes, self, paths); !r) return r;
    // One last read of all gathered paths gives every node once and in tree order.
    auto all = readIssueNodesAt(ix, q, {paths.begin(), paths.end()});
    if (!all) return Fail(all.error());
    out = std::move(all->nodes);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

// A depth of 0 or less means no limit and loads every node, without labels.
Result<std::vector<issue::Node>> issueNodesWithin(Index& ix, sqlite::Conn& q, std::string_view id, int depth) {
  if (depth <= 0) return loadIssueNodes(ix, q, false);
  std::set<std::string> paths, expanded{std::string(id)};
  std::vector<std::string> level{std::string(id)};
  for (int d = 0;; d++) {
    std::set<std::string> own;
    if (auto r = usablePathsWhere(ix, q, byID, level, own, nullptr); !r) return Fail(r.error());
    auto nodes = readIssueNodesAt(ix, q, {own.begin(), own.end()});
    if (!nodes) return Fail(nodes.error());
    paths.insert(own.begin(), own.end());
    // Runs before the depth test, so the links of the last level are read as well. The result can
    // thus hold nodes one step beyond depth, which the graph needs to resolve the outermost deps.
    if (auto r = addLinkedPaths(ix, q, nodes->nodes, level, paths); !r) return Fail(r.error());
    // With depth 1 and T-1 depending on T-2, round 0 reads T-1 and finds T-2, and round 1 reads
    // T-2 with its links and ends here.
    if (d == depth) break;
    // The next level: every node one step away in either direction, as
    // the graph of the nodes read so far resolves them; their links were
    // read along with the level's own.
    auto near = readIssueNodesAt(ix, q, {paths.begin(), paths.end()});
    if (!near) return Fail(near.error());
    issue::DepGraph graph = issue::NewDepGraph(std::move(near->nodes));
    std::vector<std::string> next;
    // One step in each direction from every node of the level. expanded lets each id into a level
    // only once, so a loop of deps comes to an end.
    for (const std::string& at : level)
      for (issue::WalkDirection dir : {issue::WalkDeps, issue::WalkDependents})
        for (const issue::WalkStep& s : graph.Walk(at, dir, 1))
          if (expanded.insert(s.ID).second) next.push_back(s.ID);
    if (next.empty()) break;
    level = std::move(next);
  }
  auto all = readIssueNodesAt(ix, q, {paths.begin(), paths.end()});
  if (!all) return Fail(all.error());
  return std::move(all->nodes);
}

Result<std::pair<std::vector<issue::Node>, std::vector<Entry>>> IssueNodesAndList(Index& ix, const Filter& filter) {
  std::pair<std::vector<issue::Node>, std::vector<Entry>> out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    // Both reads share this snapshot call, so the nodes and the entries are not taken from two
    // separate ones.
    auto nodes = loadIssueNodes(ix, q);
    if (!nodes) return Fail(nodes.error());
    auto entries = list(ix, q, filter);
    if (!entries) return Fail(entries.error());
    out = {std::move(*nodes), std::move(*entries)};
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

Result<EntryGraph> MakeEntryGraph(Index& ix) {
  std::vector<Entry> all;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    Filter everything;
    // Closed entries are included because dependencies can run through them; ShownBy hides them
    // later where needed.
    everything.IsClosedIncluded = true;
    auto got = list(ix, q, everything);
    if (!got) return Fail(got.error());
    all = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return NewEntryGraph(std::move(all));
}

namespace {

// positions maps an id to its index in ordered, so the two must be filled from the same list. If
// an id occurs twice, the later entry wins.
EntryGraph entryGraphOf(std::vector<Entry> entries, issue::DepGraph graph) {
  EntryGraph g;
  g.graph = std::move(graph);
  g.positions.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); i++) g.positions.insert_or_assign(entries[i].ID, i);
  g.ordered = std::move(entries);
  return g;
}

}  // namespace

EntryGraph NewEntryGraph(std::vector<Entry> entries) {
  // A statement of its own, since as an argument beside std::move(entries) it might be evaluated
  // after the move and see an empty list.
  issue::DepGraph graph = issue::NewDepGraph(Nodes(entries));
  return entryGraphOf(std::move(entries), std::move(graph));
}

Result<EntryGraph> MakeEntryGraphWithin(Index& ix, std::string_view id, int depth) {
  std::vector<Entry> ordered;
  issue::DepGraph graph;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto nodes = issueNodesWithin(ix, q, id, depth);
    if (!nodes) return Fail(nodes.error());
    // The ids are copied out first because the nodes are moved into the graph further down. They
    // also carry the tree order over to ordered.
    std::vector<std::string> ids;
    ids.reserve(nodes->size());
    for (const issue::Node& n : *nodes) ids.push_back(n.ID);
    auto entries = loadIssues(ix, q, ids);
    if (!entries) return Fail(entries.error());
    ordered.reserve(ids.size());
    // loadIssues answers by id and not in order, so the ids set the order. An id without an entry
    // is skipped, though its node stays in the graph.
    for (const std::string& i : ids)
      if (auto it = entries->find(i); it != entries->end()) ordered.push_back(it->second);
    graph = issue::NewDepGraph(std::move(*nodes));
    return {};
  });
  if (!ok) return Fail(ok.error());
  return entryGraphOf(std::move(ordered), std::move(graph));
}

// An unknown id gives a default entry instead of a failure. The type is written index::Entry
// because the method's own name hides it here.
Entry EntryGraph::Entry(std::string_view id) const {
  auto it = positions.find(std::string(id));
  return it == positions.end() ? index::Entry{} : ordered[it->second];
}

// The returned function holds its own graph and id and does not refer to this object. A dep
// matches when it resolves to id, so an alias counts too, and one that does not resolve never
// matches.
std::function<bool(std::string_view)> EntryGraph::Names(std::string_view id) const {
  return [graph = graph, id = std::string(id)](std::string_view dep) {
    auto resolved = graph.Resolve(dep);
    return resolved && *resolved == id;
  };
}

std::function<bool(const Entry&)> EntryGraph::ShownBy(std::string_view start, bool isAll) const {
  // An entry without a category counts as open and is shown.
  auto isOpenOrAll = [isAll](const index::Entry& e) {
    return isAll || !e.Category || !config::IsClosed(*e.Category);
  };
  if (start.empty()) return isOpenOrAll;
  // The two directions are walked separately from start. If A and C both depend on B, starting at
  // A reaches B but not C.
  std::set<std::string, std::less<>> reached = {std::string(start)};
  for (issue::WalkDirection d : {issue::WalkDeps, issue::WalkDependents})
    for (const issue::WalkStep& s : graph.Walk(start, d, issue::UnlimitedDepth)) reached.insert(s.ID);
  return [isOpenOrAll, reached = std::move(reached), start = std::string(start)](const index::Entry& e) {
    // The start is shown even when it is closed; the open test applies only to the others.
    if (e.ID == start) return true;
    if (!reached.contains(e.ID)) return false;
    return isOpenOrAll(e);
  };
}

std::vector<issue::Node> Nodes(const std::vector<Entry>& entries) {
  std::vector<issue::Node> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.Node());
  return out;
}

// Splits the steps of a walk at each step of depth 1. B at depth 1, C at 2 and D at 1 give B with
// B and C, and D with D alone.
std::map<std::string, std::vector<issue::WalkStep>> DepBranches(const std::vector<issue::WalkStep>& steps) {
  std::map<std::string, std::vector<issue::WalkStep>> out;
  std::vector<issue::WalkStep>* branch = nullptr;
  for (const issue::WalkStep& s : steps) {
    // The pointer stays valid while later branches are added, since a std::map does not move its
    // elements. Steps before the first one of depth 1 belong to no branch and are dropped.
    if (s.Depth == 1) branch = &out[s.ID];
    if (branch != nullptr) branch->push_back(s);
  }
  return out;
}

}  // namespace dornic::index
