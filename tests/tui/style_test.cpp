/*
 * Compares parsed colours and rendered styles with exact expected values. Parsing turns text into
 * a Color, builder calls put colours and flags on a Style, and Render wraps text in the resulting
 * SGR codes. Inherit merges two styles, so unset and explicitly off must stay distinct.
 */
#include "tui/style.h"

#include <gtest/gtest.h>

namespace dornic::tui {
namespace {

TEST(Color, ParsesTheColourValues) {
  struct Case {
    std::string_view in;
    Color want;
  };
  // Three hex digits are doubled, so #abc equals #aabbcc. Text outside the accepted forms, such as
  // 256 or 0214 with its leading zero, yields the empty Color.
  const Case cases[] = {
      {"#c396ff", Color::RGB(0xc3, 0x96, 0xff)},
      {"#70BBFF", Color::RGB(0x70, 0xbb, 0xff)},
      {"#abc", Color::RGB(0xaa, 0xbb, 0xcc)},
      {"7", Color::Index(7)},
      {"15", Color::Index(15)},
      {"214", Color::Index(214)},
      {"255", Color::Index(255)},
      {"", Color{}},
      {"256", Color{}},
      {"-1", Color{}},
      {"#abcd", Color{}},
      {"#ggg", Color{}},
      {"red", Color{}},
      {"0214", Color{}},
  };
  for (const auto& c : cases) EXPECT_EQ(Color::Parse(c.in), c.want) << c.in;
  EXPECT_EQ(Color::Parse("7").kind, Color::Kind::Basic);
  EXPECT_EQ(Color::Parse("16").kind, Color::Kind::Indexed);
}

TEST(Style, RendersSgrAndAReset) {
  struct Case {
    Style style;
    std::string_view want;
  };
  // Flags precede colours whatever the call order. Basic foreground 1 gives 30+1=31, and bright 9
  // gives 90+(9-8)=91.
  const Case cases[] = {
      {Style{}, "x"},
      {Style{}.Bold(), "\x1b[1mx\x1b[m"},
      {Style{}.Faint().Underline().Reverse(), "\x1b[2;4;7mx\x1b[m"},
      {Style{}.Foreground(Color::Index(1)), "\x1b[31mx\x1b[m"},
      {Style{}.Foreground(Color::Index(9)).Background(Color::Index(4)), "\x1b[91;44mx\x1b[m"},
      {Style{}.Background(Color::Index(15)), "\x1b[107mx\x1b[m"},
      {Style{}.Foreground(Color::Index(214)), "\x1b[38;5;214mx\x1b[m"},
      {Style{}.Background(Color::RGB(1, 2, 3)).Bold(), "\x1b[1;48;2;1;2;3mx\x1b[m"},
      // A colour set to none and flags set off draw nothing.
      {Style{}.Foreground(Color{}).Bold(false), "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.style.Render("x"), c.want);
}

TEST(Style, RendersEachLineOnItsOwn) {
  // The newline stays outside the styling, so no attribute runs across a line break.
  EXPECT_EQ(Style{}.Bold().Render("a\nb"), "\x1b[1ma\x1b[m\n\x1b[1mb\x1b[m");
}

TEST(Style, InheritFillsOnlyUnsetAttributes) {
  const Style mark = Style{}.Background(Color::Index(4)).Foreground(Color::Index(7)).Faint();
  // Faint(false) counts as set, so the parent's faint must not come through.
  const Style span = Style{}.Foreground(Color::Index(1)).Faint(false);
  const Style got = span.Inherit(mark);
  EXPECT_EQ(got.foreground, Color::Index(1));
  EXPECT_EQ(got.background, Color::Index(4));
  EXPECT_EQ(got.faint, false);
  // A foreground set to no colour stays no colour.
  EXPECT_EQ(Style{}.Foreground(Color{}).Inherit(mark).foreground, Color{});
  EXPECT_EQ(Style{}.Inherit(mark), mark);
}

}  // namespace
}  // namespace dornic::tui
