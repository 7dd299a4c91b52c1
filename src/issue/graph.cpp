#include "issue/graph.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/parallel.h"

namespace dornic::issue {

namespace {

// The ids of an edge mapping numbered densely, so that searches run over
// arrays. It refers to the mapping's strings, which must outlive it.
struct numberedGraph {
  std::vector<std::string_view> names;
  std::unordered_map<std::string_view, int> index;
  // Edge targets in list order, repeats kept.
  std::vector<std::vector<int>> adj;

  int number(std::string_view id) {
    auto [it, fresh] = index.try_emplace(id, int(names.size()));
    if (fresh) {
      names.push_back(id);
      adj.emplace_back();
    }
    return it->second;
  }
  int find(std::string_view id) const {
    auto it = index.find(id);
    return it == index.end() ? -1 : it->second;
  }
};

// Hashes a pair of ids.
struct pairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    std::hash<std::string_view> h;
    return h(p.first) * 31 + h(p.second);
  }
};

numberedGraph numberEdges(const EdgeMap& edges) {
  numberedGraph g;
  g.index.reserve(edges.size() * 2);
  for (const auto& [id, targets] : edges) {
    int v = g.number(id);
    std::vector<int> out;
    out.reserve(targets.size());
    for (const std::string& t : targets) out.push_back(g.number(t));
    g.adj[v] = std::move(out);
  }
  return g;
}

// Scratch of breadth-first searches, reused so that many searches over one
// graph cost what they visit, not the size of the graph each.
struct searchSpace {
  explicit searchSpace(size_t n) : stamp(n, 0), wanted(n, 0), from(n, -1) {}
  std::vector<unsigned> stamp, wanted;
  std::vector<int> from;
  std::vector<int> queue;
  unsigned round = 0;
};

// The shortest path src..dst (both included) along adj, breadth-first with
// neighbours in list order, so the path found first wins among equals.
std::optional<std::vector<int>> shortestPath(const numberedGraph& g, int src, int dst, searchSpace& s) {
  ++s.round;
  s.queue.clear();
  s.queue.push_back(src);
  s.stamp[src] = s.round;
  for (size_t head = 0; head < s.queue.size(); ++head) {
    int u = s.queue[head];
    for (int w : g.adj[u]) {
      if (s.stamp[w] == s.round) continue;
      s.stamp[w] = s.round;
      s.from[w] = u;
      if (w == dst) {
        std::vector<int> path{dst};
        while (path.back() != src) path.push_back(s.from[path.back()]);
        std::ranges::reverse(path);
        return path;
      }
      s.queue.push_back(w);
    }
  }
  return std::nullopt;
}

// from, then the path from to back to from.
Cycle cycleOf(const numberedGraph& g, const std::vector<int>& path, int from) {
  Cycle c;
  c.reserve(path.size() + 1);
  c.emplace_back(g.names[from]);
  for (int v : path) c.emplace_back(g.names[v]);
  return c;
}

std::optional<Cycle> findCycle(const numberedGraph& g, std::string_view from, std::string_view to) {
  if (from == to) return Cycle{std::string(from), std::string(from)};
  int f = g.find(from), t = g.find(to);
  if (f < 0 || t < 0) return std::nullopt;
  searchSpace s(g.names.size());
  auto path = shortestPath(g, t, f, s);
  if (!path) return std::nullopt;
  return cycleOf(g, *path, f);
}

// The strongly connected component of every id (Tarjan's algorithm, with an
// explicit stack so that long chains of deps cannot exhaust the call stack).
std::vector<int> components(const numberedGraph& g) {
  const size_t n = g.adj.size();
  std::vector<int> index(n, -1), low(n, 0), comp(n, -1), stack;
  std::vector<char> onStack(n, 0);
  std::vector<std::pair<int, size_t>> calls;
  int next = 0, count = 0;
  for (size_t root = 0; root < n; ++root) {
    if (index[root] >= 0) continue;
    auto enter = [&](int v) {
      index[v] = low[v] = next++;
      stack.push_back(v);
      onStack[v] = 1;
      calls.emplace_back(v, 0);
    };
    enter(int(root));
    while (!calls.empty()) {
      auto [v, i] = calls.back();
      if (i < g.adj[v].size()) {
        calls.back().second++;
        int w = g.adj[v][i];
        if (index[w] < 0)
          enter(w);
        else if (onStack[w])
          low[v] = std::min(low[v], index[w]);
        continue;
      }
      if (low[v] == index[v]) {
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = 0;
          comp[w] = count;
        } while (w != v);
        ++count;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
    }
  }
  return comp;
}

// One strongly connected component of two or more ids with the edges
// inside it, numbered densely in flat arrays: the many searches of cyclesOf
// run over memory that stays in the processor's caches. Every path between
// two ids of one component stays inside it.
struct component {
  std::vector<int> ids;  // graph number of each member
  // The edges of member u are to[start[u]] .. to[start[u + 1] - 1], members
  // in list order.
  std::vector<int> start, to;
  // The members with an edge into each member, each once.
  std::vector<std::vector<int>> into;
};

std::vector<component> cyclicComponents(const numberedGraph& g) {
  std::vector<int> comp = components(g);
  std::vector<int> size(g.adj.size(), 0), member(g.adj.size(), -1), slot(g.adj.size(), -1);
  for (int c : comp) size[c]++;
  std::vector<component> out;
  for (size_t v = 0; v < g.adj.size(); ++v) {
    int c = comp[v];
    if (size[c] < 2) continue;
    if (slot[c] < 0) {
      slot[c] = int(out.size());
      out.emplace_back();
    }
    component& k = out[slot[c]];
    member[v] = int(k.ids.size());
    k.ids.push_back(int(v));
  }
  for (component& k : out) {
    k.start.reserve(k.ids.size() + 1);
    k.into.resize(k.ids.size());
    for (size_t u = 0; u < k.ids.size(); ++u) {
      k.start.push_back(int(k.to.size()));
      int v = k.ids[u];
      for (int t : g.adj[v]) {
        if (t == v || comp[t] != comp[v]) continue;
        k.to.push_back(member[t]);
        std::vector<int>& into = k.into[member[t]];
        if (into.empty() || into.back() != int(u)) into.push_back(int(u));
      }
    }
    k.start.push_back(int(k.to.size()));
  }
  return out;
}

// Searches k from src, breadth-first with neighbours in list order, until
// every member of wanted is reached. s.from then leads each of them back to
// src along the path shortestPath finds: a search that goes on past its
// target only adds members, never changes one's from.
void searchToAll(const component& k, int src, const std::vector<int>& wanted, searchSpace& s) {
  ++s.round;
  s.queue.clear();
  s.queue.push_back(src);
  s.stamp[src] = s.round;
  for (int v : wanted) s.wanted[v] = s.round;
  std::size_t left = wanted.size();
  for (size_t head = 0; head < s.queue.size(); ++head) {
    int u = s.queue[head];
    for (int e = k.start[u]; e < k.start[u + 1]; ++e) {
      int w = k.to[e];
      if (s.stamp[w] == s.round) continue;
      s.stamp[w] = s.round;
      s.from[w] = u;
      if (s.wanted[w] == s.round && --left == 0) return;
      s.queue.push_back(w);
    }
  }
}

// A cycle as the ranks of its ids (their places in byte order, so that
// comparing ranks compares ids), in canonical rotation: the smallest id
// first, not repeated at the end.
using rankedCycle = std::vector<int>;

// A cycle with its hash, taken once outside any lock.
struct hashedCycle {
  std::size_t hash = 0;
  rankedCycle ranks;
  explicit hashedCycle(rankedCycle c) : hash(c.size()), ranks(std::move(c)) {
    for (int r : ranks) hash = hash * 1000003u ^ std::size_t(r);
  }
  bool operator==(const hashedCycle& o) const { return hash == o.hash && ranks == o.ranks; }
};

struct hashedCycleHash {
  std::size_t operator()(const hashedCycle& c) const { return c.hash; }
};

// The cycles found so far, in shards by hash so that searches on several
// threads seldom wait for one another.
class cycleSet {
 public:
  void insert(rankedCycle c) {
    hashedCycle h(std::move(c));
    shard& s = shards_[h.hash % shards_.size()];
    std::lock_guard lock(s.mu);
    s.set.insert(std::move(h));
  }
  // Every cycle once, sorted.
  std::vector<rankedCycle> sorted() {
    std::vector<rankedCycle> out;
    for (shard& s : shards_)
      while (!s.set.empty()) out.push_back(std::move(s.set.extract(s.set.begin()).value().ranks));
    std::ranges::sort(out);
    return out;
  }

 private:
  struct shard {
    std::mutex mu;
    std::unordered_set<hashedCycle, hashedCycleHash> set;
  };
  std::vector<shard> shards_ = std::vector<shard>(64);
};

// The searches of cyclesOf spread over threads only when there is enough to
// search for the threads to pay off.
constexpr std::size_t parallelCycleSources = 64;

struct rankedCycles {
  std::vector<std::string_view> ids;  // by rank
  std::vector<rankedCycle> cycles;    // sorted
};

// For every edge the shortest cycle through it, without repeats, sorted.
// An edge v -> t closes v, then the shortest path from t back to v; only an
// edge inside one strongly connected component closes one, so an acyclic
// store costs one linear pass and no searches. The edges into one t share
// a single search from t, and the searches of different ids run at once.
rankedCycles rankedCyclesOf(const numberedGraph& g) {
  const size_t n = g.adj.size();
  rankedCycles out;
  std::vector<int> order(n);
  for (size_t v = 0; v < n; ++v) order[v] = int(v);
  std::ranges::sort(order, [&](int a, int b) { return g.names[a] < g.names[b]; });
  std::vector<int> rank(n);
  out.ids.reserve(n);
  for (size_t r = 0; r < n; ++r) {
    rank[order[r]] = int(r);
    out.ids.push_back(g.names[order[r]]);
  }

  cycleSet found;
  for (size_t v = 0; v < n; ++v)
    if (std::ranges::find(g.adj[v], int(v)) != g.adj[v].end()) found.insert({rank[v]});

  std::vector<component> cyclic = cyclicComponents(g);
  std::vector<std::pair<const component*, int>> sources;
  std::size_t largest = 0;
  for (const component& k : cyclic) {
    largest = std::max(largest, k.ids.size());
    for (size_t t = 0; t < k.ids.size(); ++t)
      if (!k.into[t].empty()) sources.emplace_back(&k, int(t));
  }

  std::atomic<std::size_t> next{0};
  auto search = [&](std::size_t) {
    searchSpace s(largest);
    rankedCycle c;
    for (std::size_t i; (i = next.fetch_add(1)) < sources.size();) {
      const auto [k, t] = sources[i];
      searchToAll(*k, t, k->into[t], s);
      for (int v : k->into[t]) {
        c.clear();
        c.push_back(rank[k->ids[v]]);
        std::size_t first = c.size();
        for (int u = s.from[v]; u != t; u = s.from[u]) c.push_back(rank[k->ids[u]]);
        c.push_back(rank[k->ids[t]]);
        std::reverse(c.begin() + first, c.end());
        std::ranges::rotate(c, std::ranges::min_element(c));
        found.insert(c);
      }
    }
  };
  const std::size_t workers =
      sources.size() < parallelCycleSources ? 1 : std::max(1u, std::thread::hardware_concurrency());
  platform::ForEachIndex(workers, workers, search);

  out.cycles = found.sorted();
  return out;
}

void visitCycles(const numberedGraph& g, const std::function<void(const std::vector<std::string_view>&)>& visit) {
  rankedCycles ranked = rankedCyclesOf(g);
  std::vector<std::string_view> ids;
  for (const rankedCycle& c : ranked.cycles) {
    ids.clear();
    for (int r : c) ids.push_back(ranked.ids[r]);
    ids.push_back(ranked.ids[c.front()]);
    visit(ids);
  }
}

std::vector<Cycle> cyclesOf(const numberedGraph& g) {
  std::vector<Cycle> out;
  visitCycles(g, [&](const std::vector<std::string_view>& ids) { out.emplace_back(ids.begin(), ids.end()); });
  return out;
}

}  // namespace

struct DepGraph::State {
  explicit State(std::vector<Node> n) : nodes(std::move(n)), names(nodes) {}

  std::vector<Node> nodes;
  ReadyTree names;
  EdgeMap edges;
  EdgeMap dependents;
  numberedGraph graph;
  // Per numbered id: its deps with repeats removed (first occurrence kept),
  // and its dependents.
  std::vector<std::vector<int>> uniqueDeps, dependentsOf;
};

DepGraph::DepGraph() : state_(std::make_shared<State>(std::vector<Node>{})) {}

DepGraph NewDepGraph(std::vector<Node> nodes) {
  auto s = std::make_shared<DepGraph::State>(std::move(nodes));
  // (target, dependent) id pairs already recorded; views of the kept nodes.
  std::unordered_set<std::pair<std::string_view, std::string_view>, pairHash> listed;
  listed.reserve(s->nodes.size() * 2);
  s->edges.reserve(s->nodes.size());
  s->dependents.reserve(s->nodes.size());
  for (const Node& n : s->nodes) {
    std::vector<std::string>* out = nullptr;
    for (const std::string& dep : n.Deps) {
      const Node* target = s->names.resolve(dep);
      if (!target) continue;
      if (!out) out = &s->edges[n.ID];
      out->push_back(target->ID);
      if (listed.emplace(target->ID, n.ID).second) s->dependents[target->ID].push_back(n.ID);
    }
  }
  s->graph = numberEdges(s->edges);
  const size_t count = s->graph.names.size();
  s->uniqueDeps.resize(count);
  s->dependentsOf.resize(count);
  std::vector<size_t> seen(count, SIZE_MAX);
  for (size_t v = 0; v < count; ++v) {
    for (int t : s->graph.adj[v]) {
      if (seen[t] == v) continue;
      seen[t] = v;
      s->uniqueDeps[v].push_back(t);
    }
  }
  for (const auto& [id, list] : s->dependents) {
    auto& out = s->dependentsOf[s->graph.find(id)];
    for (const std::string& d : list) out.push_back(s->graph.find(d));
  }
  return DepGraph(std::move(s));
}

std::optional<std::string> DepGraph::Resolve(std::string_view dep) const {
  if (const Node* n = state_->names.resolve(dep)) return n->ID;
  return std::nullopt;
}

std::vector<std::string> DepGraph::Dependents(std::string_view id) const {
  auto it = state_->dependents.find(std::string(id));
  if (it == state_->dependents.end()) return {};
  return it->second;
}

std::vector<WalkStep> DepGraph::Walk(std::string_view start, WalkDirection direction, int depth) const {
  const numberedGraph& g = state_->graph;
  const auto& adj = direction == WalkDependents ? state_->dependentsOf : state_->uniqueDeps;
  std::vector<WalkStep> steps;
  int s = g.find(start);
  if (s < 0) return steps;
  std::vector<char> reached(g.names.size(), 0);
  reached[s] = 1;
  struct frame {
    int id, depth;
    size_t next;
  };
  std::vector<frame> stack{{s, 1, 0}};
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.next == adj[f.id].size()) {
      stack.pop_back();
      continue;
    }
    int w = adj[f.id][f.next++];
    WalkStep step{std::string(g.names[w]), std::string(g.names[f.id]), f.depth, 0, false};
    const int stepDepth = f.depth;
    if (reached[w]) {
      step.IsRepeat = true;
      steps.push_back(std::move(step));
      continue;
    }
    reached[w] = 1;
    if (depth > 0 && stepDepth >= depth) {
      step.Cut = int(adj[w].size());
      steps.push_back(std::move(step));
      continue;
    }
    steps.push_back(std::move(step));
    stack.push_back({w, stepDepth + 1, 0});
  }
  return steps;
}

std::optional<Cycle> DepGraph::FindCycle(std::string_view from, std::string_view to) const {
  return findCycle(state_->graph, from, to);
}

std::vector<Cycle> DepGraph::Cycles() const { return cyclesOf(state_->graph); }

void DepGraph::VisitCycles(const std::function<void(const std::vector<std::string_view>&)>& visit) const {
  visitCycles(state_->graph, visit);
}

const EdgeMap& DepGraph::Edges() const { return state_->edges; }

std::optional<Cycle> FindCycle(const EdgeMap& edges, std::string_view from, std::string_view to) {
  return findCycle(numberEdges(edges), from, to);
}

std::vector<Cycle> Cycles(const EdgeMap& edges) { return cyclesOf(numberEdges(edges)); }

}  // namespace dornic::issue
