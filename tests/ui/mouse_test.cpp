/*
 * Checks the mouse rules on plain values, without a model or a terminal. The drag tests build a
 * screenGeometry, take a dividerDrag from startDrag at the press and feed pointer positions to
 * dragDivider, which changes the geometry's ratio in place; the sizes read afterwards follow from
 * that ratio. Steps within a test share one geometry, so their order matters.
 */
#include "ui/mouse.h"

#include <gtest/gtest.h>

namespace dornic::ui {
namespace {

using namespace std::chrono_literals;

// A ratio of 0 selects the default share, here 40 of the 120 columns.
screenGeometry split(double ratio = 0) {
  screenGeometry g;
  g.width = 120;
  g.height = 40;
  g.sidebarRatio = ratio;
  return g;
}

screenGeometry stacked(double ratio = 0) {
  screenGeometry g = split();
  g.layoutChoice = "stacked";
  g.stackedRatio = ratio;
  return g;
}

TEST(DividerDrag, SplitDividerFollowsThePointerWithinItsLimits) {
  screenGeometry g = split();
  ASSERT_EQ(g.sidebarWidth(), 40);
  ASSERT_TRUE(g.isOnDivider(g.dividerColumn(), 10));
  dividerDrag d = startDrag(g, g.dividerColumn(), 10);
  EXPECT_EQ(d, (dividerDrag{true, false, 0, 40, g.stackedSidebarRows(), 0}));
  struct Step {
    int x;
    bool moved;
    int columns;
  };
  // The sidebar gets x - 1 columns, so 60 gives 59. The second 60 changes nothing and returns
  // false; 500 and 0 stop at the limits 77 and 20.
  const Step steps[] = {{60, true, 59}, {60, false, 59}, {500, true, 77}, {0, true, 20}, {41, true, 40}};
  for (auto s : steps) {
    EXPECT_EQ(dragDivider(g, d, s.x, 10), s.moved) << s.x;
    EXPECT_EQ(g.sidebarWidth(), s.columns) << s.x;
  }
  EXPECT_EQ(g.sidebarRatio, 0);  // back at the start: the default, not 40/120
}

TEST(DividerDrag, BackAtTheStartRestoresTheStartRatioExactly) {
  const double start = 0.3;  // 36 columns
  screenGeometry g = split(start);
  dividerDrag d = startDrag(g, g.dividerColumn() + 0, 5);
  ASSERT_TRUE(dragDivider(g, d, 70, 5));
  EXPECT_DOUBLE_EQ(g.sidebarRatio, 69.0 / 120);
  // 37 is the column of the press (36 columns plus one), so the drag puts back the ratio it
  // started with.
  ASSERT_TRUE(dragDivider(g, d, 37, 5));
  EXPECT_EQ(g.sidebarRatio, start);
}

TEST(DividerDrag, StackedDividerFollowsThePointerRows) {
  screenGeometry g = stacked();
  ASSERT_TRUE(g.isStacked());
  int row = g.stackedDividerRow();
  dividerDrag d = startDrag(g, 5, row);
  EXPECT_TRUE(d.isStacked);
  EXPECT_EQ(d.startRows, 12);
  struct Step {
    int y;
    bool moved;
    int rows;
  };
  // The sidebar gets y - 2 rows, so 20 gives 18, held between 8 and 23.
  const Step steps[] = {{20, true, 18}, {100, true, 23}, {0, true, 8}, {row, true, 12}};
  for (auto s : steps) {
    EXPECT_EQ(dragDivider(g, d, 5, s.y), s.moved) << s.y;
    EXPECT_EQ(g.stackedSidebarRows(), s.rows) << s.y;
  }
  EXPECT_EQ(g.stackedRatio, 0);
  EXPECT_EQ(g.sidebarRatio, 0);
}

TEST(DividerDrag, NothingMovesWhenTheLayoutLostTheDivider) {
  screenGeometry g = split();
  dividerDrag d = startDrag(g, g.dividerColumn(), 10);
  g.width = 80;  // single pane
  EXPECT_FALSE(dragDivider(g, d, 60, 10));
  EXPECT_EQ(g.sidebarRatio, 0);
  screenGeometry s = split();
  s.layoutChoice = "stacked";
  EXPECT_FALSE(dragDivider(s, d, 60, 10));
  EXPECT_FALSE(dragDivider(s, dividerDrag{}, 60, 10));
}

TEST(DoublePress, WithinHalfASecond) {
  // Far from the epoch, so that the default time_point in the last case is not within half a
  // second of it.
  const auto t0 = std::chrono::system_clock::time_point{} + 1000h;
  struct Case {
    std::chrono::system_clock::time_point last;
    std::chrono::milliseconds after;
    bool want;
  };
  const Case cases[] = {{t0, 400ms, true}, {t0, 500ms, true}, {t0, 600ms, false}, {{}, 0ms, false}};
  for (const auto& c : cases) EXPECT_EQ(isDoublePress(c.last, t0 + c.after), c.want) << c.after.count();
}

TEST(LayoutButton, CoversTheLastCellsOfTheLastRow) {
  screenGeometry g = split();
  g.width = 100;
  g.height = 30;
  struct Case {
    std::string button;
    int x, y;
    bool want;
  };
  // Three cells at width 100 are columns 97 to 99. The width is in display cells, not bytes ("───"
  // takes nine bytes in UTF-8), and an empty button covers nothing.
  const Case cases[] = {{"───", 97, 29, true}, {"───", 99, 29, true}, {"───", 96, 29, false},
                        {"───", 98, 28, false}, {" │ ", 97, 29, true}, {"", 99, 29, false}};
  for (const auto& c : cases) EXPECT_EQ(isOnLayoutButton(g, c.button, c.x, c.y), c.want) << c.button << c.x << c.y;
}

TEST(FollowLink, ANoteOnlyFromKnowledgeWhenTheIdNamesBoth) {
  for (Tab t : {TabReady, TabIssues, TabKnowledge, TabClosed}) {
    EXPECT_FALSE(followsToNote(true, false, t)) << t;
    EXPECT_FALSE(followsToNote(false, false, t)) << t;
    EXPECT_TRUE(followsToNote(false, true, t)) << t;
    EXPECT_EQ(followsToNote(true, true, t), t == TabKnowledge) << t;
  }
}

}  // namespace
}  // namespace dornic::ui
