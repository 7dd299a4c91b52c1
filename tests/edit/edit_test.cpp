/*
 * Checks the text helpers for changing lists and bodies. List merges additions and removals, and
 * the newline and white space helpers settle how text is split, trimmed and ended. AppendBody and
 * ReplaceBody change a body with line endings normalised in the text they are given, and
 * ReplaceBody refuses unless the passage occurs exactly once.
 */
#include "edit/edit.h"

#include <gtest/gtest.h>

namespace dornic::edit {
namespace {

using V = std::vector<std::string>;

TEST(List, MergesAdditionsAndRemovals) {
  // Removing "a" leaves "b". The added "b" is already present, "c" is added once, and the empty
  // value is skipped.
  EXPECT_EQ(List({"a", "b"}, {"b", "c", "c", ""}, {"a"}), (V{"b", "c"}));
  EXPECT_TRUE(List({"a"}, {}, {"a"}).empty());
  // A value both added and removed is absent; repeats and empties of the
  // current list stay.
  EXPECT_EQ(List({"x", "x", ""}, {"y"}, {"y"}), (V{"x", "x", ""}));
  // A removal takes out every occurrence, not just the first.
  EXPECT_EQ(List({"x", "a", "x"}, {}, {"x"}), (V{"a"}));
  EXPECT_EQ(List({}, {"a", "b"}, {}), (V{"a", "b"}));
}

TEST(NormalizeNewlines, ConvertsPairsOnly) {
  // Conversion is a single pass: in the final CR CR LF only the second CR pairs with the LF, so
  // the first stays and a CR LF remains in the result.
  EXPECT_EQ(NormalizeNewlines("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n");
  EXPECT_EQ(WithFinalNewline(""), "");
  EXPECT_EQ(WithFinalNewline("a"), "a\n");
  EXPECT_EQ(WithFinalNewline("a\n"), "a\n");
}

TEST(SplitAfterLF, KeepsEachLineFeedWithItsLine) {
  using SV = std::vector<std::string_view>;
  struct Case {
    std::string_view in;
    SV want;
  };
  // The pieces joined together give back the input. Text ending in a line feed therefore has a
  // last empty piece, and empty text is one empty piece, not none.
  const Case cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a\n", ""}},
      {"a\r\nb", {"a\r\n", "b"}},
      {"\n\n", {"\n", "\n", ""}},
      {"a\rb\n", {"a\rb\n", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAfterLF(c.in), c.want) << c.in;
}

TEST(TrimSpace, TrimsUnicodeWhiteSpace) {
  // The no-break space and the ideographic space are trimmed as whole sequences of bytes, while an
  // invalid byte such as 0xff counts as text and stays.
  EXPECT_EQ(TrimSpace(" \t\n\v\xc2\xa0" "a b\xe3\x80\x80\r"), "a b");
  EXPECT_EQ(TrimSpace("\xff "), "\xff");
  EXPECT_TRUE(IsBlank(" \n\xc2\x85"));
  EXPECT_FALSE(IsBlank(" x"));
}

TEST(AppendBlock, SeparatesByOneBlankLine) {
  struct Case {
    std::string_view body, want;
  };
  // A blank body is dropped entirely, leaving one line feed before the block. Otherwise line feeds
  // are only added up to a blank line: three at the end stay three.
  constexpr Case cases[] = {
      {"", "\nB"},
      {"  \n \n", "\nB"},
      {"text", "text\n\nB"},
      {"text\n", "text\n\nB"},
      {"text\n\n", "text\n\nB"},
      {"text\n\n\n", "text\n\n\nB"},
  };
  for (auto [body, want] : cases) EXPECT_EQ(AppendBlock(body, "B"), want) << body;
}

TEST(AppendBody, NormalisesTheTextAndEndsIt) {
  EXPECT_EQ(AppendBody("a\n", "x\r\ny\r\n"), "a\n\nx\ny\n");
  EXPECT_EQ(AppendBody("a", "x"), "a\n\nx\n");
  // With empty text the separator already ends in a line feed, so no further one is added.
  EXPECT_EQ(AppendBody("a", ""), "a\n\n");
  EXPECT_EQ(AppendBody(" \n", ""), "\n");
}

TEST(ReplaceBody, ReplacesTheOneOccurrence) {
  // The passage and its replacement both come with CR LF, and the passage still matches the LF
  // body.
  auto got = ReplaceBody("one\ntwo\nthree\n", "two\r\n", "2\r\n");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "one\n2\nthree\n");
  // Counting does not overlap: "aa" occurs once in "aaa", at the left.
  got = ReplaceBody("aaa", "aa", "b");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "ba");
}

TEST(ReplaceBody, RefusesAmbiguousAndEmptyPassages) {
  struct Case {
    std::string_view old, want;
  };
  // The message quotes the passage after its newlines are converted, so "zz" with CR LF is shown
  // with a plain line feed.
  constexpr Case cases[] = {
      {"", "the text to replace must occur exactly once in the body; the text to replace is empty"},
      {"x", "the text to replace must occur exactly once in the body; \"x\" occurs 2 times"},
      {"zz\r\n", "the text to replace must occur exactly once in the body; \"zz\\n\" occurs 0 times"},
  };
  for (auto [old, want] : cases) {
    auto got = ReplaceBody("x\nx\n", old, "y");
    ASSERT_FALSE(got) << old;
    EXPECT_EQ(got.error().Message(), want);
    EXPECT_TRUE(platform::Is(got.error(), ErrReplaceMatch));
  }
}

}  // namespace
}  // namespace dornic::edit
