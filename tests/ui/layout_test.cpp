/*
 * Checks the screen arithmetic and the small painters built on it. Most tests fill a
 * screenGeometry through at() and read sizes, hit points or rules from it, all in cells counted
 * from 0 at the top left. Toggling and resizing change that geometry and return whether anything
 * changed, so later checks in those tests build on earlier calls. The other tests pass text
 * straight to the row, scrollbar, path and tab functions.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>

#include "tui/width.h"

namespace dornic::ui {
namespace {

// Appends the whole string each time, because the rule character takes several bytes in UTF-8 and
// cannot be repeated as one char.
std::string repeatRule(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "─";
  return out;
}

// A ratio of 0 and an empty choice stand for nothing chosen, so the geometry falls back to its
// defaults.
screenGeometry at(int w, int h, std::string choice = "", double sidebar = 0, double stacked = 0) {
  screenGeometry g;
  g.width = w;
  g.height = h;
  g.layoutChoice = std::move(choice);
  g.sidebarRatio = sidebar;
  g.stackedRatio = stacked;
  return g;
}

TEST(Layout, SideBySideAt120x30) {
  // The columns add up from the left: 40 for the sidebar with two of them kept from its text, a
  // blank, the divider in 41, a blank, then the detail from 43. Its width is 120 - 43 - 2 = 75.
  auto g = at(120, 30);
  EXPECT_TRUE(g.isSplit());
  EXPECT_EQ(g.bodyHeight(), 26);
  EXPECT_EQ(g.sidebarWidth(), 40);
  EXPECT_EQ(g.sidebarPaneWidth(), 38);
  EXPECT_EQ(g.dividerColumn(), 41);
  EXPECT_EQ(g.detailLeft(), 43);
  EXPECT_EQ(g.detailWidth(), 75);
}

TEST(Layout, SidebarWidths) {
  struct Case {
    int width;
    double ratio;
    int want;
  };
  // Without a ratio the sidebar gets a third of the width, at most 48: 300 gives 48, not 100. A
  // ratio may pass 48 but has to leave 43 columns, so 0.9 of 100 ends at 57, and 0.1 of 120 is
  // raised from 12 to 20.
  constexpr Case cases[] = {{300, 0, 48}, {100, 0.9, 57}, {90, 0, 30}, {120, 0.1, 20}, {120, 0.2, 24}, {125, 0.5, 63} /* 62.5 rounds up */,
                            {200, 0.3125, 63}};
  for (auto [w, r, want] : cases) EXPECT_EQ(at(w, 30, "", r).sidebarWidth(), want) << w << " " << r;
}

TEST(Layout, WhichLayout) {
  struct Case {
    int w, h;
    std::string_view choice;
    std::string_view want;
  };
  // The choice counts only from 90 columns and 25 rows up. Below 25 rows the width alone decides
  // between split and single; below 90 columns the height alone decides between stacked and
  // single.
  constexpr Case cases[] = {
      {89, 24, "", "single"},        {89, 25, "split", "stacked"}, {90, 24, "stacked", "split"},
      {90, 25, "stacked", "stacked"}, {90, 25, "split", "split"},   {200, 60, "", "split"},
      {60, 24, "stacked", "single"},
  };
  for (const auto& c : cases) {
    auto g = at(c.w, c.h, std::string(c.choice));
    std::string got = g.isSinglePane() ? "single" : g.isStacked() ? "stacked" : g.isSplit() ? "split" : "?";
    EXPECT_EQ(got, c.want) << c.w << "x" << c.h << " " << c.choice;
  }
}

TEST(Layout, StackedRows) {
  auto g = at(89, 40);
  EXPECT_EQ(g.stackedSidebarRows(), 12);
  EXPECT_EQ(g.stackedDividerRow(), 14);
  EXPECT_EQ(g.detailPaneRows(), 23);
  EXPECT_EQ(g.detailLeft(), 0);
  // 0.8 of 36 body rows would be 28, but the divider needs one row and the detail keeps 12, which
  // leaves 23.
  auto r = at(89, 40, "", 0, 0.8);
  EXPECT_EQ(r.stackedSidebarRows(), 23);
  EXPECT_EQ(r.detailPaneRows(), 12);
  EXPECT_EQ(at(89, 25).stackedSidebarRows(), 8);  // a third of 21 is 7: the least is 8
}

TEST(Layout, ToggleNeedsRoomToChoose) {
  auto small = at(90, 24, "stacked");
  EXPECT_FALSE(small.toggleLayout());
  EXPECT_EQ(small.layoutChoice, "stacked");
  auto g = at(120, 30);
  ASSERT_TRUE(g.toggleLayout());
  EXPECT_EQ(g.layoutChoice, "stacked");
  EXPECT_TRUE(g.isStacked());
  ASSERT_TRUE(g.toggleLayout());
  EXPECT_EQ(g.layoutChoice, "split");
}

TEST(Layout, ResizeStopsAtTheLimits) {
  auto g = at(120, 30);
  ASSERT_TRUE(g.resizeSidebar(sidebarStep));
  EXPECT_EQ(g.sidebarWidth(), 44);
  EXPECT_GT(g.sidebarRatio, 0);
  EXPECT_LT(g.sidebarRatio, 1);
  // More steps than the way needs, so the loop ends at the limit whatever the exact count; only
  // then must a further step report no change.
  for (int i = 0; i < 20; ++i) g.resizeSidebar(sidebarStep);
  EXPECT_EQ(g.sidebarWidth(), 120 - 43);
  EXPECT_FALSE(g.resizeSidebar(sidebarStep));
  for (int i = 0; i < 30; ++i) g.resizeSidebar(-sidebarStep);
  EXPECT_EQ(g.sidebarWidth(), sidebarDragMinWidth);
  EXPECT_FALSE(g.resizeSidebar(-1));
  EXPECT_FALSE(g.resizeStacked(2));  // not stacked

  auto s = at(89, 40);
  ASSERT_TRUE(s.resizeStacked(stackedStep));
  EXPECT_EQ(s.stackedSidebarRows(), 14);
  for (int i = 0; i < 20; ++i) s.resizeStacked(stackedStep);
  EXPECT_EQ(s.stackedSidebarRows(), 23);
  EXPECT_FALSE(s.resizeStacked(stackedStep));
}

TEST(Layout, PointAt) {
  auto g = at(120, 30);
  struct Case {
    int x, y;
    panePoint want;
  };
  // Body rows start at screen row 2, so y 10 is pane row 8. The rules, the columns from 40 to 42
  // and points off the screen belong to no pane and give an empty panePoint.
  const Case cases[] = {
      {5, 0, {paneTabBar, 5, 0}},   {5, 1, {}},  {5, 2, {paneSidebar, 5, 0}}, {39, 10, {paneSidebar, 39, 8}},
      {40, 10, {}},                 {42, 10, {}}, {43, 10, {paneDetail, 0, 8}}, {5, 28, {}},
      {120, 5, {}},                 {-1, 5, {}},
  };
  for (auto c : cases) EXPECT_EQ(g.pointAt(c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_TRUE(g.isOnDivider(41, 5));
  // Row 1 is the upper rule: its joint is drawn in the divider's column but cannot be dragged.
  EXPECT_FALSE(g.isOnDivider(41, 1));
  g.isHelpOpen = true;
  EXPECT_EQ(g.pointAt(5, 5), panePoint{});
  EXPECT_FALSE(g.isOnDivider(41, 5));

  auto s = at(89, 40);
  EXPECT_EQ(s.pointAt(3, 13), (panePoint{paneSidebar, 3, 11}));
  EXPECT_EQ(s.pointAt(3, 14), panePoint{});
  EXPECT_EQ(s.pointAt(3, 15), (panePoint{paneDetail, 3, 0}));
  EXPECT_TRUE(s.isOnDivider(0, 14));

  auto single = at(60, 24);
  EXPECT_EQ(single.pointAt(3, 4), (panePoint{paneSidebar, 3, 2}));
  single.isDetailOpen = true;
  EXPECT_EQ(single.pointAt(3, 4), (panePoint{paneDetail, 3, 2}));
}

// Strips the styling and turns the bar characters into # and |, so that an expected scrollbar
// reads as one ASCII letter per row.
std::string plain(const std::vector<std::string>& cells) {
  std::string out;
  for (const auto& c : cells) out += tui::Strip(c) == "┃" ? "#" : tui::Strip(c) == "│" ? "|" : tui::Strip(c);
  return out;
}

TEST(ScrollbarCells, ThumbSizeAndPosition) {
  struct Case {
    int offset, total, rows;
    std::string_view want;
  };
  // Text that fits leaves blank cells. Otherwise the thumb is rows * rows / total, cut down: 10 *
  // 10 / 15 gives 6, and offset 5, the last one possible, puts it at the bottom after 4 cells. An
  // offset past the end counts as the last.
  constexpr Case cases[] = {
      {0, 10, 10, "          "}, {0, 3, 10, "          "},  {0, 100, 10, "#|||||||||"},
      {90, 100, 10, "|||||||||#"}, {5, 15, 10, "||||######"}, {500, 100, 10, "|||||||||#"},
      {0, 5, 0, ""},
  };
  for (auto c : cases) EXPECT_EQ(plain(scrollbarCells({}, c.offset, c.total, c.rows)), c.want) << c.offset << " " << c.total;
}

TEST(SquareRow, PadsAndCutsToTheWidth) {
  markdown::Measure m;
  EXPECT_EQ(squareRow(m, "abc", 5), "abc  ");
  EXPECT_EQ(squareRow(m, "abcdef", 4), "abc…");
  // Each of these characters is two cells wide: two of them and the one-cell ellipsis fill the 5
  // exactly.
  EXPECT_EQ(squareRow(m, "日本語", 5), "日本…");
  EXPECT_EQ(squareRow(m, "x", -3), "");
  auto rows = scrolledPaneRows(m, {}, {"one", "two"}, 0, 3, 4);
  ASSERT_EQ(rows.size(), 3u);
  // Four cells of text plus a blank and the scrollbar cell; the third row has no line behind it
  // but is padded all the same.
  for (const auto& r : rows) EXPECT_EQ(tui::Width(r, tui::Method::WideChar), 6) << r;
  EXPECT_EQ(rows[0], "one   ");
}

TEST(DisplayPath, HomeAbbreviated) {
  EXPECT_EQ(displayPath("/home/u", "/home/u"), "~");
  EXPECT_EQ(displayPath("/home/u/src/r", "/home/u"), "~/src/r");
  EXPECT_EQ(displayPath("/srv/r", "/home/u"), "/srv/r");
  // Shares its first letters with the home directory but is no path below it, so the match has to
  // end at a slash.
  EXPECT_EQ(displayPath("/home/user2", "/home/u"), "/home/user2");
  EXPECT_EQ(displayPath("/home/u/r", ""), "/home/u/r");
}

TEST(TabAt, LabelsAndSeparators) {
  std::array<std::string, tabCount> labels;
  labels[TabIssues] = " Issues [7] ";
  labels[TabReady] = " Ready [2] ";
  labels[TabKnowledge] = " Knowledge ";
  labels[TabClosed] = " Closed ";
  EXPECT_EQ(tabAt(labels, 0), TabIssues);
  // The first label covers cells 0 to 11 and the separator the next three, so the second tab
  // starts at 15.
  EXPECT_EQ(tabAt(labels, 11), TabIssues);
  EXPECT_EQ(tabAt(labels, 12), std::nullopt);
  EXPECT_EQ(tabAt(labels, 14), std::nullopt);
  EXPECT_EQ(tabAt(labels, 15), TabReady);
  EXPECT_EQ(tabAt(labels, 500), std::nullopt);
}

}  // namespace
}  // namespace dornic::ui

namespace dornic::ui {
namespace {

TEST(Rule, JointOnTheDividerColumn) {
  auto g = at(120, 30);
  EXPECT_EQ(rule(g, "┬", {}, {}, false), std::string(repeatRule(41)) + "┬" + repeatRule(78));
  EXPECT_EQ(rule(g, "┴", {}, {}, false), std::string(repeatRule(41)) + "┴" + repeatRule(78));
  g.isHelpOpen = true;
  EXPECT_EQ(rule(g, "┬", {}, {}, false), repeatRule(120));
  EXPECT_EQ(rule(at(89, 40), "┬", {}, {}, false), repeatRule(89));
}

TEST(TabBar, CountsAndTheRightHandLabel) {
  std::array<tabPart, tabCount> parts;
  for (int t = 0; t < tabCount; ++t) parts[size_t(t)].label = std::string(tabLabels[size_t(t)]);
  parts[TabReady].count = tabCountText(std::pair{0, 12}, false);
  parts[TabIssues].count = tabCountText(std::pair{3, 12}, true);
  EXPECT_EQ(parts[TabReady].count, " [12]");
  EXPECT_EQ(parts[TabIssues].count, " [3/12]");
  EXPECT_EQ(tabCountText(std::nullopt, true), "");
  const std::string tabs = " Issues [3/12]  │  Ready [12]  │  Knowledge  │  Closed ";
  int w = tui::Width(tabs, tui::Method::Grapheme);
  // Without a version the whole right-hand label is left out, the path with it.
  EXPECT_EQ(tui::Strip(tabBar(parts, TabReady, "", "~/r", 120, {})), tabs);
  EXPECT_EQ(tui::Strip(tabBar(parts, TabReady, "1.2", "~/r", 120, {})),
            tabs + std::string(size_t(120 - w - 19), ' ') + "~/r · v1.2 · dornic");
  // Too narrow for the path: the version label alone, then nothing.
  EXPECT_EQ(tui::Strip(tabBar(parts, TabReady, "1.2", "~/r", w + 15, {})), tabs + "  v1.2 · dornic");
  // The label of 13 cells needs two blanks before it, 15 in all; with 14 it goes.
  EXPECT_EQ(tui::Strip(tabBar(parts, TabReady, "1.2", "~/r", w + 14, {})), tabs);
}

}  // namespace
}  // namespace dornic::ui
