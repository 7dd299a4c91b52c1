/*
 * Checks how an excerpt is cut from a body: lines that match the query are shown with their
 * neighbours, gaps are marked with an ellipsis, and long lines are shortened. Most tests call
 * Excerpt and compare whole lists of lines, so both the choice and the order of lines count. The
 * helpers that split lines and tokens are also tested directly, because matching and windows build
 * on them.
 */
#include "index/excerpt.h"

#include <gtest/gtest.h>

#include "platform/path.h"

namespace dornic::index {
namespace {

using Lines = std::vector<std::string>;

// Lines "l1".."ln"; the lines named in hits read "hit" instead.
std::string body(int n, std::vector<int> hits) {
  // body(3, {2}) gives "l1\nhit 2\nl3\n". The number in each line shows which lines an excerpt
  // picked.
  std::string out;
  for (int i = 1; i <= n; i++) {
    bool hit = std::find(hits.begin(), hits.end(), i) != hits.end();
    out += (hit ? "hit " : "l") + std::to_string(i) + "\n";
  }
  return out;
}

TEST(Excerpt, WindowsMergeAndStopAtEightLines) {
  struct Case {
    const char* name;
    std::string body;
    Lines want;
  };
  const std::string e = "\u2026";
  // A match brings one line before and one after it, and the ellipsis counts toward the eight
  // lines. Matches on 2 and 5 give windows 1-3 and 4-6, which adjoin and need no ellipsis. With 2,
  // 4 and 10 the merged window takes five lines and the ellipsis one, so only l9 and hit 10 fit
  // and l11 is cut.
  const Case cases[] = {
      {"touching windows merge", body(6, {2, 4}), {"l1", "hit 2", "l3", "hit 4", "l5"}},
      {"adjacent windows merge", body(6, {2, 5}), {"l1", "hit 2", "l3", "l4", "hit 5", "l6"}},
      {"separate windows", body(10, {2, 9}), {"l1", "hit 2", "l3", e, "l8", "hit 9", "l10"}},
      {"only the first three matches", body(30, {2, 9, 16, 23}),
       {"l1", "hit 2", "l3", e, "l8", "hit 9", "l10"}},
      {"first line has no line before", body(3, {1}), {"hit 1", "l2"}},
      {"last line has no line after", body(3, {3}), {"l2", "hit 3"}},
      {"three matches merged into one window", body(20, {2, 4, 6}),
       {"l1", "hit 2", "l3", "hit 4", "l5", "hit 6", "l7"}},
      {"second window cut to fit", body(20, {2, 4, 10}),
       {"l1", "hit 2", "l3", "hit 4", "l5", e, "l9", "hit 10"}},
      {"no match", body(5, {}), {}},
      {"CR LF lines", "a\r\nhit\r\nc\r\n", {"a", "hit", "c"}},
      {"empty body", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Excerpt(c.body, "hit"), c.want) << c.name;
}

TEST(Excerpt, ThreeSeparateWindowsLeaveNoRoomForAThird) {
  std::string e = "\u2026";
  // Matches on lines 2, 6 and 10 (from 1), each window three lines.
  EXPECT_EQ(Excerpt(body(12, {2, 6, 10}), "hit"), (Lines{"l1", "hit 2", "l3", e, "l5", "hit 6", "l7"}));
}

TEST(Excerpt, MatchingFoldsCaseAndAccentsAndKeepsWordsWhole) {
  struct Case {
    const char* line;
    const char* query;
    bool match;
  };
  // A query word is split into tokens like the text, so e-mail asks for e and mail, which "e mail"
  // has and "email" has not.
  const Case cases[] = {
      {"Cafe opening hours", "caf\u00e9", true},
      {"CAF\u00c9 opening hours", "cafe", true},
      {"cafe\u0301 decomposed", "CAFE", true},
      {"Send an E-Mail", "e-mail", true},
      {"send e mail", "e-mail", true},
      {"send email", "e-mail", false},
      {"cafeteria", "cafe", false},
      {"\u00c5ngstr\u00f6m units", "angstrom", true},
      {"x", "", false},
      {"a - b", "-", false},  // a query word without tokens is dropped
      {"\u0434\u043e\u043c \u0431\u043e\u043b\u044c\u0448\u043e\u0439", "\u0414\u041e\u041c", true},
      {"one two three", "zebra two", true},  // any word counts
  };
  for (const Case& c : cases) {
    // The outer lines contain none of the queries, so a non-empty excerpt means that the middle
    // line matched.
    auto got = Excerpt(std::string("before\n") + c.line + "\nafter", c.query);
    EXPECT_EQ(!got.empty(), c.match) << c.line << " / " << c.query;
  }
  EXPECT_EQ(textTokens("E-Mail, caf\u00e9! 42x"), (std::vector<std::string>{"e", "mail", "cafe", "42x"}));
  // Tokens stay grouped by query word, and "--" yields no group at all.
  EXPECT_EQ(queryTokens("  e-mail  -- x "), (std::vector<std::vector<std::string>>{{"e", "mail"}, {"x"}}));
}

TEST(Excerpt, LongLinesAreCutByCodePoints) {
  struct Case {
    std::string line;
    std::size_t wantPoints;  // 0: unchanged
  };
  std::string ascii200 = "hit " + std::string(196, 'a');
  std::string multi200 = "hit ";
  for (int i = 0; i < 196; i++) multi200 += "\u00e9";
  std::string wide = "hit ";
  for (int i = 0; i < 150; i++) wide += "\u20ac";
  // The limit counts code points, not bytes: the second line has 200 points in 396 bytes, the
  // third 154 points in 454 bytes.
  const Case cases[] = {
      {ascii200, 120},
      {multi200, 120},
      {wide, 120},
      {"hit " + std::string(116, 'b'), 0},  // exactly 120 stays
      {"hit " + std::string(117, 'b'), 120},
  };
  for (const Case& c : cases) {
    auto got = Excerpt(c.line, "hit");
    ASSERT_EQ(got.size(), 1u);
    if (c.wantPoints == 0) {
      EXPECT_EQ(got[0], c.line);
      continue;
    }
    EXPECT_TRUE(platform::ValidUTF8(got[0]));
    EXPECT_TRUE(got[0].ends_with("\u2026"));
    // The ellipsis takes three bytes in UTF-8. What stands before it must be an unchanged start of
    // the line, 119 points long, as the ellipsis is one of the 120.
    EXPECT_TRUE(c.line.starts_with(got[0].substr(0, got[0].size() - 3)));
    std::size_t points = 0;
    for (std::string_view r = got[0]; !r.empty(); points++) r.remove_prefix(platform::DecodeRune(r).size);
    EXPECT_EQ(points, c.wantPoints);
  }
}

TEST(Excerpt, BodyLines) {
  // A newline ends a line and does not open another, yet an empty body still counts as one empty
  // line. Only a CR right before the newline is dropped.
  EXPECT_EQ(bodyLines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(bodyLines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_EQ(bodyLines("a\n\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(bodyLines("a\r\nb\rc"), (std::vector<std::string_view>{"a", "b\rc"}));
}

}  // namespace
}  // namespace dornic::index
