#include "tui/renderer.h"

#include <gtest/gtest.h>

namespace dornic::tui {
namespace {

constexpr std::string_view kFamily = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";

std::string row(int n, std::string_view line) {
  return "\x1b[" + std::to_string(n) + ";1H\x1b[m" + std::string(line) + "\x1b[m\x1b[K";
}

TEST(Renderer, WritesOnlyTheLinesThatChanged) {
  Renderer r;
  r.SetSize(20, 10);
  EXPECT_EQ(r.Frame("one\ntwo\nthree"), "\x1b[H\x1b[2J" + row(1, "one") + row(2, "two") + row(3, "three"));
  EXPECT_EQ(r.Frame("one\ntwo\nthree"), "");
  EXPECT_EQ(r.Frame("one\nTWO\nthree"), row(2, "TWO"));
  // A line that became empty is erased; a shorter frame clears below it.
  EXPECT_EQ(r.Frame("one\n"), row(2, "") + "\x1b[3;1H\x1b[m\x1b[J");
  EXPECT_EQ(r.Frame("one\n\nnew"), row(3, "new"));
}

TEST(Renderer, RepaintsInFullAfterClearAndResize) {
  Renderer r;
  r.SetSize(20, 10);
  r.Frame("a\nb");
  r.Repaint();
  EXPECT_EQ(r.Frame("a\nb"), "\x1b[H\x1b[2J" + row(1, "a") + row(2, "b"));
  r.SetSize(20, 10);  // the same size is no change
  EXPECT_EQ(r.Frame("a\nb"), "");
  r.SetSize(30, 10);
  EXPECT_EQ(r.Frame("a\nb"), "\x1b[H\x1b[2J" + row(1, "a") + row(2, "b"));
}

TEST(Renderer, CutsLinesToTheTerminalAndKeepsToItsHeight) {
  Renderer r;
  r.SetSize(4, 2);
  EXPECT_EQ(r.Frame("\x1b[1mabcdef\x1b[m\nxy\nlost"), "\x1b[H\x1b[2J" + row(1, "\x1b[1mabcd\x1b[m") + row(2, "xy"));
}

TEST(Renderer, CutsByGraphemesOnceSwitched) {
  const std::string line = "ab" + std::string(kFamily);
  Renderer r;
  r.SetSize(4, 5);
  // By code points the family is three wide people: only the first fits.
  EXPECT_EQ(r.Frame(line), "\x1b[H\x1b[2J" + row(1, "ab\xf0\x9f\x91\xa8\xe2\x80\x8d"));
  r.SetMethod(Method::Grapheme);
  EXPECT_EQ(r.Frame(line), "\x1b[H\x1b[2J" + row(1, line));
}

}  // namespace
}  // namespace dornic::tui
