#include "issue/graph.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace dornic::issue {
namespace {

using config::Category;

Node issue(std::string id, std::vector<std::string> deps = {}, std::vector<std::string> aliases = {}) {
  return Node{.ID = std::move(id), .Category = Category::Todo, .Deps = std::move(deps), .Aliases = std::move(aliases)};
}

TEST(DepGraph, ResolvesExactIdsAndAliasesDeclaredOnce) {
  DepGraph g = NewDepGraph({issue("alpha", {}, {"al", "twice", "twice"}), issue("beta", {}, {"shared"}),
                            issue("gamma", {}, {"shared", "beta"})});
  struct Case {
    std::string_view dep;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"alpha", "alpha"},
      {"al", "alpha"},
      {"beta", "beta"},         // an id wins over an alias with the same text
      {"shared", std::nullopt}, // claimed by two Issues
      {"twice", std::nullopt},  // listed twice by one Issue
      {"Alpha", std::nullopt},  // no case folding
      {"alp", std::nullopt},    // no prefixes
      {" alpha", std::nullopt}, // no trimming
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(g.Resolve(c.dep), c.want) << c.dep;
}

TEST(DepGraph, LaterNodeWithSameIdReplacesEarlierInResolution) {
  Node first = issue("a", {}, {"x"});
  Node second = issue("a", {}, {"y"});
  DepGraph g = NewDepGraph({first, second, issue("b", {"a"})});
  EXPECT_EQ(g.Resolve("a"), "a");
  EXPECT_EQ(g.Edges().at("b"), std::vector<std::string>{"a"});
}

TEST(DepGraph, EdgesKeepRepeatsAndDependentsListEachOnce) {
  DepGraph g = NewDepGraph({issue("a", {"b", "bee", "b", "nowhere"}), issue("b", {}, {"bee"}), issue("c", {"b"}),
                            issue("lonely", {"ghost"})});
  EXPECT_EQ(g.Edges().at("a"), (std::vector<std::string>{"b", "b", "b"}));
  EXPECT_FALSE(g.Edges().contains("lonely")) << "a dep that names no Issue adds no edge";
  EXPECT_FALSE(g.Edges().contains("b"));
  EXPECT_EQ(g.Dependents("b"), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(g.Dependents("a").empty());
  EXPECT_TRUE(g.Dependents("ghost").empty());

  auto steps = g.Walk("a", WalkDeps, UnlimitedDepth);
  ASSERT_EQ(steps.size(), 1u) << "a dep given three times is one neighbour";
  EXPECT_EQ(steps[0], (WalkStep{"b", "a", 1, 0, false}));
}

TEST(DepGraph, SelfDependencyIsAnEdgeToItself) {
  DepGraph g = NewDepGraph({issue("x", {"x"})});
  EXPECT_EQ(g.Edges().at("x"), std::vector<std::string>{"x"});
  EXPECT_EQ(g.Dependents("x"), std::vector<std::string>{"x"});
  EXPECT_EQ(g.Walk("x", WalkDeps, 0), (std::vector<WalkStep>{{"x", "x", 1, 0, true}}));
}

TEST(DepGraph, WalksInDepthFirstPreorderWithRepeatsAndCuts) {
  // a depends on b and c, b depends on c; d depends on a.
  DepGraph g = NewDepGraph({issue("a", {"b", "c"}), issue("b", {"c"}), issue("c"), issue("d", {"a"})});
  struct Case {
    std::string name, start;
    WalkDirection dir;
    int depth;
    std::vector<WalkStep> want;
  };
  const Case cases[] = {
      {"unlimited", "a", WalkDeps, UnlimitedDepth,
       {{"b", "a", 1, 0, false}, {"c", "b", 2, 0, false}, {"c", "a", 1, 0, true}}},
      {"negative depth is unlimited", "a", WalkDeps, -3,
       {{"b", "a", 1, 0, false}, {"c", "b", 2, 0, false}, {"c", "a", 1, 0, true}}},
      {"limit 1 cuts and counts the unshown neighbours", "a", WalkDeps, 1,
       {{"b", "a", 1, 1, false}, {"c", "a", 1, 0, false}}},
      {"limit 2", "d", WalkDeps, 2, {{"a", "d", 1, 0, false}, {"b", "a", 2, 1, false}, {"c", "a", 2, 0, false}}},
      {"dependents", "c", WalkDependents, 0,
       {{"a", "c", 1, 0, false}, {"d", "a", 2, 0, false}, {"b", "c", 1, 0, false}, {"a", "b", 2, 0, true}}},
      {"dependents cut", "c", WalkDependents, 1, {{"a", "c", 1, 1, false}, {"b", "c", 1, 1, false}}},
      {"leaf", "c", WalkDeps, 0, {}},
      {"unknown start", "zzz", WalkDeps, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(g.Walk(c.start, c.dir, c.depth), c.want) << c.name;
}

TEST(DepGraph, WalkAroundCycleEndsWithStartAsRepeat) {
  DepGraph g = NewDepGraph({issue("a", {"b"}), issue("b", {"a"})});
  EXPECT_EQ(g.Walk("a", WalkDeps, 0), (std::vector<WalkStep>{{"b", "a", 1, 0, false}, {"a", "b", 2, 0, true}}));
}

TEST(FindCycle, ReturnsTheNewEdgeAndTheShortestPathBack) {
  EdgeMap edges = {{"a", {"b"}}, {"b", {"c"}}};
  struct Case {
    std::string from, to;
    std::optional<Cycle> want;
  };
  const Case cases[] = {
      {"c", "a", Cycle{"c", "a", "b", "c"}},
      {"a", "c", std::nullopt},
      {"a", "a", Cycle{"a", "a"}},
      {"q", "q", Cycle{"q", "q"}},  // a self-dependency closes a cycle even on an unknown id
      {"c", "zzz", std::nullopt},
      {"zzz", "a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCycle(edges, c.from, c.to), c.want) << c.from << "->" << c.to;
    DepGraph g = NewDepGraph({issue("a", {"b"}), issue("b", {"c"}), issue("c")});
    EXPECT_EQ(g.FindCycle(c.from, c.to), c.want) << "graph " << c.from << "->" << c.to;
  }
}

TEST(FindCycle, PrefersShortestPathThenListOrder) {
  // From s two paths of length 2 and one of length 3 lead back to x.
  EdgeMap edges = {{"s", {"long", "p", "q"}}, {"long", {"mid"}}, {"mid", {"x"}}, {"p", {"x"}}, {"q", {"x"}}};
  EXPECT_EQ(FindCycle(edges, "x", "s"), (Cycle{"x", "s", "p", "x"}));
}

TEST(Cycles, ReportsEachShortestCycleOnceInCanonicalRotation) {
  struct Case {
    std::string name;
    EdgeMap edges;
    std::vector<Cycle> want;
  };
  const Case cases[] = {
      {"none", {{"a", {"b"}}, {"b", {"c"}}}, {}},
      {"triangle found by every edge", {{"c", {"a"}}, {"a", {"b"}}, {"b", {"c"}}}, {{"a", "b", "c", "a"}}},
      {"self-dependency", {{"x", {"x", "x"}}}, {{"x", "x"}}},
      {"sorted",
       {{"b", {"a", "c"}}, {"a", {"b"}}, {"c", {"b"}}, {"z", {"y"}}, {"y", {"z"}}},
       {{"a", "b", "a"}, {"b", "c", "b"}, {"y", "z", "y"}}},
      {"shortest per edge",
       // b -> a closes a, b, a; b -> c closes b, c, a, b through the edge c -> a.
       {{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"a"}}},
       {{"a", "b", "a"}, {"a", "b", "c", "a"}}},
      {"edge out of a cycle adds nothing", {{"a", {"b", "tail"}}, {"b", {"a"}}, {"tail", {"end"}}}, {{"a", "b", "a"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cycles(c.edges), c.want) << c.name;
}

TEST(Cycles, GraphCyclesMatchTheBareEdges) {
  DepGraph g = NewDepGraph({issue("c", {"a"}), issue("a", {"b", "missing"}), issue("b", {"c", "b"})});
  EXPECT_EQ(g.Cycles(), (std::vector<Cycle>{{"a", "b", "c", "a"}, {"b", "b"}}));
  EXPECT_EQ(g.Cycles(), Cycles(g.Edges()));
}

// Cycles by their definition: the cycle each edge closes with the shortest
// path back, rotated to its smallest id, each once, sorted.
std::vector<Cycle> cyclesEdgeByEdge(const EdgeMap& edges) {
  std::set<Cycle> found;
  for (const auto& [from, targets] : edges)
    for (const std::string& to : targets) {
      auto c = FindCycle(edges, from, to);
      if (!c) continue;
      c->pop_back();
      std::ranges::rotate(*c, std::ranges::min_element(*c));
      c->push_back(c->front());
      found.insert(*c);
    }
  return {found.begin(), found.end()};
}

TEST(Cycles, MatchTheCycleOfEveryEdgeOnDenseGraphs) {
  // Graphs with many overlapping cycles of equal length, where the list
  // order of deps decides which shortest path wins; the larger ones search
  // on several threads.
  struct Case {
    int ids, depsEach;
    unsigned seed;
  };
  const Case cases[] = {{6, 2, 1}, {12, 3, 2}, {40, 2, 3}, {300, 2, 4}, {300, 4, 5}, {1000, 1, 6}};
  for (auto [ids, depsEach, seed] : cases) {
    std::mt19937 rng(seed);
    std::vector<Node> nodes;
    for (int i = 0; i < ids; ++i) {
      std::vector<std::string> deps;
      // A ring through every id keeps one component, the rest crosses it.
      deps.push_back(fmt::format("i{:03}", (i + 1) % ids));
      for (int d = 1; d < depsEach; ++d) deps.push_back(fmt::format("i{:03}", rng() % ids));
      nodes.push_back(issue(fmt::format("i{:03}", i), deps));
    }
    DepGraph g = NewDepGraph(nodes);
    std::vector<Cycle> want = cyclesEdgeByEdge(g.Edges());
    EXPECT_EQ(g.Cycles(), want) << ids << " ids, seed " << seed;
    std::vector<Cycle> visited;
    g.VisitCycles([&](const std::vector<std::string_view>& c) { visited.emplace_back(c.begin(), c.end()); });
    EXPECT_EQ(visited, want) << ids << " ids, seed " << seed;
  }
}

TEST(DepGraph, StaysLinearOnTenThousandIssues) {
  // A chain of 10,000 Issues, each also depending on a shared base, with one
  // short cycle at the far end: deep walks must not exhaust the stack and
  // Cycles must not search from every edge.
  std::vector<Node> nodes;
  const int n = 10000;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> deps{"base"};
    if (i + 1 < n) deps.push_back(fmt::format("n{}", i + 1));
    nodes.push_back(issue(fmt::format("n{}", i), deps));
  }
  nodes.push_back(issue("base", {"loop"}));
  nodes.push_back(issue("loop", {"base"}));
  DepGraph g = NewDepGraph(nodes);
  EXPECT_EQ(g.Walk("n0", WalkDeps, 0).size(), size_t(2 * n + 1));
  EXPECT_EQ(g.Walk("base", WalkDependents, 0).size(), size_t(2 * n + 1));
  EXPECT_EQ(g.Cycles(), (std::vector<Cycle>{{"base", "loop", "base"}}));
  auto closing = g.FindCycle("n9999", "n0");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->size(), size_t(n + 1));
  EXPECT_EQ(closing->front(), "n9999");
  EXPECT_EQ((*closing)[1], "n0");
  EXPECT_EQ(closing->back(), "n9999");
  EXPECT_EQ(g.FindCycle("n0", "base"), std::nullopt);
}

TEST(DepGraph, CopiesShareTheBuiltGraph) {
  DepGraph copy;
  {
    DepGraph g = NewDepGraph({issue("a", {"al-b"}), issue("b", {}, {"al-b"})});
    copy = g;
  }
  EXPECT_EQ(copy.Resolve("al-b"), "b");
  EXPECT_EQ(copy.Walk("a", WalkDeps, 0), (std::vector<WalkStep>{{"b", "a", 1, 0, false}}));
  EXPECT_TRUE(DepGraph().Edges().empty());
}

}  // namespace
}  // namespace dornic::issue
