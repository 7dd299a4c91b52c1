/*
 * Checks how text with escape sequences is measured, stripped, cut and wrapped in terminal cells.
 * Escape sequences count as zero cells, yet cutting and wrapping must carry them through so that
 * styles and links still open and close. Results depend on the Method passed in: WideChar adds up
 * code points, while Grapheme measures whole clusters. The tables hold exact bytes, and one
 * further test checks wrapping as a property over many limits.
 */
#include "tui/width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dornic::tui {
namespace {

// Three four-byte emoji joined by two zero width joiners: 2+0+2+0+2 = 6 cells by code points, but
// one two-cell cluster by graphemes.
constexpr std::string_view kFamily = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
constexpr std::string_view kFlag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";  // regional indicators D E
constexpr std::string_view kSmileVS16 = "\xe2\x98\xba\xef\xb8\x8f";     // U+263A U+FE0F
// An APC sequence, from ESC _ to ESC \, so the link id inside it takes no cells.
constexpr std::string_view kLinkOpen = "\x1b_dornic-link:0\x1b\\";
constexpr std::string_view kLinkClose = "\x1b_dornic-link/\x1b\\";

// Makes a std::string so that the constants can be joined with +.
std::string s(std::string_view v) { return std::string(v); }

TEST(Width, CountsCellsByBothMethods) {
  struct Case {
    std::string in;
    int wide, grapheme;
  };
  // The two methods differ in just two rows, the joined family and the VS16 smile; elsewhere both
  // must agree.
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"\xe6\x97\xa5\xe6\x9c\xac", 4, 4},        // CJK, East Asian Wide
      {"e\xcc\x81", 1, 1},                       // e and a combining acute
      {"\xef\xbc\xa1", 2, 2},                    // fullwidth A
      {s(kFamily), 6, 2},                        // ZWJ sequence: one cluster
      {s(kFlag), 2, 2},                          // a regional-indicator pair
      {"\xf0\x9f\x87\xa9", 1, 1},                // a lone regional indicator
      {s(kSmileVS16), 1, 2},                     // VS16 asks for emoji presentation
      {"\xe2\x8c\x9a", 2, 2},                    // U+231A watch: emoji presentation, wide
      {"a\xc2\xad" "b", 2, 2},                   // soft hyphen is a format character
      {"a\xe2\x80\x8b" "b", 2, 2},               // zero width space
      {"\t\x01\x7f\xc2\x9b", 0, 0},              // C0, DEL and C1 controls
      {"\xff", 1, 1},                            // an invalid byte shows as U+FFFD
      {"\x1b[1;38;5;214mab\x1b[m", 2, 2},        // CSI
      {"\x1b]8;;http://x\x1b\\link\x1b]8;;\a", 4, 4},  // OSC, ended by ST and by BEL
      {s(kLinkOpen) + "id" + s(kLinkClose), 2, 2},     // APC link markers
      {"\x1bP1$r\x1b\\x\x1b^pm\x1b\\\x1bXsos\x1b\\", 1, 1},  // DCS, PM, SOS
      {"\x1b(Bx\x1b" "7", 1, 1},                 // ESC sequences with intermediates and two-byte
      {"ab\x1b[", 2, 2},                         // an unfinished sequence takes the rest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Width(c.in, Method::WideChar), c.wide) << c.in;
    EXPECT_EQ(Width(c.in, Method::Grapheme), c.grapheme) << c.in;
  }
}

TEST(Strip, RemovesEverySequence) {
  EXPECT_EQ(Strip("\x1b[1ma\x1b[m" + s(kLinkOpen) + "b" + s(kLinkClose) + "\x1b]11;?\x1b\\c"), "abc");
}

// Shared by two tests that read the numbers differently: Truncate takes a as the width limit and
// leaves b at 0, while Cut takes a as the first cell and b as the end, which is excluded.
struct CutCase {
  std::string in;
  int a, b;
  std::string want;
};

TEST(Truncate, KeepsTheSequencesOfTheCutPart) {
  // The tail counts towards the limit: with 4 cells, three letters and the one-cell ellipsis
  // remain. Sequences after the cut are still written, behind the tail, so bold and links get
  // closed.
  const CutCase cases[] = {
      {"abcdef", 4, 0, "abc\xe2\x80\xa6"},
      {"abcd", 4, 0, "abcd"},
      {"\x1b[1mabcdef\x1b[m", 4, 0, "\x1b[1mabc\xe2\x80\xa6\x1b[m"},
      {s(kLinkOpen) + "abcdef" + s(kLinkClose), 4, 0, s(kLinkOpen) + "abc\xe2\x80\xa6" + s(kLinkClose)},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, 0, "\xe6\x97\xa5\xe2\x80\xa6"},  // 日…: 本 would overflow
  };
  for (const auto& c : cases) EXPECT_EQ(Truncate(c.in, c.a, "\xe2\x80\xa6", Method::WideChar), c.want) << c.in;
  EXPECT_EQ(Truncate("abc", 0, "", Method::WideChar), "");
  EXPECT_EQ(Truncate("abcdef", 2, "...", Method::WideChar), "ab");  // a tail wider than the room is left out
}

TEST(Truncate, NeverSplitsAClusterOrACharacter) {
  const std::string text = s(kFamily) + "x";
  EXPECT_EQ(Truncate(text, 2, "", Method::Grapheme), s(kFamily));
  // The cluster needs two cells, so a limit of one gives nothing rather than its first code point.
  EXPECT_EQ(Truncate(text, 1, "", Method::Grapheme), "");
  // The combining accent has no width, so it stays with its e even though the limit is already
  // reached.
  EXPECT_EQ(Truncate("e\xcc\x81" "f", 1, "", Method::WideChar), "e\xcc\x81");
  EXPECT_EQ(Truncate("\xe6\x97\xa5x", 1, "", Method::WideChar), "");
}

TEST(Cut, TakesACellRange) {
  // An end past the text is clipped, and an empty or reversed range gives an empty string.
  // Sequences before the start are kept: cells 1 to 3 of the link row give b and c with both
  // markers around b.
  const CutCase cases[] = {
      {"abcdefgh", 5, 5, ""},
      {"abcdefgh", 6, 2, ""},
      {"abcdefgh", 0, 3, "abc"},
      {"abcdefgh", 2, 5, "cde"},
      {"abc", 1, 10, "bc"},
      {"\x1b[1mabcdef\x1b[m", 2, 4, "\x1b[1mcd\x1b[m"},
      {s(kLinkOpen) + "ab" + s(kLinkClose) + "cd", 1, 3, s(kLinkOpen) + "b" + s(kLinkClose) + "c"},
      {"\xe6\x97\xa5\xe6\x9c\xac", 1, 4, "\xe6\x9c\xac"},  // the straddled wide character goes
  };
  for (const auto& c : cases) EXPECT_EQ(Cut(c.in, c.a, c.b, Method::WideChar), c.want) << c.in << " " << c.a;
}

struct WrapCase {
  std::string in;
  int limit;
  std::string want;
};

TEST(Wrap, BreaksAtSpacesHyphensAndOverlongWords) {
  // The space at a break is dropped, but a hyphen stays on its line: "well-" fits in 6 cells and
  // "known" moves down. An overlong word starts on a new line before it is split, so "ab" stands
  // alone. Leading spaces survive, and a limit of 0 turns wrapping off.
  const WrapCase cases[] = {
      {"the quick brown fox", 10, "the quick\nbrown fox"},
      {"the quick brown fox", 9, "the quick\nbrown fox"},
      {"abcdefghijkl", 5, "abcde\nfghij\nkl"},
      {"ab abcdefghijkl", 5, "ab\nabcde\nfghij\nkl"},
      {"well-known words", 6, "well-\nknown\nwords"},
      {"a b", 1, "a\nb"},
      {"ab\ncd ef", 10, "ab\ncd ef"},
      {"\x1b[1mbold text\x1b[m", 4, "\x1b[1mbold\ntext\x1b[m"},
      {s(kLinkOpen) + "one two" + s(kLinkClose), 3, s(kLinkOpen) + "one\ntwo" + s(kLinkClose)},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 3, "\xe6\x97\xa5\n\xe6\x9c\xac\n\xe8\xaa\x9e"},
      {"  lead", 10, "  lead"},
      {"abc", 0, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Wrap(c.in, c.limit, "", Method::WideChar), c.want) << c.in;
  // The third argument adds break characters, which stay at the end of the line like a hyphen:
  // "a/" fills both cells.
  EXPECT_EQ(Wrap("a/b/c", 2, "/", Method::WideChar), "a/\nb/\nc");
  EXPECT_EQ(Wrap(s(kFamily) + s(kFamily), 2, "", Method::Grapheme), s(kFamily) + "\n" + s(kFamily));
}

TEST(Wrap, NoLineExceedsTheLimit) {
  const std::string texts[] = {
      "Lorem ipsum dolor sit amet, consectetur-adipiscing elit, sed do eiusmod tempor",
      "\x1b[1mvery\x1b[m   spaced     \x1b[4mwords\x1b[m and-a-very-long-hyphenated-compound",
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac",
  };
  for (const auto& text : texts) {
    // Limits start at 2 because a wide character can't fit in one cell.
    for (int limit = 2; limit < 30; ++limit) {
      const std::string out = Wrap(text, limit, "", Method::WideChar);
      std::size_t start = 0;
      // With <= an empty last line is measured too. The loop still ends, since the last pass sets
      // start to one past the size.
      while (start <= out.size()) {
        std::size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        EXPECT_LE(Width(std::string_view(out).substr(start, nl - start), Method::WideChar), limit)
            << text << " at " << limit;
        start = nl + 1;
      }
      // Sequences are stripped first, as one standing between the spaces and the newline would
      // hide a run of trailing blanks.
      EXPECT_EQ(Strip(out).find("  \n"), std::string::npos);
    }
  }
}

TEST(Wordwrap, NeverBreaksAWord) {
  // The 12-cell word overflows the limit of 5 and stays whole, where Wrap would split it.
  EXPECT_EQ(Wordwrap("abcdefghijkl xy", 5, "", Method::WideChar), "abcdefghijkl\nxy");
  EXPECT_EQ(Wordwrap("ab cd ef", 5, "", Method::WideChar), "ab cd\nef");
}

TEST(Hardwrap, BreaksAnywhere) {
  EXPECT_EQ(Hardwrap("abcdef", 4, false, Method::WideChar), "abcd\nef");
  EXPECT_EQ(Hardwrap("abcd efgh", 4, false, Method::WideChar), "abcd\nefgh");
  // The flag decides whether a space at the start of a broken line is kept. Kept, it uses a cell,
  // so "efgh" no longer fits and h moves to a third line.
  EXPECT_EQ(Hardwrap("abcd efgh", 4, true, Method::WideChar), "abcd\n efg\nh");
  EXPECT_EQ(Hardwrap("\x1b[1mabcdef\x1b[m", 3, true, Method::WideChar), "\x1b[1mabc\ndef\x1b[m");
  // The wide character would make 1+2 = 3 cells, so it moves down whole and leaves the first line
  // one cell short.
  EXPECT_EQ(Hardwrap("a\xe6\x97\xa5" "b", 2, true, Method::WideChar), "a\n\xe6\x97\xa5\nb");
  EXPECT_EQ(Hardwrap(s(kFamily) + "ab", 3, true, Method::Grapheme), s(kFamily) + "a\nb");
}

}  // namespace
}  // namespace dornic::tui
