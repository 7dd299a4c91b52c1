/*
 * Checks the text layout steps beneath the Markdown renderer, each on its own: sizing and padding
 * table columns, recognising tables, and wrapping text. Wrapping may cut a line in the middle of
 * styling or a link, so the balancing functions close what is open at a line's end and reopen it
 * on the next. Each output line can then be drawn alone.
 */
#include "markdown/layout.h"

#include <gtest/gtest.h>

namespace dornic::markdown {
namespace {

using Lines = std::vector<std::string>;

TEST(FitColumns, ShrinksTheWidestFirstAndNeverBelowTheFloor) {
  struct Case {
    std::vector<int> widths;
    int budget;
    std::optional<std::vector<int>> want;
  };
  // The widest columns are cut level with the next one before that one shrinks. For {10, 8, 6} in
  // 20 the cut is 4: two cells take 10 down to 8, then the other two come off both eights, giving
  // {7, 7, 6}. The floor is 4, as {9, 9} in 8 shows.
  const Case cases[] = {
      {{30, 10}, 27, std::vector<int>{17, 10}},  // a 30-cell table: 30 - 2 x 3 + 3
      {{30, 10}, 7, std::nullopt},               // a 10-cell table needs 8 at the floor
      {{20, 20}, 31, std::vector<int>{15, 16}},  // the cut of 9 goes to both, one more on the left
      {{3, 50}, 20, std::vector<int>{3, 17}},    // a column under the floor keeps its width
      {{10, 8, 6}, 18, std::vector<int>{6, 6, 6}},
      {{10, 8, 6}, 20, std::vector<int>{7, 7, 6}},
      {{5, 5}, 10, std::vector<int>{5, 5}},
      {{9, 9}, 8, std::vector<int>{4, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(fitColumns(c.widths, c.budget, minTableColumnWidth), c.want) << c.budget;
}

TEST(PadTableCell, AlignsInTheColumn) {
  const Theme th;
  // Three cells are spare; centring puts one on the left and the odd one on the right. Text wider
  // than the column comes back whole, so cutting or wrapping has to happen before.
  EXPECT_EQ(padTableCell(th, "abc", 6, mdAlignCenter), " abc  ");
  EXPECT_EQ(padTableCell(th, "abc", 6, mdAlignRight), "   abc");
  EXPECT_EQ(padTableCell(th, "abc", 6, mdAlignLeft), "abc   ");
  EXPECT_EQ(padTableCell(th, "abcdefg", 6, mdAlignCenter), "abcdefg");
}

TEST(TableRows, SplitAndDelimit) {
  EXPECT_EQ(splitTableRow("| a | b |"), (Lines{"a", "b"}));
  EXPECT_EQ(splitTableRow("a|b"), (Lines{"a", "b"}));
  // An escaped pipe is text, even at the end of the row, where a bare one would close it. A
  // backslash before anything else stays.
  EXPECT_EQ(splitTableRow("  a \\| b | c \\|"), (Lines{"a | b", "c |"}));
  EXPECT_EQ(splitTableRow("|"), (Lines{""}));
  EXPECT_EQ(splitTableRow("a \\x"), (Lines{"a \\x"}));
  using A = std::vector<mdAlign>;
  EXPECT_EQ(parseDelimiterRow("|:--|--:|"), (A{mdAlignLeft, mdAlignRight}));
  EXPECT_EQ(parseDelimiterRow(":-: | - | -:"), (A{mdAlignCenter, mdAlignLeft, mdAlignRight}));
  // Each delimiter cell needs at least one dash, so a lone colon makes the whole row invalid.
  EXPECT_EQ(parseDelimiterRow("|:|"), std::nullopt);
  EXPECT_EQ(parseDelimiterRow("--x"), std::nullopt);
  EXPECT_EQ(parseDelimiterRow(""), std::nullopt);
}

TEST(TableBlock, SpansHeaderDelimiterAndRows) {
  // The table takes three lines: header, delimiter and one row, whose third cell is dropped. The
  // line "x" has no pipe and ends it.
  const Lines lines = {"a | b", ":-|-:", "1 | 2 | 3", "x", "after"};
  auto t = matchTableBlock(lines, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->second, 3u);
  EXPECT_EQ(t->first.rows, (std::vector<Lines>{{"1", "2"}}));
  EXPECT_FALSE(matchTableBlock({"a | b"}, 0));
  // The escaped pipe leaves one header cell against two delimiter cells; the next case has two
  // against one. Unequal counts make no table.
  EXPECT_FALSE(matchTableBlock({"a \\| b", "-|-"}, 0));
  EXPECT_FALSE(matchTableBlock({"a | b", "---"}, 0));
}

TEST(BalanceStyles, CarriesOpenStylingOverLines) {
  Lines lines = {"a \x1b[1mbold", "still\x1b[m plain", "plain"};
  balanceStyles(lines);
  EXPECT_EQ(lines, (Lines{"a \x1b[1mbold\x1b[m", "\x1b[1mstill\x1b[m plain", "plain"}));
  // The reset test trims "0" and ";" from both ends of the parameters.
  struct Case {
    std::string_view in, want;
  };
  // A sequence is a reset if nothing is left after trimming: "00;" vanishes, while "0;1" leaves
  // "1" and is kept whole. Codes since the last reset add up in order.
  constexpr Case kCases[] = {
      {"\x1b[1mx\x1b[0m", ""},
      {"\x1b[1mx\x1b[;m", ""},
      {"\x1b[1mx\x1b[00;m", ""},
      {"\x1b[0;1mx", "\x1b[0;1m"},
      {"\x1b[1mx\x1b[31my", "\x1b[1m\x1b[31m"},
      {"\x1b[1mx\x1b[2K", "\x1b[1m"},  // other control sequences do not count
      {"\x1b[1mx\x1b[3", "\x1b[1m"},   // no final byte ends the scan
      {"\x1b_dornic-link:0\x1b\\x", ""},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(sgrInEffectAtEnd(in), want) << testing::PrintToString(std::string(in));
}

TEST(BalanceLinkMarkers, ReopensALinkOnTheNextLine) {
  // The marker carries the link's number, so the reopened part on the next line still leads to the
  // same target.
  const std::string open = openLinkMarker(3);
  Lines lines = {"a " + open + "one", "two" + std::string(closeLinkMarker) + " b", "c"};
  balanceLinkMarkers(lines);
  EXPECT_EQ(lines, (Lines{"a " + open + "one" + std::string(closeLinkMarker), open + "two" +
                                                                                   std::string(closeLinkMarker) + " b",
                          "c"}));
}

TEST(WrapText, WrapsAndBalances) {
  const Theme th;
  EXPECT_EQ(wrapText(th, "\x1b[1mbold words\x1b[m", 5), (Lines{"\x1b[1mbold\x1b[m", "\x1b[1mwords\x1b[m"}));
  EXPECT_EQ(wrapText(th, "a\tb", 20), (Lines{"a    b"}));
  // A limit of 0 works as 1, so wrapping still moves forward.
  EXPECT_EQ(wrapText(th, "abc", 0), (Lines{"a", "b", "c"}));
  EXPECT_EQ(wrapText(th, "", 5), (Lines{""}));
  // A character wider than the limit stands alone.
  EXPECT_EQ(wrapText(th, "\xe6\x97\xa5\xe6\x9c\xac", 1), (Lines{"\xe6\x97\xa5", "\xe6\x9c\xac"}));
}

TEST(HangingPrefixes, IndentsTheFollowingLines) {
  const Theme th;
  // The marker takes 4 of the 10 cells, leaving 6, and "one two" needs 7. At width 4 nothing would
  // be left for text, so the marker is dropped; at 5 one cell remains.
  EXPECT_EQ(hangingPrefixes(th, "12. ", "one two three", 10), (Lines{"12. one", "    two", "    three"}));
  EXPECT_EQ(hangingPrefixes(th, "12. ", "one", 4), (Lines{"one"}));
  EXPECT_EQ(hangingPrefixes(th, "12. ", "one", 5), (Lines{"12. o", "    n", "    e"}));
}

}  // namespace
}  // namespace dornic::markdown
