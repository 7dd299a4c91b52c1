/*
 * Drives the generic tree widget with small in-memory nodes and compares the rows it lays out, as
 * short strings made by layout, with the expected picture. A widget is built from an outline and a
 * set of expanded ids; keys, clicks and selectID then move the cursor or change that set, and the
 * rows are laid out anew. A selected hidden node is revealed for as long as the cursor stands on
 * it, which many cases turn on. The later tests cover scrolling, painting and carrying the state
 * of one widget into its successor after a reload.
 */
#include "ui/tree_widget.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tui/width.h"

namespace dornic::ui {
namespace {

// An empty parent makes a root. A hidden node is left out of the rows together with what hangs
// below it, unless a selection reveals it.
struct node {
  std::string id, parent;
  bool hidden = false;
};

// Siblings come out in the order they are given, not sorted by id: the tests below expect a, x, b.
outline::Tree<node> outlineOf(std::vector<node> nodes) {
  return outline::NewTree<node>(
      std::move(nodes), [](const node& n) { return n.id; }, [](const node& n) { return n.parent; }, {},
      [](const node& n) { return !n.hidden; });
}

// With no expanded set given, every node starts closed.
treeWidget<node> widgetOf(std::vector<node> nodes, idSet expanded = {}) {
  return newTreeWidget<node>(outlineOf(std::move(nodes)), [](const node& n) { return n.id; }, expanded);
}

// The set is shared and const, so a widget can hold the caller's set without being able to alter
// it; opening a node has to produce a new set.
idSet setOf(std::set<std::string> ids) { return std::make_shared<const std::set<std::string>>(std::move(ids)); }

tui::KeyMsg key(std::string_view name) {
  tui::KeyMsg k;
  if (name == "left") k.code = tui::KeyLeft;
  else if (name == "right") k.code = tui::KeyRight;
  else if (name == "up") k.code = tui::KeyUp;
  else if (name == "down") k.code = tui::KeyDown;
  else {
    k.text = std::string(name);
    // Other names are typed keys. The first char becomes the code, so name must be a single ASCII
    // character and not empty.
    k.code = char32_t(name[0]);
  }
  return k;
}

// Each row as connector, marker and id, the marker and id of a muted one in brackets.
std::vector<std::string> layout(const treeWidget<node>& w) {
  std::vector<std::string> out;
  for (const auto& r : w.rows) {
    // Whether a row is open decides first; HasChildren only tells a closed row from a leaf.
    std::string marker(r.isExpanded ? markerOpen : r.Row.HasChildren ? markerClosed : markerLeaf);
    std::string text = marker + r.Row.ID;
    out.push_back(r.connector + (r.isMuted ? "[" + text + "]" : text));
  }
  return out;
}

std::string selectedID(const treeWidget<node>& w) {
  // No rows means a null selection, which becomes a text of its own so that a comparison fails
  // readably instead of crashing.
  auto* sel = w.selection();
  return sel ? sel->Row.ID : std::string("(none)");
}

using lines = std::vector<std::string>;

TEST(TreeWidget, EmptyOutlineSwallowsMovesAndPaintsNothing) {
  auto w = widgetOf({});
  theme th;
  for (auto k : {"h", "l", "left", "right"}) EXPECT_EQ(w.key(key(k)), listSwallowed) << k;
  EXPECT_TRUE(w.rows.empty());
  EXPECT_EQ(w.cursor.selected, 0);
  EXPECT_TRUE(w.paint(10, th, [](const outline::Row<node>&) { return std::vector<span>{}; }).empty());
  EXPECT_FALSE(w.selectID("a"));

  treeWidget<node> unread;  // before the tab's first read
  EXPECT_EQ(unread.key(key("l")), listSwallowed);
  EXPECT_FALSE(unread.selectID("a"));
  EXPECT_FALSE(unread.click(0, 0));
  unread.expandAll();
  EXPECT_TRUE(unread.rows.empty());
}

TEST(TreeWidget, MarkersAndConnectors) {
  auto w = widgetOf({{"a", ""}, {"b", ""}, {"b1", "b"}});
  EXPECT_EQ(layout(w), (lines{"· a", "▶ b"}));
  w.cursor.selected = 1;
  w.expand();
  EXPECT_EQ(layout(w), (lines{"· a", "▼ b", "┕ · b1"}));
  EXPECT_EQ(selectedID(w), "b");  // the cursor does not move into the children

  // c1 has a later sibling, so the line under it starts with "│ " to lead on to c2. c2 is the last
  // child, so the same two cells below it are blank.
  auto deep = widgetOf({{"p", ""}, {"c1", "p"}, {"g", "c1"}, {"c2", "p"}, {"h", "c2"}}, setOf({"p", "c1", "c2"}));
  EXPECT_EQ(layout(deep), (lines{"▼ p", "┝ ▼ c1", "│ ┕ · g", "┕ ▼ c2", "  ┕ · h"}));
}

TEST(TreeWidget, LeftClosesThenLeavesToTheParent) {
  // Three steps from c: the first press closes c, the second moves to p and leaves it open, and
  // the third closes p.
  auto w = widgetOf({{"p", ""}, {"c", "p"}, {"g", "c"}}, setOf({"p", "c"}));
  ASSERT_TRUE(w.selectID("c"));
  EXPECT_EQ(w.key(key("h")), listSwallowed);
  EXPECT_EQ(layout(w), (lines{"▼ p", "┕ ▶ c"}));
  EXPECT_EQ(selectedID(w), "c");
  w.key(key("left"));
  EXPECT_EQ(selectedID(w), "p");
  w.key(key("h"));  // closes the root
  EXPECT_EQ(layout(w), (lines{"▶ p"}));
  w.key(key("h"));  // a closed root: nothing
  EXPECT_EQ(layout(w), (lines{"▶ p"}));
  EXPECT_EQ(selectedID(w), "p");
}

TEST(TreeWidget, RightOpensOnlyAClosedOrdinaryRowWithChildren) {
  // hidden "x" under "a" is revealed, so it is muted; "c" is a leaf; "a" is open.
  auto w = widgetOf({{"a", ""}, {"x", "a", true}, {"y", "x"}, {"b", "a"}, {"c", ""}}, setOf({"a"}));
  ASSERT_TRUE(w.selectID("x"));
  ASSERT_EQ(layout(w), (lines{"▼ a", "┝ [· x]", "┕ · b", "· c"}));
  auto before = w.expandedSet();
  for (auto id : {"x", "c", "a"}) {
    ASSERT_TRUE(w.selectID(id));
    // Taken again after every selection, because leaving x already removes its row and would
    // otherwise look like an effect of the key.
    auto rowsBefore = layout(w);
    EXPECT_EQ(w.key(key("l")), listSwallowed);
    EXPECT_EQ(layout(w), rowsBefore) << id;
  }
  EXPECT_EQ(*w.expandedSet(), *before);
}

TEST(TreeWidget, ClicksOnAndBesideTheMarker) {
  // "b" at depth 1 has its marker on columns 2 and 3.
  auto w = widgetOf({{"a", ""}, {"b", "a"}, {"b1", "b"}, {"c", "a"}}, setOf({"a"}));
  ASSERT_EQ(layout(w), (lines{"▼ a", "┝ ▶ b", "┕ · c"}));
  EXPECT_TRUE(w.click(1, 1));  // left of the marker: only selects
  EXPECT_EQ(selectedID(w), "b");
  EXPECT_EQ(layout(w)[1], "┝ ▶ b");
  // The connector "┝ " fills columns 0 and 1, the marker stands on 2 and its blank on 3. Both
  // marker columns toggle the row, while columns 1 and 4 only move the selection.
  EXPECT_TRUE(w.click(1, 2));
  EXPECT_EQ(layout(w), (lines{"▼ a", "┝ ▼ b", "│ ┕ · b1", "┕ · c"}));
  EXPECT_TRUE(w.click(1, 3));
  EXPECT_EQ(layout(w), (lines{"▼ a", "┝ ▶ b", "┕ · c"}));
  EXPECT_TRUE(w.click(2, 2));  // a leaf's marker only selects
  EXPECT_EQ(selectedID(w), "c");
  EXPECT_EQ(layout(w).size(), 3u);
  EXPECT_TRUE(w.click(1, 4));  // right of the marker
  EXPECT_EQ(layout(w)[1], "┝ ▶ b");

  auto rowsBefore = layout(w);
  int selectedBefore = w.cursor.selected;
  // A click below the last row or above the first is reported as not handled and leaves both rows
  // and cursor alone.
  EXPECT_FALSE(w.click(3, 0));
  EXPECT_FALSE(w.click(-1, 0));
  EXPECT_EQ(layout(w), rowsBefore);
  EXPECT_EQ(w.cursor.selected, selectedBefore);
}

TEST(TreeWidget, ClickOnAMarkerOpenOnlyByTheRevealKeepsItOpenFirst) {
  auto w = widgetOf({{"p", ""}, {"x", "p", true}, {"q", "p"}});
  ASSERT_TRUE(w.selectID("x"));
  // selectID put p into the expanded set and collapse takes it out again. From here p is open for
  // one reason only, the revealed x.
  w.collapse("p");  // still open: the revealed x hangs below it
  ASSERT_EQ(layout(w), (lines{"▼ p", "┝ [· x]", "┕ · q"}));
  // The click moves the cursor from x to p, so x disappears and p would fall closed with it.
  // Adding p to the expanded set keeps the visible q in place; closing p takes a second click.
  EXPECT_TRUE(w.click(0, 0));  // the reveal ends and p enters the expanded set
  EXPECT_EQ(layout(w), (lines{"▼ p", "┕ · q"}));
  EXPECT_TRUE(w.click(0, 1));
  EXPECT_EQ(layout(w), (lines{"▶ p"}));
}

TEST(TreeWidget, SelectingAHiddenEntryRevealsItMutedUntilTheCursorLeaves) {
  auto w = widgetOf({{"p", ""}, {"a", "p"}, {"x", "p", true}, {"b", "p"}});
  EXPECT_FALSE(w.selectID("nope"));
  EXPECT_EQ(layout(w), (lines{"▶ p"}));
  ASSERT_TRUE(w.selectID("x"));
  EXPECT_EQ(layout(w), (lines{"▼ p", "┝ · a", "┝ [· x]", "┕ · b"}));
  EXPECT_EQ(selectedID(w), "x");
  EXPECT_TRUE(w.expandedSet()->contains("p"));
  // b moves from row 3 to row 2 when the row of x goes away. The selection has to follow the id
  // here; keeping the index 3 would point past the last row.
  EXPECT_EQ(w.key(key("down")), listSwallowed);
  EXPECT_EQ(layout(w), (lines{"▼ p", "┝ · a", "┕ · b"}));
  EXPECT_EQ(selectedID(w), "b");
}

TEST(TreeWidget, RevealedEntryKeepsItsOwnChildrenClosed) {
  // x is not hidden itself, but its parent r is, so both are muted. y gets no row: the reveal
  // opens the way down to the selected node and stops there.
  auto w = widgetOf({{"r", "", true}, {"x", "r"}, {"y", "x"}});
  ASSERT_TRUE(w.selectID("x"));
  EXPECT_EQ(layout(w), (lines{"[▼ r]", "┕ [· x]"}));
}

TEST(TreeWidget, TopFollowsTheCursorOnlyToKeepItVisible) {
  std::vector<node> nodes;
  for (int i = 0; i < 30; ++i) nodes.push_back({fmt::format("n{:02}", i), ""});
  auto w = widgetOf(nodes);
  theme th;
  auto text = [](const outline::Row<node>& r) { return std::vector<span>{{r.ID, {}}}; };
  std::vector<int> tops;
  // Each round paints with the cursor on row i, in a window of 10 rows. Rows 0 to 9 fit with top
  // 0; row 10 needs top 1 and row 11 needs top 2.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(w.paint(10, th, text).size(), 10u);
    tops.push_back(w.top);
    w.key(key("j"));
  }
  EXPECT_EQ(tops, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
  // The cursor stands on row 12, top on 2; going up leaves top until the cursor passes it.
  tops.clear();
  // The first ten presses take the cursor from 12 to 2, still inside the window that starts at 2.
  // The eleventh puts it on row 1, and top follows by one.
  for (int i = 0; i < 11; ++i) {
    w.key(key("k"));
    w.paint(10, th, text);
    tops.push_back(w.top);
  }
  EXPECT_EQ(tops, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}));
}

TEST(TreeWidget, PaintPutsConnectorOutsideTheMarkAndMutesHiddenRows) {
  auto w = widgetOf({{"p", ""}, {"x", "p", true}});
  theme th;
  th.border = tui::Style{}.Faint();
  th.selectedRow = tui::Style{}.Reverse();
  th.mutedRow = tui::Style{}.Foreground(tui::Color::Index(8));
  th.mutedSelectedRow = tui::Style{}.Foreground(tui::Color::Index(8)).Reverse();
  // The text is bold by itself, so the expected lines show when a row style replaces the span's
  // own style: on the selected row the bold is gone, on the plain row it stays.
  auto text = [](const outline::Row<node>& r) { return std::vector<span>{{r.ID, tui::Style{}.Bold()}}; };
  // The hidden x does not count as a child here, so p carries the leaf marker.
  EXPECT_EQ(w.paint(5, th, text), (lines{th.selectedRow.Render("· p")}));
  ASSERT_TRUE(w.selectID("x"));
  EXPECT_EQ(w.paint(5, th, text),
            (lines{"▼ " + tui::Style{}.Bold().Render("p"), th.border.Render("┕ ") + th.mutedSelectedRow.Render("· x")}));
  EXPECT_TRUE(w.paint(0, th, text).empty());
}

// Reloads: the old widget's selection and open nodes carried into one built from the new outline.
struct reloadCase {
  std::string name;
  std::vector<node> before, after;
  // The id selected before the reload; want is the id that must be selected after it.
  std::string selected;
  std::string want;
};

TEST(TreeWidget, CarryIntoMovesAVanishedSelectionToItsNeighbour) {
  std::vector<node> family = {{"p", ""}, {"a", "p"}, {"b", "p"}, {"c", "p"}, {"q", ""}};
  // The cases walk through the fallbacks in order: the same id, its parent, the next root, an
  // earlier root, the first row. A node that was visible and is hidden after the reload counts as
  // vanished. That is why b with its hidden parent p ends on q, and why the lost r3 skips the
  // hidden r2 and ends on r1.
  std::vector<reloadCase> cases = {
      {"still there", family, family, "b", "b"},
      {"parent", family, {{"p", ""}, {"a", "p"}, {"c", "p"}, {"q", ""}}, "b", "p"},
      {"closed, parent hidden by the outline", family,
       {{"p", "", true}, {"a", "p"}, {"b", "p", true}, {"c", "p"}, {"q", ""}}, "b", "q"},
      {"next root", {{"r1", ""}, {"r2", ""}, {"r3", ""}}, {{"r1", ""}, {"r3", ""}}, "r2", "r3"},
      {"earlier root", {{"r1", ""}, {"r2", ""}, {"r3", ""}}, {{"r1", ""}, {"r2", "", true}}, "r3", "r1"},
      {"nothing near: first row", {{"r1", ""}, {"r2", ""}}, {{"z", ""}}, "r2", "z"},
  };
  for (const auto& c : cases) {
    auto old = widgetOf(c.before);
    ASSERT_TRUE(old.selectID(c.selected)) << c.name;
    // The open nodes travel in the set given to the new widget, and carryInto then settles the
    // selection.
    auto next = carryInto(old, widgetOf(c.after, old.expandedSet()));
    EXPECT_EQ(selectedID(next), c.want) << c.name;
  }
}

TEST(TreeWidget, CarryIntoKeepsOpenNodesAndTheRevealOfTheSelection) {
  auto old = widgetOf({{"p", ""}, {"x", "p"}, {"y", "x"}, {"gone", ""}, {"g1", "gone"}}, setOf({"p", "x", "gone"}));
  old.top = 3;
  ASSERT_TRUE(old.selectID("y"));
  // x moved under another root; gone is gone.
  auto next = carryInto(old, widgetOf({{"p", ""}, {"n", ""}, {"x", "n"}, {"y", "x"}}, old.expandedSet()));
  // gone has left the set with its node, and n has joined it because y now hangs below it. p stays
  // in the set although it has no children any more and is drawn as a leaf.
  EXPECT_EQ(*next.expandedSet(), (std::set<std::string>{"n", "p", "x"}));
  EXPECT_EQ(layout(next), (lines{"· p", "▼ n", "┕ ▼ x", "  ┕ · y"}));
  EXPECT_EQ(selectedID(next), "y");
  EXPECT_EQ(next.top, 3);  // corrected by the next paint
  theme th;
  // Top is 3 and the cursor is on row 1, so the paint lowers top to 1. It goes no further up, even
  // though all four rows would fit in the window.
  next.cursor.selected = 1;
  next.paint(10, th, [](const outline::Row<node>&) { return std::vector<span>{}; });
  EXPECT_EQ(next.top, 1);

  // x was already revealed in the old widget, so the reload keeps it selected and muted. This is
  // the opposite of a node that only becomes hidden with the reload, which loses the selection.
  auto hidden = widgetOf({{"p", ""}, {"x", "p", true}});
  ASSERT_TRUE(hidden.selectID("x"));
  auto again = carryInto(hidden, widgetOf({{"p", ""}, {"x", "p", true}}, hidden.expandedSet()));
  EXPECT_EQ(layout(again), (lines{"▼ p", "┕ [· x]"}));
  EXPECT_EQ(selectedID(again), "x");
}

TEST(TreeWidget, ExpandedSetIsNeverChangedInPlace) {
  auto given = setOf({"p"});
  auto w = widgetOf({{"p", ""}, {"c", "p"}, {"q", ""}, {"d", "q"}}, given);
  // Held across the changes below: a widget that edited its set in place would alter this one and
  // the caller's as well.
  auto kept = w.expandedSet();
  ASSERT_TRUE(w.selectID("q"));
  w.expand();
  w.expandAll();
  w.collapse("p");
  EXPECT_EQ(*given, (std::set<std::string>{"p"}));
  EXPECT_EQ(*kept, (std::set<std::string>{"p"}));
  // expandAll adds leaves too, which is why c and d are in the set; p is missing because it was
  // collapsed last.
  EXPECT_EQ(*w.expandedSet(), (std::set<std::string>{"c", "d", "q"}));
}

}  // namespace
}  // namespace dornic::ui
