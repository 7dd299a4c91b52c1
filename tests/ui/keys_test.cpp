/*
 * Checks the key helpers without a model: the help text, the tab keys, the scroll steps, the list
 * cursor and the one-line input. The first three are asked with plain arguments, while the cursor
 * and the input keep state from call to call, so the order of the checks in their tests matters.
 */
#include "ui/keys.h"

#include <gtest/gtest.h>

#include "tui/width.h"

namespace dornic::ui {
namespace {

// The text must not be empty, as its first byte becomes the code; that is the whole character only
// for ASCII.
tui::KeyMsg typed(std::string_view text) {
  tui::KeyMsg k;
  k.text = std::string(text);
  k.code = char32_t(text[0]);
  return k;
}

tui::KeyMsg special(char32_t code) {
  tui::KeyMsg k;
  k.code = code;
  return k;
}

TEST(HelpLines, TwentyLinesWithTheirBlankLines) {
  EXPECT_EQ(helpLines.size(), 20u);
  EXPECT_EQ(helpLines[0], "  Keys");
  EXPECT_EQ(helpLines[1], "");
  EXPECT_EQ(helpLines[15], "");
  EXPECT_EQ(helpLines[19], "  ? or Esc closes this help.");
  for (size_t i = 0; i < helpLines.size(); ++i)
    if (!helpLines[i].empty()) {
      EXPECT_TRUE(helpLines[i].starts_with("  ")) << i;
    }
}

TEST(TabKeys, ScreenOrder) {
  EXPECT_EQ(tabForKey("1"), TabIssues);
  EXPECT_EQ(tabForKey("2"), TabReady);
  EXPECT_EQ(tabForKey("3"), TabKnowledge);
  EXPECT_EQ(tabForKey("4"), TabClosed);
  EXPECT_EQ(tabForKey("5"), std::nullopt);
  EXPECT_EQ(tabForKey("0"), std::nullopt);
  EXPECT_EQ(tabForKey("12"), std::nullopt);
  EXPECT_EQ(nextTab(TabClosed), TabIssues);
  EXPECT_EQ(nextTab(TabIssues), TabReady);
  EXPECT_EQ(nextTab(TabReady), TabKnowledge);
  for (auto k : {"a", "c", "s", "L"}) EXPECT_TRUE(isClosedInertKey(k)) << k;
  for (auto k : {"R", "e", "A", "l"}) EXPECT_FALSE(isClosedInertKey(k)) << k;
}

TEST(ScrollDetail, StaysWithinTheLines) {
  struct Case {
    int offset, rows, lines, pane, want;
  };
  // The offset ends between 0 and lines less pane: 70 + 20 is cut to 100 - 20 = 80. A step of no
  // rows still pulls a stale offset back, here from 5 to 10 - 8 = 2.
  constexpr Case cases[] = {
      {0, 20, 10, 20, 0},  {0, -20, 100, 20, 0}, {80, 20, 100, 20, 80}, {70, 20, 100, 20, 80},
      {5, 0, 10, 8, 2},    {3, 1, 100, 1, 4},
  };
  for (auto c : cases) EXPECT_EQ(scrolledOffset(c.offset, c.rows, c.lines, c.pane), c.want) << c.offset << " " << c.rows;
  // Half a page is rounded down, 23 to 11, but stays at least one row so that a pane of one row
  // can still scroll.
  EXPECT_EQ(scrollStepFor("ctrl+d", 1)->rows, 1);
  EXPECT_EQ(scrollStepFor("ctrl+u", 23)->rows, -11);
  EXPECT_EQ(scrollStepFor("pgdown", 23)->rows, 23);
  EXPECT_TRUE(scrollStepFor("j", 23)->isNarrowOnly);
  EXPECT_FALSE(scrollStepFor("pgup", 23)->isNarrowOnly);
  EXPECT_EQ(scrollStepFor("x", 23), std::nullopt);
}

TEST(ListCursor, MovesWithinTheRows) {
  listCursor c;
  EXPECT_EQ(c.key(typed("j"), 0), listSwallowed);
  EXPECT_EQ(c.selected, 0);
  EXPECT_EQ(c.highlight(0), -1);
  c.seat(3, 0);
  EXPECT_EQ(c.selected, 0);

  c.selected = 4;
  EXPECT_EQ(c.key(typed("j"), 5), listSwallowed);
  EXPECT_EQ(c.selected, 4);
  tui::MouseMsg wheel;
  wheel.button = tui::MouseButton::WheelDown;
  wheel.action = tui::MouseAction::Wheel;
  c.wheel(wheel, 5);
  EXPECT_EQ(c.selected, 4);
  EXPECT_EQ(c.key(typed("k"), 5), listSwallowed);
  EXPECT_EQ(c.selected, 3);
  EXPECT_EQ(c.key(special(tui::KeyUp), 5), listSwallowed);
  EXPECT_EQ(c.selected, 2);
  EXPECT_EQ(c.key(typed("x"), 5), listUnclaimed);
  EXPECT_EQ(c.selected, 2);

  // With three rows a selection of 9 is highlighted as row 2, yet highlight leaves the stored
  // value alone; the next key corrects it.
  c.selected = 9;
  EXPECT_EQ(c.highlight(3), 2);
  EXPECT_EQ(c.selected, 9);
  EXPECT_EQ(c.key(typed("x"), 3), listUnclaimed);
  EXPECT_EQ(c.selected, 2);  // the clamp applies to every key
  c.seat(-4, 3);
  EXPECT_EQ(c.selected, 0);
}

TEST(LineInput, EscAndEnterLeaveTheText) {
  lineInput l = newLineInput("close p-1, reason: ", "dup", 10, {});
  EXPECT_EQ(l.input.GetWidth(), 1);  // narrower than its prompt
  auto [cmd, verdict] = l.key(typed("s"));
  EXPECT_EQ(verdict, lineEditing);
  EXPECT_EQ(l.value(), "dups");
  EXPECT_EQ(l.key(special(tui::KeyEsc)).second, lineCancelled);
  EXPECT_EQ(l.key(special(tui::KeyEnter)).second, lineSubmitted);
  EXPECT_EQ(l.value(), "dups");
  l.setWidth(60);
  // The prompt's 19 cells and one more come off the width, which leaves 40 of 60; at width 10 the
  // result would be negative, hence the 1 above.
  EXPECT_EQ(l.input.GetWidth(), 60 - int(std::string_view("close p-1, reason: ").size()) - 1);
}

}  // namespace
}  // namespace dornic::ui
