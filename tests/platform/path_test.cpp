/*
 * Fixes the behaviour of the path and UTF-8 helpers with tables of literal cases. The path
 * functions are exercised purely on strings: no test creates a file, so the results follow from
 * the spelling of the path alone. Cleaning comes first because the expected values of Dir,
 * JoinPath and Rel are cleaned paths too. The rune tests then cover decoding, validation and
 * encoding against the same limits: overlong forms, surrogates and values above U+10FFFF.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace dornic::platform {
namespace {

// Shared by the Clean and PathParts tables; tests that need other columns declare a local struct,
// which may hide this one.
struct Case {
  std::string_view in, want;
};

TEST(Clean, FoldsSlashesDotsAndInnerDotDots) {
  // An inner ".." removes the name before it, a leading one stays in a relative path, and one at
  // the root vanishes. In "abc/def/../../../ghi/jkl/../../../mno" two ".." cancel abc and def and
  // the third stays; ghi and jkl cancel likewise and leave another, giving "../../mno". An empty
  // result is written ".".
  constexpr Case kCases[] = {
      {"", "."},
      {"abc", "abc"},
      {"a/b/c", "a/b/c"},
      {".", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"../../abc", "../../abc"},
      {"/abc", "/abc"},
      {"/", "/"},
      {"abc/", "abc"},
      {"./", "."},
      {"../", ".."},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc", "/abc"},
      {"//abc//", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/./../def", "def"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
      {".a/..b/...", ".a/..b/..."},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(Rel, MakesTargetRelativeOrRefuses) {
  struct RelCase {
    std::string_view base, target;
    std::optional<std::string> want;
  };
  // Elements are compared whole, not by character: "ab/cd" and "ab/cde" share only "ab", hence
  // "../cde". No answer exists when just one side is absolute, or when the base climbs higher than
  // the target: going from ".." to "." would need the name of the current directory, which the
  // strings do not hold.
  const RelCase kCases[] = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"./a/b", "a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b", "c/d", "../../c/d"},
      {"a/b/c/d/", "a/b", "../.."},
      {"../../a/b", "../../a/b/c/d", "c/d"},
      {"/a/b", "/a/b/c/d", "c/d"},
      {"/a/b/c", "/a/c/d", "../../c/d"},
      {"/", "/a", "a"},
      {"/a", "/", ".."},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
      {"a", ".", ".."},
      {"a/b", ".", "../.."},
      {"..", ".", std::nullopt},
      {"..", "a", std::nullopt},
      {"../..", "..", std::nullopt},
      {"a", "/a", std::nullopt},
      {"/a", "a", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(Rel(c.base, c.target), c.want) << c.base << " -> " << c.target;
}

TEST(IsLocal, RefusesEmptyAbsoluteAndClimbingPaths) {
  struct LocalCase {
    std::string_view in;
    bool want;
  };
  // What counts is whether the path ever ends up above its start, not whether it contains "..". In
  // "a/../b:/../../c" the depth runs 1, 0, 1, 0, -1, so it is refused, while "a/.." ends at 0 and
  // passes. "..a" is an ordinary name.
  constexpr LocalCase kCases[] = {
      {"", false},       {".", true},         {"..", false},         {"../a", false},
      {"/", false},      {"/a", false},       {"/a/../..", false},   {"a", true},
      {"a/../a", true},  {"a/", true},        {"a/.", true},         {"a/./b/./c", true},
      {"a/..", true},    {"a/../..", false},  {"a/../b:/../../c", false}, {"..a", true},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(IsLocal(in), want) << in;
}

TEST(PathParts, DirBaseExtAndJoin) {
  // Dir cuts after the last slash and cleans what is left, so "a/b/" yields "a/b" rather than "a",
  // and "a/../b/c" yields "b".
  constexpr Case kDirs[] = {{"", "."},       {"a", "."},        {"/a", "/"},  {"a/b", "a"},
                            {"a/b/", "a/b"}, {"//a//b", "/a"},  {"/", "/"},   {"a/../b/c", "b"}};
  for (auto [in, want] : kDirs) EXPECT_EQ(Dir(in), want) << in;
  constexpr Case kBases[] = {{"", "."}, {"/", "/"}, {"///", "/"}, {"a/b", "b"}, {"a/b//", "b"}, {"b.md", "b.md"}};
  for (auto [in, want] : kBases) EXPECT_EQ(Base(in), want) << in;
  // The extension starts at the last dot of the last element: the dot in "a.d/b" belongs to a
  // directory and does not count, while a leading or final dot does.
  constexpr Case kExts[] = {{"a.md", ".md"}, {"a/b.tar.gz", ".gz"}, {"a.d/b", ""}, {"a", ""}, {".x", ".x"}, {"a.", "."}};
  for (auto [in, want] : kExts) EXPECT_EQ(Ext(in), want) << in;

  EXPECT_EQ(JoinPath({"a", "b", "c"}), "a/b/c");
  EXPECT_EQ(JoinPath({"a", "", "b/"}), "a/b");
  // Empty parts are skipped before joining, so the leading "" adds no slash; "/a/../b" is then
  // cleaned to "/b". With nothing but empty parts the result stays "", not the "." that Clean
  // gives.
  EXPECT_EQ(JoinPath({"", "/a", "../b"}), "/b");
  EXPECT_EQ(JoinPath({"", ""}), "");
  EXPECT_TRUE(IsAbs("/x"));
  EXPECT_FALSE(IsAbs("x/"));
  EXPECT_EQ(ToSlash("a/b"), "a/b");
  EXPECT_EQ(FromSlash("a/b"), "a/b");
}

TEST(SplitPath, KeepsEveryElementEmptyOnesIncluded) {
  using V = std::vector<std::string_view>;
  // The result has one element more than the path has slashes, so even "" yields one empty
  // element.
  EXPECT_EQ(SplitPath("a/b"), (V{"a", "b"}));
  EXPECT_EQ(SplitPath("a//b/"), (V{"a", "", "b", ""}));
  EXPECT_EQ(SplitPath(""), (V{""}));
  struct Case {
    std::string_view rel;
    bool want;
  };
  // A path with an empty, "." or ".." element is refused rather than cleaned, which also rules out
  // leading and trailing slashes.
  constexpr Case kCases[] = {{"a", true},   {"a/b.md", true}, {"", false},  {"a//b", false},
                             {"a/", false}, {"./a", false},   {"a/..", false}, {"/a", false}};
  for (auto [rel, want] : kCases) EXPECT_EQ(IsPlainRelative(rel), want) << rel;
}

TEST(DecodeRune, YieldsReplacementOfSizeOnePerInvalidByte) {
  struct RuneCase {
    std::string_view in;
    char32_t value;
    std::size_t size;
  };
  // The size tells apart what the value cannot: RuneError with size 3 is a genuine U+FFFD in the
  // text, with size 1 an invalid byte, and with size 0 the end of input. A loop that advances by
  // size therefore moves on over any nonempty input.
  constexpr RuneCase kCases[] = {
      {"", RuneError, 0},
      {"a", 'a', 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xef\xbf\xbd", RuneError, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\x80", RuneError, 1},              // continuation byte as lead
      {"\xc0\x80", RuneError, 1},          // overlong NUL
      {"\xc1\xbf", RuneError, 1},          // overlong
      {"\xe0\x9f\xbf", RuneError, 1},      // overlong three-byte form
      {"\xf0\x8f\xbf\xbf", RuneError, 1},  // overlong four-byte form
      {"\xed\xa0\x80", RuneError, 1},      // surrogate
      {"\xf4\x90\x80\x80", RuneError, 1},  // above U+10FFFF
      {"\xf5\x80\x80\x80", RuneError, 1},
      {"\xe2\x98", RuneError, 1},          // truncated
      {"\xe2\x98x", RuneError, 1},         // bad continuation
      {"\xff", RuneError, 1},
  };
  for (auto [in, value, size] : kCases) {
    Rune r = DecodeRune(in);
    EXPECT_EQ(r.value, value) << testing::PrintToString(in);
    EXPECT_EQ(r.size, size) << testing::PrintToString(in);
  }
}

TEST(ValidUTF8, AcceptsOnlyWellFormedText) {
  EXPECT_TRUE(ValidUTF8(""));
  EXPECT_TRUE(ValidUTF8("plain ascii"));
  EXPECT_TRUE(ValidUTF8("Stra\xc3\x9f" "e \xf0\x9f\x98\x80"));
  EXPECT_TRUE(ValidUTF8("\xef\xbf\xbd"));
  EXPECT_FALSE(ValidUTF8("ok\xff"));
  EXPECT_FALSE(ValidUTF8("\xe2\x98"));
  // These bytes would encode U+DFFF, the last surrogate.
  EXPECT_FALSE(ValidUTF8("\xed\xbf\xbf"));
}

TEST(AppendRune, EncodesAndReplacesInvalidCodePoints) {
  struct AppendCase {
    char32_t in;
    std::string_view want;
  };
  // Rows sit on both sides of the length boundaries, such as 0x7FF with two bytes and 0x800 with
  // three. A surrogate or a value above 0x10FFFF becomes the three bytes of U+FFFD.
  constexpr AppendCase kCases[] = {
      {'a', "a"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0xD800, "\xef\xbf\xbd"},
      {0x110000, "\xef\xbf\xbd"},
  };
  for (auto [in, want] : kCases) {
    // Starting from "x" shows that the bytes are appended and existing text is kept.
    std::string out = "x";
    AppendRune(out, in);
    EXPECT_EQ(out, "x" + std::string(want)) << std::hex << static_cast<unsigned>(in);
    EXPECT_EQ(DecodeRune(std::string_view(out).substr(1)).size, want.size());
  }
}

}  // namespace
}  // namespace dornic::platform
