/*
 * Checks how the cell width of text is counted, by code point at first and by grapheme cluster
 * once a terminal's mode report shows support for it.
 */
#include "markdown/measure.h"

#include <gtest/gtest.h>

namespace dornic::markdown {
namespace {

TEST(Measure, ObserveSwitchesToGraphemesOneWay) {
  struct Case {
    int mode, setting;
    bool grapheme;
  };
  constexpr Case kCases[] = {
      {2027, 1, true}, {2027, 2, true}, {2027, 3, true}, {2027, 0, false},
      {2027, 4, false}, {2026, 1, false}, {2026, 2, false},
  };
  for (auto c : kCases) {
    const Measure m = Measure{}.Observe({c.mode, c.setting});
    EXPECT_EQ(m.Method() == tui::Method::Grapheme, c.grapheme) << c.mode << "=" << c.setting;
  }
  // A later report, even 2027 with 0, does not switch back.
  const Measure g = Measure{}.Observe({2027, 2});
  for (auto c : kCases) EXPECT_EQ(g.Observe({c.mode, c.setting}).Method(), tui::Method::Grapheme);
}

TEST(Measure, CountsByItsMethod) {
  const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";
  // Two emoji of 2 cells with a zero-width joiner count 4 singly, but 2 as one cluster.
  EXPECT_EQ(Measure{}.Width(family), 4);
  EXPECT_EQ(Measure{}.Observe({2027, 1}).Width(family), 2);
  EXPECT_EQ(Measure{}.Cut("abcdefgh", 5, 5), "");
  EXPECT_EQ(Measure{}.Cut("abcdefgh", 0, 3), "abc");
}

}  // namespace
}  // namespace dornic::markdown
