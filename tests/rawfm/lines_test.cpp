/*
 * Checks the line splitter and the two front matter helpers that work on its result: one
 * recognises a fence line, the other finds where the body begins.
 */
#include "rawfm/lines.h"

#include <gtest/gtest.h>

namespace dornic::rawfm {
namespace {

TEST(SplitLines, SplitsAtEveryLineFeedKeepingCarriageReturns) {
  EXPECT_EQ(SplitLines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(SplitLines("a"), (std::vector<std::string_view>{"a"}));
  // Two line feeds give three pieces, the last one empty. The carriage return stays on its line,
  // which is why the fence check has to accept one.
  EXPECT_EQ(SplitLines("a\r\nb\n"), (std::vector<std::string_view>{"a\r", "b", ""}));
  EXPECT_EQ(SplitLines("\n\n"), (std::vector<std::string_view>{"", "", ""}));
}

TEST(IsFrontmatterFence, AcceptsThreeHyphensWithAtMostOneCarriageReturn) {
  struct Case {
    std::string_view line;
    bool want;
  };
  constexpr Case cases[] = {
      {"---", true},       {"---\r", true}, {"--- ", false}, {"----", false},   {"---\r\r", false},
      {"\xEF\xBB\xBF---", false},           {" ---", false}, {"--", false},   {"", false},
  };
  for (auto [line, want] : cases) EXPECT_EQ(IsFrontmatterFence(line), want) << line;
}

TEST(BodyStart, IsTheIndexAfterTheClosingFence) {
  struct Case {
    std::string_view text;
    std::size_t want;
  };
  // In the first case the fences sit at indices 0 and 2, so the body starts at 3. An unclosed
  // front matter gives the number of lines.
  constexpr Case cases[] = {
      {"---\ntitle: x\n---\ntext", 3},
      {"---\r\ntitle: x\r\n---\r\ntext", 3},
      {"---\n---\n", 2},
      {"title: x\n---\n", 0},      // no opening fence
      {"---\ntitle: x\nmore", 3},  // never closed: no body
      {"", 0},
      {"---", 1},
  };
  for (auto [text, want] : cases) {
    // The same cases run on views and on owned strings, as BodyStart takes both.
    std::vector<std::string_view> views = SplitLines(text);
    EXPECT_EQ(BodyStart(views), want) << text;
    std::vector<std::string> owned(views.begin(), views.end());
    EXPECT_EQ(BodyStart(owned), want) << text;
  }
  EXPECT_EQ(BodyStart(std::span<const std::string_view>()), 0u);
}

}  // namespace
}  // namespace dornic::rawfm
