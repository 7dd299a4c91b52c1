// The result builders of ready, search and the dep views, on values built
// in memory: the list lines and their suffixes, the hidden warning, excerpt
// placement, the walk of dep list and the Mermaid flowchart.

#include <gtest/gtest.h>

#include "cli/dep.h"
#include "cli/ready.h"
#include "cli/search.h"

namespace dornic::cli {
namespace {

// Path and title are derived from the id, so expected texts can be read off it. The category is
// not derived from the status: a closed entry must pass its own, as the default suits open ones.
index::Entry entry(std::string id, std::string status, std::int64_t priority, std::vector<std::string> deps = {},
                   config::Category category = config::Category::Todo) {
  index::Entry e;
  e.ID = id;
  e.Path = ".dornic/issues/" + id + ".md";
  e.Status = std::move(status);
  e.Category = category;
  e.Type = "task";
  e.Priority = priority;
  e.Title = "Title of " + id;
  e.Deps = std::move(deps);
  return e;
}

// Takes its own copy of the entries, so a test can go on using the vector it passed.
index::EntryGraph graphOf(std::vector<index::Entry> entries) { return index::NewEntryGraph(std::move(entries)); }

TEST(ReadyLines, SuffixesAndReasons) {
  struct Case {
    std::string name;
    briefing::ReadyItem item;
    std::string want;
  };
  issue::Readiness ready{.ID = "a", .IsReady = true};
  issue::Readiness standing{.ID = "a", .IsStanding = true, .OpenChildren = {"c1", "c2"}};
  // Gives three reasons at once. Blockers are joined by commas, and the kinds of reason by
  // semicolons: "blocked by b (doing), gone (missing); held by top".
  issue::Readiness blocked{.ID = "a", .Blocking = {{"b", "doing"}, {"gone", "missing"}}, .HeldBy = "top"};
  index::Entry a = entry("a", "open", 0);
  // Covers both line endings. "\r\n" counts as one break, so the title becomes "one two three"
  // with single spaces and the item stays on one row.
  index::Entry multiline = a;
  multiline.Title = "one\r\ntwo\nthree";
  std::vector<Case> cases = {
      {"ready alone", {a, ready, {}}, "a  open  P0  Title of a\n"},
      {"ready unblocking two", {a, ready, {"x", "y"}}, "a  open  P0  Title of a  -- unblocks 2\n"},
      {"standing with children",
       {a, standing, {}},
       "a  open  P0  Title of a  -- not ready: standing: holds children; open children: c1, c2\n"},
      {"blocked and held",
       {a, blocked, {}},
       "a  open  P0  Title of a  -- not ready: blocked by b (doing), gone (missing); held by top\n"},
      {"title with line breaks", {multiline, ready, {}}, "a  open  P0  one two three\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(readyLines({c.item}), c.want) << c.name;
  EXPECT_EQ(readyLines({}), "");
}

TEST(ReadyListData, MembersOnlyWhenFilled) {
  index::Entry a = entry("a", "open", 1);
  // Every reason is filled, so the second item must show blocking, open_children and held_by,
  // while the first, being ready, must show none of them.
  issue::Readiness blocked{.ID = "a", .Blocking = {{"b", "todo"}}, .OpenChildren = {"c"}, .HeldBy = "p"};
  auto data = readyListData({{a, issue::Readiness{.ID = "a", .IsReady = true}, {"z"}}, {a, blocked, {}}});
  // Comparing the whole dump fixes the order of the members as well as their presence. Empty
  // labels, deps and aliases are still written; the readiness members are left out when they have
  // nothing to say.
  EXPECT_EQ(data.dump(),
            R"([{"id":"a","path":".dornic/issues/a.md","title":"Title of a","status":"open","category":"todo","type":"task","priority":1,"labels":[],"deps":[],"aliases":[],"ready":true,"unblocks":["z"]},)"
            R"({"id":"a","path":".dornic/issues/a.md","title":"Title of a","status":"open","category":"todo","type":"task","priority":1,"labels":[],"deps":[],"aliases":[],"ready":false,"blocking":[{"dep":"b","reason":"todo"}],"open_children":["c"],"held_by":"p"}])");
  EXPECT_EQ(readyListData({}).dump(), "[]");
}

TEST(AllHiddenWarning, CountsAndLabels) {
  struct Case {
    briefing::Hidden hidden;
    std::string want;
  };
  // One hidden Issue and two, since both the noun and the verb change: "issue carries" against
  // "issues carry".
  std::vector<Case> cases = {
      {{1, {"wip"}}, "nothing shown: 1 Ready issue carries a ready.hide label (wip); --show-hidden lists them"},
      {{2, {"a", "b"}}, "nothing shown: 2 Ready issues carry a ready.hide label (a, b); --show-hidden lists them"},
  };
  for (const Case& c : cases) EXPECT_EQ(allHiddenWarning(c.hidden), c.want);
}

TEST(DroppedDepWarnings, OnePerDroppedDepQuoted) {
  // A ready Issue with two dropped deps gives two warnings, in the order of the deps. The quotes
  // inside the second id are escaped, so the end of the id stays clear.
  issue::Readiness r{.ID = "a", .IsReady = true, .DroppedDeps = {"old", "say \"x\""}};
  EXPECT_EQ(droppedDepWarnings({{entry("a", "open", 2), r, {}}}),
            (std::vector<std::string>{R"(.dornic/issues/a.md: dep "old" is dropped; counted as satisfied)",
                                      R"(.dornic/issues/a.md: dep "say \"x\"" is dropped; counted as satisfied)"}));
}

TEST(WithExcerpts, LinesUnderTheirHits) {
  struct Case {
    std::string name;
    // Absent means no excerpts were asked for; empty lists mean that no hit had one. Both must
    // leave the hits unchanged.
    std::optional<excerptLists> excerpts;
    std::string want;
  };
  // Lists are matched to hits by position, the first list to the first line, so there has to be
  // one list per line.
  const std::string hits = "a  open  P2  A\nb  open  P2  B\n";
  std::vector<Case> cases = {
      {"absent", std::nullopt, hits},
      {"both empty", excerptLists{{}, {}}, hits},
      {"first only", excerptLists{{"x", "…"}, {}}, "a  open  P2  A\n    x\n    …\nb  open  P2  B\n"},
      {"second only", excerptLists{{}, {"y"}}, "a  open  P2  A\nb  open  P2  B\n    y\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(withExcerpts(hits, c.excerpts), c.want) << c.name;
  EXPECT_EQ(withExcerpts("", excerptLists{}), "");
}

TEST(RenderOutline, CutLineUnderItsRow) {
  // Each level indents by two spaces: "deep" at level 2 gets four, and its cut line, one level
  // further in, gets six. The last two numbers are the rows cut and the depth to suggest; with a
  // count of zero, as for "top", no cut line is printed.
  EXPECT_EQ(renderOutline({{0, "top", 0, 0}, {2, "deep", 4, 3}}), "top\n    deep\n      ... 4 more (--depth 3)\n");
  EXPECT_EQ(renderOutline({}), "");
}

// dep list over small graphs: the text and the JSON of one run each.
TEST(ListResult, SmallGraphs) {
  // The first entry is the Issue the list starts from. A depth of 0 walks every level, and
  // isCutShown stands for the user having given a depth.
  struct Case {
    std::string name;
    std::vector<index::Entry> entries;
    int depth;
    bool isCutShown;
    std::string text;
    std::string data;  // "" when not compared
  };
  auto b = [](std::vector<std::string> deps = {}) { return entry("b", "open", 2, std::move(deps)); };
  // With an Alias, one entry can be named in two ways, which the last case uses to make a list b
  // twice.
  index::Entry bAliased = b();
  bAliased.Aliases = {"bee"};
  // Repeats are tracked separately for deps and dependents: in the cycle case b is printed in full
  // in both halves. The start is not counted as already seen, so a gets a full line when the walk
  // returns to it, and the walk ends there.
  std::vector<Case> cases = {
      {"missing dep and a dependent",
       {entry("a", "open", 1, {"b", "nosuch"}), b(), entry("c", "open", 3, {"a"})},
       1,
       false,
       "deps:\n  b  open  P2  Title of b\n  nosuch  missing\ndependents:\n  c  open  P3  Title of c\n",
       R"({"id":"a","deps":[{"id":"b","path":".dornic/issues/b.md","title":"Title of b","status":"open","category":"todo","type":"task","priority":2,"labels":[],"deps":[],"aliases":[],"depth":1,"via":""}],"missing":["nosuch"],)"
       R"("dependents":[{"id":"c","path":".dornic/issues/c.md","title":"Title of c","status":"open","category":"todo","type":"task","priority":3,"labels":[],"deps":["a"],"aliases":[],"depth":1,"via":""}]})"},
      {"nothing either way", {entry("a", "open", 1)}, 1, false, "deps:\ndependents:\n",
       R"({"id":"a","deps":[],"missing":[],"dependents":[]})"},
      {"diamond: the second meeting is a repeat",
       {entry("a", "open", 1, {"b", "c"}), b({"d"}), entry("c", "open", 2, {"d"}), entry("d", "open", 2)},
       0,
       true,
       "deps:\n  b  open  P2  Title of b\n    d  open  P2  Title of d\n  c  open  P2  Title of c\n    d  (see above)\n"
       "dependents:\n",
       ""},
      {"a cycle back to the start keeps its full line",
       {entry("a", "open", 1, {"b"}), b({"a"})},
       0,
       false,
       "deps:\n  b  open  P2  Title of b\n    a  open  P1  Title of a\ndependents:\n  b  open  P2  Title of b\n    a  open  P1  Title of a\n",
       ""},
      {"cut line only when the depth was given",
       {entry("a", "open", 1, {"b"}), b({"c", "d"}), entry("c", "open", 2), entry("d", "open", 2)},
       1,
       true,
       "deps:\n  b  open  P2  Title of b\n    ... 2 more (--depth 2)\ndependents:\n",
       ""},
      {"no cut line without --depth",
       {entry("a", "open", 1, {"b"}), b({"c", "d"}), entry("c", "open", 2), entry("d", "open", 2)},
       1,
       false,
       "deps:\n  b  open  P2  Title of b\ndependents:\n",
       ""},
      {"the same Issue named twice prints twice without its branch",
       {entry("a", "open", 1, {"b", "bee"}), bAliased, entry("x", "open", 2, {"b"})},
       0,
       false,
       "deps:\n  b  open  P2  Title of b\n  b  open  P2  Title of b\ndependents:\n",
       ""},
  };
  for (const Case& c : cases) {
    index::EntryGraph g = graphOf(c.entries);
    // The start entry comes from the case itself, which is still whole because the graph was built
    // from a copy.
    output::Result r = listResult(g, c.entries[0], c.depth, c.isCutShown);
    EXPECT_EQ(r.Kind, "deps");
    EXPECT_EQ(r.Text, c.text) << c.name;
    if (!c.data.empty()) {
      EXPECT_EQ(r.Data->dump(), c.data) << c.name;
    }
  }
}

TEST(ListResult, RepeatAndMoreMembers) {
  // d is reached through both b and c and has a dep of its own, f, which lies on level 3, just
  // past the depth of 2 used below.
  std::vector<index::Entry> es = {entry("a", "open", 1, {"b", "c"}), entry("b", "open", 2, {"d"}),
                                  entry("c", "open", 2, {"d", "e"}), entry("d", "open", 2, {"f"}),
                                  entry("e", "open", 2), entry("f", "open", 2)};
  index::EntryGraph g = graphOf(es);
  // deps is declared as a value, not a reference, because the result it is taken from is gone at
  // the end of this statement.
  auto deps = listResult(g, es[0], 2, true).Data->at("deps");
  // The rows are b, d, c, d and e. The size is asserted first, so that the indexes below are in
  // range.
  ASSERT_EQ(deps.size(), 5u);
  EXPECT_EQ(deps[1]["id"], "d");
  EXPECT_EQ(deps[1]["via"], "b");
  EXPECT_EQ(deps[1]["depth"], 2);
  // f is the one row cut below d. The count stands on the first d; the second, under c, is only
  // marked as a repeat.
  EXPECT_EQ(deps[1]["more"], 1);
  EXPECT_FALSE(deps[1].contains("repeat"));
  EXPECT_EQ(deps[3]["id"], "d");
  EXPECT_EQ(deps[3]["repeat"], true);
  // e has no deps, so nothing was cut there and the member is absent, not zero.
  EXPECT_FALSE(deps[4].contains("more"));
}

TEST(FlowchartResult, NodesInOrderAndEdgesFromTheDependency) {
  // y names x twice, by id and by Alias: one arrow.
  std::vector<index::Entry> es = {entry("x", "open", 1), entry("y", "open", 1, {"x", "z", "gone", "ex"}),
                                  entry("z", "done", 1, {}, config::Category::Done)};
  // Set before the graph is built, since the graph has to resolve "ex" to x.
  es[0].Aliases = {"ex"};
  index::EntryGraph g = graphOf(es);
  // An empty id selects the whole graph, and false leaves out closed Issues. z disappears together
  // with its arrow, and "gone" matches no entry, so it never becomes a node.
  output::Result open = flowchartResult(g, g.ShownBy("", false));
  EXPECT_EQ(open.Kind, "dep-graph");
  EXPECT_EQ(open.Text, "flowchart LR\n    n1[\"x (open)\"]\n    n2[\"y (open)\"]\n    n1 --> n2\n");
  // Each edge in JSON names its two roles, so its direction does not rest on the order of the ids
  // as an arrow's does.
  EXPECT_EQ(open.Data->dump(),
            R"({"nodes":[{"id":"x","status":"open","category":"todo","title":"Title of x"},{"id":"y","status":"open","category":"todo","title":"Title of y"}],"edges":[{"dependent":"y","dependency":"x"}]})");
  EXPECT_EQ(flowchartResult(g, g.ShownBy("", true)).Text,
            "flowchart LR\n    n1[\"x (open)\"]\n    n2[\"y (open)\"]\n    n3[\"z (done)\"]\n    n1 --> n2\n    n3 --> n2\n");
  // A filter that accepts nothing stands for an empty graph: the text keeps its header, and both
  // JSON arrays are present but empty.
  output::Result none = flowchartResult(g, [](const index::Entry&) { return false; });
  EXPECT_EQ(none.Text, "flowchart LR\n");
  EXPECT_EQ(none.Data->dump(), R"({"nodes":[],"edges":[]})");
}

}  // namespace
}  // namespace dornic::cli
