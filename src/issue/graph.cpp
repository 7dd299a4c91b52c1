#include "issue/graph.h"

#include <algorithm>
#include <set>
#include <unordered_set>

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
  explicit searchSpace(size_t n) : stamp(n, 0), from(n, -1) {}
  std::vector<unsigned> stamp;
  std::vector<int> from;
  std::vector<int> queue;
  unsigned round = 0;
};

// The shortest path src..dst (both included) along adj, breadth-first with
// neighbours in list order, so the path found first wins among equals. When
// component is given, only ids of component[src]'s component are entered:
// every path between two ids of one strongly connected component stays in it.
std::optional<std::vector<int>> shortestPath(const numberedGraph& g, int src, int dst, searchSpace& s,
                                             const std::vector<int>* component = nullptr) {
  ++s.round;
  s.queue.clear();
  s.queue.push_back(src);
  s.stamp[src] = s.round;
  for (size_t head = 0; head < s.queue.size(); ++head) {
    int u = s.queue[head];
    for (int w : g.adj[u]) {
      if (s.stamp[w] == s.round) continue;
      if (component && (*component)[w] != (*component)[src]) continue;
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

// Drops the repeated last id, rotates the smallest id (the first on ties) to
// the front and repeats it at the end: c, a, b, c becomes a, b, c, a.
Cycle canonicalRotation(Cycle c) {
  c.pop_back();
  auto smallest = std::ranges::min_element(c);
  std::ranges::rotate(c, smallest);
  c.push_back(c.front());
  return c;
}

std::vector<Cycle> cyclesOf(const numberedGraph& g) {
  // Only an edge inside one strongly connected component closes a cycle, so
  // an acyclic store costs one linear pass and no searches.
  std::vector<int> comp = components(g);
  searchSpace s(g.names.size());
  std::set<Cycle> found;
  for (size_t v = 0; v < g.adj.size(); ++v) {
    for (int t : g.adj[v]) {
      if (t == int(v)) {
        found.insert(Cycle{std::string(g.names[v]), std::string(g.names[v])});
      } else if (comp[t] == comp[v]) {
        if (auto path = shortestPath(g, t, int(v), s, &comp))
          found.insert(canonicalRotation(cycleOf(g, *path, int(v))));
      }
    }
  }
  return {found.begin(), found.end()};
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

const EdgeMap& DepGraph::Edges() const { return state_->edges; }

std::optional<Cycle> FindCycle(const EdgeMap& edges, std::string_view from, std::string_view to) {
  return findCycle(numberEdges(edges), from, to);
}

std::vector<Cycle> Cycles(const EdgeMap& edges) { return cyclesOf(numberEdges(edges)); }

}  // namespace dornic::issue
