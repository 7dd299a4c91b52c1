#include "issue/readiness.h"

#include <algorithm>
#include <utility>

#include "issue/graph.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace dornic::issue {
namespace {

using config::Category;

struct Shape {
  std::optional<Category> cat = Category::Todo;
  std::string parent{};
  std::vector<std::string> deps{};
  std::vector<std::string> labels{};
  std::vector<std::string> aliases{};
  bool standing = false;
};

Node node(std::string id, Shape s = {}) {
  return Node{.ID = std::move(id),
              .ParentID = std::move(s.parent),
              .Category = s.cat,
              .IsStanding = s.standing,
              .Labels = std::move(s.labels),
              .Deps = std::move(s.deps),
              .Aliases = std::move(s.aliases)};
}

config::Config hiding(std::vector<std::string> labels) {
  config::Config cfg;
  cfg.Ready.Hide = std::move(labels);
  return cfg;
}

const Readiness* verdict(const std::vector<Readiness>& all, std::string_view id) {
  for (const auto& r : all)
    if (r.ID == id) return &r;
  return nullptr;
}

TEST(Ready, JudgesEachTodoIssue) {
  struct Case {
    std::string name;
    std::vector<Node> nodes;
    Readiness want;  // the verdict on the Issue "t"
  };
  const Case cases[] = {
      {"nothing in the way", {node("t")}, {.ID = "t", .IsReady = true}},
      {"done dep neither blocks nor is listed",
       {node("t", {.deps = {"d"}}), node("d", {.cat = Category::Done})},
       {.ID = "t", .IsReady = true}},
      {"dropped dep does not block but is listed",
       {node("t", {.deps = {"x-alias"}}), node("x", {.cat = Category::Dropped, .aliases = {"x-alias"}})},
       {.ID = "t", .IsReady = true, .DroppedDeps = {"x-alias"}}},
      {"doing dep blocks with its category",
       {node("t", {.deps = {"d"}}), node("d", {.cat = Category::Doing})},
       {.ID = "t", .Blocking = {{"d", "doing"}}}},
      {"missing dep and alias claimed twice block as missing",
       {node("t", {.deps = {"ghost", "both"}}), node("p", {.cat = Category::Done, .aliases = {"both"}}),
        node("q", {.cat = Category::Done, .aliases = {"both"}})},
       {.ID = "t", .Blocking = {{"ghost", "missing"}, {"both", "missing"}}}},
      {"dep on itself blocks as todo", {node("t", {.deps = {"t"}})}, {.ID = "t", .Blocking = {{"t", "todo"}}}},
      {"dep without a category blocks with an empty reason",
       {node("t", {.deps = {"u"}}), node("u", {.cat = std::nullopt})},
       {.ID = "t", .Blocking = {{"u", ""}}}},
      {"blocking keeps deps order",
       {node("t", {.deps = {"w", "gone", "o"}}), node("w", {.cat = Category::Waiting}),
        node("gone", {.cat = Category::Dropped}), node("o")},
       {.ID = "t", .Blocking = {{"w", "waiting"}, {"o", "todo"}}, .DroppedDeps = {"gone"}}},
      {"todo and doing parents do not hold",
       {node("g", {.cat = Category::Doing}), node("p", {.parent = "g"}), node("t", {.parent = "p"})},
       {.ID = "t", .IsReady = true}},
      {"waiting grandparent holds through a todo parent",
       {node("g", {.cat = Category::Waiting}), node("p", {.parent = "g"}), node("t", {.parent = "p"})},
       {.ID = "t", .HeldBy = "g"}},
      {"search goes past a done parent to a dropped grandparent",
       {node("g", {.cat = Category::Dropped}), node("p", {.cat = Category::Done, .parent = "g"}),
        node("t", {.parent = "p"})},
       {.ID = "t", .HeldBy = "g"}},
      {"parent naming no Issue ends the search",
       {node("t", {.parent = "nowhere"}), node("w", {.cat = Category::Waiting, .aliases = {"nowhere"}})},
       {.ID = "t", .IsReady = true}},
      {"loop of parent ids ends the search",
       {node("t", {.parent = "p"}), node("p", {.parent = "q"}), node("q", {.cat = Category::Done, .parent = "p"})},
       {.ID = "t", .IsReady = true}},
      {"waiting and doing children are open, done and dropped are not",
       {node("t"), node("c1", {.cat = Category::Waiting, .parent = "t"}),
        node("c2", {.cat = Category::Done, .parent = "t"}), node("c3", {.cat = Category::Dropped, .parent = "t"}),
        node("c4", {.cat = Category::Doing, .parent = "t"})},
       {.ID = "t", .OpenChildren = {"c1", "c4"}}},
      {"standing Issue gets a full verdict but is never Ready",
       {node("t", {.deps = {"ghost"}, .standing = true}), node("w", {.cat = Category::Waiting}),
        node("c", {.parent = "t"})},
       {.ID = "t", .IsStanding = true, .Blocking = {{"ghost", "missing"}}, .OpenChildren = {"c"}}},
      {"standing alone is not Ready", {node("t", {.standing = true})}, {.ID = "t", .IsStanding = true}},
      {"hidden Issue can be Ready",
       {node("t", {.labels = {"ops", "later"}})},
       {.ID = "t", .IsReady = true, .IsHidden = true}},
      {"later node replaces an earlier one with the same id",
       {node("t", {.deps = {"d"}}), node("d"), node("d", {.cat = Category::Done})},
       {.ID = "t", .IsReady = true}},
  };
  const config::Config cfg = hiding({"later"});
  for (const auto& c : cases) {
    auto all = Ready(c.nodes, cfg);
    const Readiness* got = verdict(all, "t");
    ASSERT_NE(got, nullptr) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// Chains of todo parents of every length around the point where the walk
// keeps its ids in a set instead of a small array: one ending at a waiting
// ancestor holds every Issue below it; one that loops, back to a parent half
// way up or to the Issue itself, holds nothing. Judged in both node orders,
// so the walks run with and without answers already known for ancestors.
TEST(Ready, LongParentChainsHoldOrEndAtTheirLoop) {
  enum End { AtWaiting, LoopToMiddle, LoopToSelf };
  for (int n : {1, 2, 15, 16, 17, 18, 40}) {
    for (End end : {AtWaiting, LoopToMiddle, LoopToSelf}) {
      for (bool isReversed : {false, true}) {
        std::vector<Node> nodes{node("t", {.parent = "p1"})};
        for (int i = 1; i <= n; i++) {
          std::string parent = i < n                 ? fmt::format("p{}", i + 1)
                               : end == LoopToMiddle ? fmt::format("p{}", (n + 1) / 2)
                               : end == LoopToSelf   ? "t"
                                                     : "";
          auto cat = i == n && end == AtWaiting ? Category::Waiting : Category::Todo;
          nodes.push_back(node(fmt::format("p{}", i), {.cat = cat, .parent = parent}));
        }
        if (isReversed) std::reverse(nodes.begin(), nodes.end());
        auto all = Ready(nodes, {});
        std::string name = fmt::format("{} parents, end {}, reversed {}", n, static_cast<int>(end), isReversed);
        const Readiness* t = verdict(all, "t");
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->HeldBy, end == AtWaiting ? fmt::format("p{}", n) : "") << name;
        // The last parent of a loop back to the Issue is its open child.
        EXPECT_EQ(t->OpenChildren, end == LoopToSelf ? std::vector<std::string>{fmt::format("p{}", n)}
                                                     : std::vector<std::string>{})
            << name;
        EXPECT_EQ(t->IsReady, end == LoopToMiddle) << name;
        if (n >= 2 && end == AtWaiting) {
          const Readiness* p1 = verdict(all, "p1");
          ASSERT_NE(p1, nullptr) << name;
          EXPECT_EQ(p1->HeldBy, fmt::format("p{}", n)) << name;
        }
      }
    }
  }
}

TEST(Ready, GivesVerdictsOnlyToTodoIssuesInNodeOrder) {
  std::vector<Node> nodes{node("b"), node("x", {.cat = Category::Doing}), node("y", {.cat = Category::Waiting}),
                          node("z", {.cat = Category::Done}),  node("v", {.cat = Category::Dropped}),
                          node("u", {.cat = std::nullopt}),    node("a")};
  auto all = Ready(nodes, {});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].ID, "b");
  EXPECT_EQ(all[1].ID, "a");
  EXPECT_TRUE(Ready({}, {}).empty());
}

TEST(Ready, HideComparesLabelsExactly) {
  auto all = Ready(std::vector<Node>{node("t", {.labels = {"Later", "later "}})}, hiding({"later"}));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_FALSE(all[0].IsHidden);
}

TEST(NewlyReady, ReportsIssuesTheClosingFrees) {
  struct Case {
    std::string name;
    std::vector<Node> nodes;
    std::unordered_map<std::string, Category> closed;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"last open dep closed",
       {node("t", {.deps = {"a", "b"}}), node("a", {.cat = Category::Done}), node("b", {.cat = Category::Doing})},
       {{"b", Category::Done}},
       {"t"}},
      {"dep dropped also frees", {node("t", {.deps = {"b"}}), node("b")}, {{"b", Category::Dropped}}, {"t"}},
      {"one of two open deps closed", {node("t", {.deps = {"a", "b"}}), node("a"), node("b")}, {{"a", Category::Done}}, {}},
      {"waiting parent closed frees its todo children in order",
       {node("p", {.cat = Category::Waiting}), node("c2", {.parent = "p"}), node("c1", {.parent = "p"})},
       {{"p", Category::Done}},
       {"c2", "c1"}},
      {"last open child closed frees the parent",
       {node("p"), node("c", {.parent = "p"})},
       {{"c", Category::Done}},
       {"p"}},
      {"Ready before is not reported again",
       {node("t"), node("u", {.deps = {"b"}}), node("b")},
       {{"b", Category::Done}},
       {"u"}},
      {"hidden Issue is never reported",
       {node("t", {.deps = {"b"}, .labels = {"later"}}), node("b")},
       {{"b", Category::Done}},
       {}},
      {"no closings", {node("t", {.deps = {"b"}}), node("b", {.cat = Category::Done})}, {}, {}},
  };
  const config::Config cfg = hiding({"later"});
  for (const auto& c : cases) EXPECT_EQ(NewlyReady(c.nodes, cfg, c.closed), c.want) << c.name;
}

// Asked about one Issue, the name table answers what judging every Issue
// and graphing them all answers about it: the same verdict (or none outside
// todo) and the same dependents in the same order.
TEST(ReadyTree, OneIssueAgreesWithReadyAndTheGraph) {
  const std::vector<std::vector<Node>> stores = {
      {node("a"), node("b", {.deps = {"a", "a"}}), node("c", {.deps = {"al", "b"}}),
       node("d", {.cat = Category::Done, .aliases = {"al"}}), node("e", {.deps = {"d", "nope"}, .labels = {"later"}})},
      // An alias declared twice names nothing; an id beats an alias.
      {node("a", {.aliases = {"x", "b"}}), node("b", {.aliases = {"x"}}), node("c", {.deps = {"x", "b"}}),
       node("d", {.parent = "a", .deps = {"a", "b"}}), node("s", {.deps = {"d"}, .standing = true})},
      // Holding ancestors, open children and dropped deps.
      {node("top", {.cat = Category::Waiting}), node("mid", {.parent = "top"}),
       node("leaf", {.parent = "mid", .deps = {"gone"}}), node("gone", {.cat = Category::Dropped}),
       node("other", {.deps = {"leaf", "mid", "leaf"}})},
      // A repeated id: the first todo node with it is judged.
      {node("r", {.deps = {"q"}}), node("r", {.cat = Category::Doing}), node("q"), node("p", {.deps = {"r"}})},
  };
  const config::Config cfg = hiding({"later"});
  for (std::size_t k = 0; k < stores.size(); k++) {
    const std::vector<Node>& nodes = stores[k];
    const std::vector<Readiness> all = Ready(nodes, cfg);
    const DepGraph graph = NewDepGraph(nodes);
    const ReadyTree names(nodes);
    for (const Node& n : nodes) {
      const Readiness* want = verdict(all, n.ID);
      auto got = names.readinessOf(nodes, cfg, n.ID);
      ASSERT_EQ(got.has_value(), want != nullptr) << k << " " << n.ID;
      if (want) {
        EXPECT_EQ(*got, *want) << k << " " << n.ID;
      }
      EXPECT_EQ(names.dependentsOf(nodes, n.ID), graph.Dependents(n.ID)) << k << " " << n.ID;
    }
    EXPECT_FALSE(names.readinessOf(nodes, cfg, "absent").has_value());
    EXPECT_TRUE(names.dependentsOf(nodes, "absent").empty());
    // Judging over the kept name table gives the same verdicts.
    EXPECT_EQ(Ready(NamedNodes(nodes), cfg), all) << k;
  }
}

TEST(Ready, StaysLinearOnTenThousandIssues) {
  // A chain of 10,000 Issues, each the parent of the next, under a waiting
  // root that every one depends on: the holder searches must not climb the
  // whole chain from every Issue.
  std::vector<Node> nodes{node("root", {.cat = Category::Waiting})};
  for (int i = 0; i < 10000; ++i)
    nodes.push_back(node(fmt::format("n{}", i), {.parent = i ? fmt::format("n{}", i - 1) : "root", .deps = {"root"}}));
  auto all = Ready(nodes, {});
  ASSERT_EQ(all.size(), 10000u);
  EXPECT_EQ(all.back().HeldBy, "root");
  EXPECT_EQ(NewlyReady(nodes, {}, {{"root", Category::Done}}), std::vector<std::string>{"n9999"});
}

TEST(NameTable, FindsEveryNameThroughGrowthAndNoOther) {
  // Enough names for many doublings and runs of neighbouring slots; the
  // empty name and names one character short or long of a held one are
  // names like any other.
  std::vector<std::string> names{""};
  for (int i = 0; i < 5000; ++i) names.push_back(fmt::format("t{:04}", i));
  NameTable<int> table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto [at, fresh] = table.tryEmplace(names[i], static_cast<int>(i));
    ASSERT_TRUE(fresh) << names[i];
    ASSERT_EQ(*at, static_cast<int>(i));
  }
  EXPECT_EQ(table.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int* at = std::as_const(table).find(names[i]);
    ASSERT_NE(at, nullptr) << names[i];
    EXPECT_EQ(*at, static_cast<int>(i)) << names[i];
  }
  for (std::string_view absent : {"t", "t000", "t00000", "t5000", "T0001", "t0001 "})
    EXPECT_EQ(table.find(absent), nullptr) << absent;
  // A name already held keeps its value and answers with it.
  auto [at, fresh] = table.tryEmplace("t0042", -1);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(*at, 43);
  *at = 7;
  EXPECT_EQ(*table.find("t0042"), 7);
  EXPECT_EQ(table.size(), names.size());
  NameTable<int> empty;
  EXPECT_EQ(empty.find(""), nullptr);
}

TEST(ReadyTree, RepeatedIdsAndAliasesAcrossManyIssues) {
  // Over a table large enough to grow many times: a later node with the
  // same id replaces the earlier one, an alias declared twice names nothing,
  // and each parent lists its open children in node order.
  std::vector<Node> nodes;
  for (int i = 0; i < 3000; ++i)
    nodes.push_back(node(fmt::format("p{}", i), {.aliases = {fmt::format("a{}", i), fmt::format("b{}", i / 2)}}));
  for (int i = 0; i < 3000; i += 3)
    nodes.push_back(node(fmt::format("c{}", i), {.parent = fmt::format("p{}", i)}));
  nodes.push_back(node("p7", {.cat = Category::Waiting}));
  ReadyTree tree(nodes);
  EXPECT_EQ(tree.resolve("p7"), &nodes.back());
  EXPECT_EQ(tree.resolve("p8"), &nodes[8]);
  EXPECT_EQ(tree.resolve("a2999"), &nodes[2999]);
  EXPECT_EQ(tree.resolve("b10"), nullptr);
  EXPECT_EQ(tree.resolve("c1"), nullptr);
  EXPECT_EQ(std::vector<std::string_view>(tree.openChildren("p2997").begin(), tree.openChildren("p2997").end()),
            std::vector<std::string_view>{"c2997"});
  EXPECT_TRUE(tree.openChildren("p2998").empty());
  Node child = node("x", {.parent = "c2997"});
  EXPECT_EQ(tree.holdingAncestor(child), "");
  Node held = node("y", {.parent = "p7"});
  EXPECT_EQ(tree.holdingAncestor(held), "p7");
}

}  // namespace
}  // namespace dornic::issue
