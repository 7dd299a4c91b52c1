/*
 * Checks the text selection of the detail pane. A detailSel holds an active flag, the anchor cell
 * where the drag began and the head cell where it is now, as line and display column. ordered and
 * columns turn these into a range that paint shades and text copies, while spanUnchanged tells
 * whether new content leaves the selected lines as they were.
 */
#include "ui/selection.h"

#include <gtest/gtest.h>

#include "tui/width.h"

namespace dornic::ui {
namespace {

using V = std::vector<std::string>;

detailSel sel(contentCell anchor, contentCell head) { return {true, anchor, head}; }

tui::Style reverse() {
  tui::Style s;
  s.Reverse();
  return s;
}

const V kLines = {"hello world", "second line   ", "third"};

TEST(DetailSel, OrderedAndColumnsDoNotDependOnTheDragDirection) {
  for (auto s : {sel({0, 6}, {2, 3}), sel({2, 3}, {0, 6})}) {
    EXPECT_EQ(s.ordered(), (std::pair{contentCell{0, 6}, contentCell{2, 3}}));
    // The end column is exclusive: the first line runs from 6 to the width 40, a middle line is
    // taken whole and the last stops before 3.
    EXPECT_EQ(s.columns(0, 40), (std::pair{6, 40}));
    EXPECT_EQ(s.columns(1, 40), (std::pair{0, 40}));
    EXPECT_EQ(s.columns(2, 40), (std::pair{0, 3}));
  }
  EXPECT_EQ(sel({1, 5}, {1, 2}).columns(1, 40), (std::pair{2, 5}));
}

TEST(DetailSel, PaintShadesTheVisibleSelectedPart) {
  markdown::Measure m;
  auto r = reverse();
  struct Case {
    std::string name;
    detailSel s;
    int offset, rows;
    V want;
  };
  const Case cases[] = {
      {"down", sel({0, 6}, {2, 3}), 0, 3, {"hello " + r.Render("world"), r.Render("second line   "), r.Render("thi") + "rd"}},
      {"up", sel({2, 3}, {0, 6}), 0, 3, {"hello " + r.Render("world"), r.Render("second line   "), r.Render("thi") + "rd"}},
      {"scrolled", sel({0, 6}, {2, 3}), 1, 1, {kLines[0], r.Render("second line   "), kLines[2]}},
      {"collapsed", sel({1, 3}, {1, 3}), 0, 3, kLines},
      {"inactive", detailSel{false, {0, 0}, {2, 3}}, 0, 3, kLines},
      {"beyond the end", sel({2, 1}, {9, 0}), 0, 20, {kLines[0], kLines[1], "t" + r.Render("hird")}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.paint(m, kLines, c.offset, c.rows, 40, r), c.want) << c.name;
}

TEST(Shade, DropsTheOwnStylingAndCutsByDisplayColumns) {
  markdown::Measure m;
  auto r = reverse();
  // These characters are two columns wide, so columns 2 to 4 hold just the middle one.
  EXPECT_EQ(shade(m, "日本語", 2, 4, r), "日" + r.Render("本") + "語");
  EXPECT_EQ(shade(m, "abc", 3, 9, r), "abc");
  std::string styled = "\x1b[1mbold\x1b[m plain";
  std::string got = shade(m, styled, 2, 7, r);
  EXPECT_NE(got.find(r.Render("ld pl")), std::string::npos) << got;
  EXPECT_EQ(tui::Strip(got), "bold plain");
}

TEST(DetailSel, TextIsTheWholeRangeWithoutStylesOrTrailingBlanks) {
  markdown::Measure m;
  const V lines = {"\x1b[1mone\x1b[m two  ", "far below   ", "日本語 end"};
  struct Case {
    std::string name;
    detailSel s;
    std::string want;
  };
  const Case cases[] = {
      {"down", sel({0, 2}, {2, 4}), "e two\nfar below\n日本"},
      {"up", sel({2, 4}, {0, 2}), "e two\nfar below\n日本"},
      {"one line", sel({1, 0}, {1, 9}), "far below"},
      {"past the last line", sel({1, 4}, {7, 2}), "below\n日本語 end"},
      {"collapsed", sel({1, 4}, {1, 4}), ""},
      {"inactive", detailSel{false, {0, 0}, {1, 4}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.text(m, lines, 30), c.want) << c.name;
}

TEST(DetailSel, SpanUnchangedOnlyWhenTheSelectedLinesAreTheSame) {
  const V before = {"a", "b", "c"};
  struct Case {
    std::string name;
    detailSel s;
    V after;
    bool want;
  };
  const Case cases[] = {
      {"same lines", sel({0, 0}, {1, 1}), {"a", "b", "changed"}, true},
      {"selected line changed", sel({0, 0}, {1, 1}), {"a", "B", "c"}, false},
      {"dragged up", sel({1, 1}, {0, 0}), {"a", "b"}, true},
      {"beyond the new lines", sel({0, 0}, {2, 1}), {"a", "b"}, false},
      {"beyond the old lines", sel({0, 0}, {3, 1}), {"a", "b", "c", "d"}, false},
      {"negative", sel({-1, 0}, {1, 1}), before, false},
      {"collapsed", sel({9, 0}, {9, 0}), {}, true},
      {"inactive", detailSel{}, before, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.spanUnchanged(before, c.after), c.want) << c.name;
}

TEST(CopiedFlash, CountsCodePoints) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"é", "copied 1 char"}, {"ab", "copied 2 chars"}, {"e\u0301", "copied 2 chars"}, {"日本\n", "copied 3 chars"}};
  for (const auto& c : cases) EXPECT_EQ(copiedFlash(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace dornic::ui
