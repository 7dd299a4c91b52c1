#include "termsafe/escape.h"

#include <gtest/gtest.h>

namespace dornic::termsafe {
namespace {

struct Case {
  std::string_view in, want;
};

TEST(Escape, ShowsControlsAndInvalidBytesAndKeepsTheRest) {
  constexpr Case kCases[] = {
      {"", ""},
      {"plain\ttext\nwith lines\n", "plain\ttext\nwith lines\n"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"one\r\ntwo\r\n", "one\\x0d\ntwo\\x0d\n"},
      {"del\x7f", "del\\x7f"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"\x01\x1f", "\\x01\\x1f"},
      {"\xc2\x85", "\\x85"},                 // NEL, a C1 control: one escape of its code
      {"\xc2\x9b" "2J", "\\x9b2J"},          // the one-character CSI
      {"\xc2\x80\xc2\x9f", "\\x80\\x9f"},    // both ends of the C1 range
      {"\xc2\xa0", "\xc2\xa0"},              // U+00A0 is just past the C1 range
      {"\xff", "\\xff"},
      {"\xe2\x82", "\\xe2\\x82"},            // truncated sequence: one escape per byte
      {"\xe2\x82" "a", "\\xe2\\x82a"},
      {"\x80", "\\x80"},                     // stray continuation byte
      {"\xc0\xaf", "\\xc0\\xaf"},            // overlong '/'
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},   // overlong in three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},   // surrogate U+D800
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},      // a real U+FFFD is copied
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},  // U+10FFFF, the last code point
  };
  for (auto [in, want] : kCases) EXPECT_EQ(Escape(in), want) << in;
}

// Pieces that end with a line feed, or are followed by ASCII, escape one
// after another as their concatenation does, a sequence cut at a piece's
// end included.
TEST(EscapeTo, AppendsPiecesAsTheirConcatenationEscapes) {
  struct Pieces {
    std::string_view first, second, third;
  };
  constexpr Pieces kCases[] = {
      {"", "", ""},
      {"warning: w\n", "\x80\x9b text \xe2\x82", "elsewhere: e\n"},
      {"warning: \xe2\x82\xac\n", "caf\xc3\xa9\n", ""},
      {"", "\x1b[31m\xc2", "elsewhere: \x7f\n"},
      {"\n", "\xf0\x9f\x98", "e"},
  };
  for (auto [first, second, third] : kCases) {
    std::string got = "kept ";
    for (std::string_view piece : {first, second, third}) EscapeTo(got, piece);
    EXPECT_EQ(got, "kept " + Escape(std::string(first) + std::string(second) + std::string(third))) << second;
  }
}

TEST(EscapeLine, PutsTheTextOnOneLineThenEscapesIt) {
  constexpr Case kCases[] = {
      {"", ""},
      {"one\r\ntwo\nthree\rfour", "one two three four"},
      {"\n\n", "  "},
      {"\r\r\n", "  "},
      {"tab\tstays", "tab\tstays"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"a\xc2\x85" "b\xff", "a\\x85b\\xff"},  // NEL is no line break here: it is escaped
  };
  for (auto [in, want] : kCases) EXPECT_EQ(EscapeLine(in), want) << in;
}

TEST(IsTerminalControl, CoversC0DelAndC1ButNotTabOrLineFeed) {
  struct RuneCase {
    char32_t r;
    bool want;
  };
  constexpr RuneCase kCases[] = {
      {0, true},      {'\t', false}, {'\n', false}, {'\r', true},  {31, true},
      {' ', false},   {'~', false},  {127, true},   {128, true},   {159, true},
      {160, false},   {0xFFFD, false},
  };
  for (auto [r, want] : kCases) EXPECT_EQ(isTerminalControl(r), want) << static_cast<unsigned>(r);
}

}  // namespace
}  // namespace dornic::termsafe
