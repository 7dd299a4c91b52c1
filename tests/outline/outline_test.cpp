/*
 * Builds small trees of issues, notes and plain nodes and compares the rows they list with
 * expected text. A flat list goes into Issues, Notes or NewTree, Rows walks the result from the
 * top or from a start entry, and texts() turns each row into one string, so a whole listing is
 * checked in one comparison. Matching derives a narrower tree that is walked the same way.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "outline/presets.h"
#include "outline/tree.h"

namespace dornic::outline {
namespace {

using Strings = std::vector<std::string>;

// A row as "id depth parent", then "+" when it has visible children, the cut
// count and the depth that shows it as "more/depth" when cut, and "ctx".
template <class E>
Strings texts(const std::vector<Row<E>>& rows) {
  Strings out;
  for (const auto& r : rows) {
    std::string s = fmt::format("{} {} {}", r.ID, r.Depth, r.ParentID.empty() ? "-" : r.ParentID);
    if (r.HasChildren) s += " +";
    // Either number is enough to print the pair: a childless row at the depth limit has a count of
    // 0 but still a next depth, which gives "0/2".
    if (r.More || r.MoreDepth) s += fmt::format(" {}/{}", r.More, r.MoreDepth);
    if (r.IsContext) s += " ctx";
    out.push_back(s);
  }
  return out;
}

index::Entry issue(std::string id, std::string parent, config::Category cat = config::Category::Todo) {
  index::Entry e;
  e.ID = std::move(id);
  e.ParentID = std::move(parent);
  e.Category = cat;
  return e;
}

index::NoteEntry note(std::string id, std::string parent, std::vector<std::string> labels = {}) {
  index::NoteEntry n;
  n.ID = std::move(id);
  n.ParentID = std::move(parent);
  n.Labels = std::move(labels);
  return n;
}

// r { p { x, s }, q }, b { c }, a parent that is not there for "o".
std::vector<index::Entry> sampleIssues() {
  return {issue("r", ""), issue("p", "r"), issue("x", "p"), issue("s", "p"),
          issue("q", "r"), issue("b", ""), issue("c", "b"), issue("o", "gone")};
}

TEST(Rows, DepthLimitsAndStarts) {
  auto tree = Issues(sampleIssues(), true);
  // This entry is built apart from the list given to the tree, yet x and s are found below it, so
  // a start is matched by its id and not by its address.
  const index::Entry p = issue("p", "r");
  struct Case {
    std::string name;
    const index::Entry* start;
    int maxDepth;
    Strings want;
  };
  // Without a start the limit counts levels from depth 0: limit 1 lists r, b and o, and r reports
  // 2 cut children that depth 2 would show. A start sits at depth 0 outside the count, so limit 1
  // from p still lists x and s at depth 1. The entry "o" is listed at the top with an empty
  // parent, while p as a start keeps its parent r.
  const Case cases[] = {
      {"everything", nullptr, UnlimitedDepth,
       {"r 0 - +", "p 1 r +", "x 2 p", "s 2 p", "q 1 r", "b 0 - +", "c 1 b", "o 0 -"}},
      {"top level only", nullptr, 1, {"r 0 - + 2/2", "b 0 - + 1/2", "o 0 - 0/2"}},
      {"two levels", nullptr, 2, {"r 0 - +", "p 1 r + 2/3", "q 1 r 0/3", "b 0 - +", "c 1 b 0/3", "o 0 -"}},
      {"from a start", &p, UnlimitedDepth, {"p 0 r +", "x 1 p", "s 1 p"}},
      {"from a start, one level", &p, 1, {"p 0 r +", "x 1 p 0/2", "s 1 p 0/2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(tree.Rows(c.start, c.maxDepth)), c.want) << c.name;
}

TEST(Rows, ClosedIssuesHideTheirSubtree) {
  std::vector<index::Entry> entries = {issue("a", ""), issue("d", "a", config::Category::Done),
                                       issue("k", "d"), issue("e", "", config::Category::Dropped),
                                       issue("u", "", config::Category::Doing)};
  entries.push_back(issue("w", ""));
  entries.back().Category.reset();  // a status the configuration does not declare
  EXPECT_EQ(texts(Issues(entries, false).Rows(nullptr, UnlimitedDepth)), (Strings{"a 0 -", "u 0 -", "w 0 -"}));
  EXPECT_EQ(texts(Issues(entries, true).Rows(nullptr, UnlimitedDepth)),
            (Strings{"a 0 - +", "d 1 a +", "k 2 d", "e 0 -", "u 0 -", "w 0 -"}));
  auto tree = Issues(entries, false);
  // Shown applies the filter and Children does not, so a has no shown child, and no "+" in its row
  // above, while d is still found under it.
  EXPECT_TRUE(tree.Shown("a").empty());
  ASSERT_EQ(tree.Children("a").size(), 1u);
  EXPECT_EQ(tree.Children("a")[0].ID, "d");
  EXPECT_TRUE(tree.Children("nobody").empty());
}

TEST(Rows, NotesSortedByIdIssuesInTheGivenOrder) {
  auto notes = Notes({note("p", ""), note("b", "p"), note("a", "p"), note("c", "p")}, true);
  EXPECT_EQ(texts(notes.Rows(nullptr, UnlimitedDepth)), (Strings{"p 0 - +", "a 1 p", "b 1 p", "c 1 p"}));
  auto issues = Issues({issue("p", ""), issue("b", "p"), issue("a", "p"), issue("c", "p")}, true);
  EXPECT_EQ(texts(issues.Rows(nullptr, UnlimitedDepth)), (Strings{"p 0 - +", "b 1 p", "a 1 p", "c 1 p"}));
}

TEST(Rows, HiddenStartNoteStillComesFirst) {
  std::vector<index::NoteEntry> notes = {note("bg", "", {"background"}), note("k1", "bg"),
                                         note("k2", "bg", {"background"}), note("top", "")};
  auto tree = Notes(notes, false);
  EXPECT_EQ(texts(tree.Rows(nullptr, UnlimitedDepth)), Strings{"top 0 -"});
  // A start row is listed even when the filter hides it, but the filter still holds below it: k2
  // carries the label and stays out, k1 does not and is listed.
  EXPECT_EQ(texts(tree.Rows(&notes[0], UnlimitedDepth)), (Strings{"bg 0 - +", "k1 1 bg"}));
  EXPECT_EQ(texts(Notes(notes, true).Rows(&notes[0], UnlimitedDepth)), (Strings{"bg 0 - +", "k1 1 bg", "k2 1 bg"}));
}

TEST(Matching, MatchesAndTheirAncestors) {
  auto tree = Issues(sampleIssues(), true);
  struct Case {
    std::string name;
    std::unordered_map<std::string, bool> matched;
    Strings want;
  };
  // An ancestor that did not match is kept as context, so that x still hangs under r and p; once r
  // matches itself it loses the mark. The map's order has no effect: s comes before c because r
  // stands before b in the tree.
  const Case cases[] = {
      {"one deep match", {{"x", true}}, {"r 0 - + ctx", "p 1 r + ctx", "x 2 p"}},
      {"a match and its ancestor", {{"x", true}, {"r", true}}, {"r 0 - +", "p 1 r + ctx", "x 2 p"}},
      {"a false flag is no match", {{"x", true}, {"c", false}}, {"r 0 - + ctx", "p 1 r + ctx", "x 2 p"}},
      {"rows keep the tree's order", {{"c", true}, {"s", true}}, {"r 0 - + ctx", "p 1 r + ctx", "s 2 p", "b 0 - + ctx", "c 1 b"}},
      {"no match", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(tree.Matching(c.matched).Rows(nullptr, UnlimitedDepth)), c.want) << c.name;
  auto m = tree.Matching({{"x", true}});
  ASSERT_EQ(m.Shown("p").size(), 1u);
  EXPECT_EQ(m.Shown("p")[0].ID, "x");
  EXPECT_EQ(m.Children("p").size(), 2u);
}

TEST(Matching, OnlyWhatTheTreeShowedCanMatch) {
  std::vector<index::Entry> entries = {issue("a", ""), issue("d", "a", config::Category::Done), issue("k", "d")};
  EXPECT_TRUE(Issues(entries, false).Matching({{"k", true}}).Rows(nullptr, UnlimitedDepth).empty());
  EXPECT_EQ(texts(Issues(entries, true).Matching({{"k", true}}).Rows(nullptr, UnlimitedDepth)),
            (Strings{"a 0 - + ctx", "d 1 a + ctx", "k 2 d"}));
}

struct Node {
  std::string id, parent;
};

TEST(Rows, StartOnAParentCycleEnds) {
  // a, b and c are each other's ancestors, so none is a top entry and a walk from the top lists r
  // alone. A walk from a goes a, b, c and stops before listing a twice; c still has its "+"
  // because a is its child.
  std::vector<Node> nodes = {{"a", "c"}, {"b", "a"}, {"c", "b"}, {"r", ""}};
  auto tree = NewTree<Node>(nodes, [](const Node& n) { return n.id; }, [](const Node& n) { return n.parent; });
  EXPECT_EQ(texts(tree.Rows(nullptr, UnlimitedDepth)), Strings{"r 0 -"});
  EXPECT_EQ(texts(tree.Rows(&nodes[0], UnlimitedDepth)), (Strings{"a 0 c +", "b 1 a +", "c 2 b +"}));
  std::vector<Node> self = {{"s", "s"}};
  auto selfTree = NewTree<Node>(self, [](const Node& n) { return n.id; }, [](const Node& n) { return n.parent; });
  EXPECT_EQ(texts(selfTree.Rows(&self[0], UnlimitedDepth)), Strings{"s 0 s +"});
}

TEST(Tree, EmptyTreeHasNoRows) {
  Tree<Node> empty;
  EXPECT_TRUE(empty.Rows(nullptr, UnlimitedDepth).empty());
  EXPECT_TRUE(empty.Children("").empty());
  EXPECT_TRUE(empty.Matching({{"a", true}}).Rows(nullptr, 1).empty());
  EXPECT_TRUE(Issues({}, false).Rows(nullptr, UnlimitedDepth).empty());
}

TEST(NewTree, CompareSortsStablyAndShownFilters) {
  std::vector<Node> nodes = {{"b2", ""}, {"a", ""}, {"b1", ""}, {"h", ""}};
  // The comparison sees the first letter alone, so b2 and b1 are equal and must keep their given
  // order behind a. h is dropped from the shown entries but still counts among the 4 top entries
  // of Children.
  auto tree = NewTree<Node>(
      nodes, [](const Node& n) { return n.id; }, [](const Node& n) { return n.parent; },
      [](const Node& x, const Node& y) { return int(x.id[0]) - int(y.id[0]); },
      [](const Node& n) { return n.id != "h"; });
  EXPECT_EQ(texts(tree.Rows(nullptr, UnlimitedDepth)), (Strings{"a 0 -", "b2 0 -", "b1 0 -"}));
  EXPECT_EQ(tree.Children("").size(), 4u);
  EXPECT_EQ(tree.Shown("").size(), 3u);
}

}  // namespace
}  // namespace dornic::outline
