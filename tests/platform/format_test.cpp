/*
 * Pins the exact text that Quote and FormatList produce, using literal pairs of input and output,
 * so a changed escape shows up as a failing row.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

namespace dornic::platform {
namespace {

TEST(Quote, EscapesWhatDoesNotPrint) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x04\x1f\x7f", 4), R"("\x00\x04\x1f\x7f")"},
      {"abc\xff" "def", R"("abc\xffdef")"},
      {"\xe2\x98", R"("\xe2\x98")"},          // truncated sequence: each byte
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\xc0\x80", R"("\xc0\x80")"},          // overlong
      {"\xe2\x98\xba", "\"\xe2\x98\xba\""},    // U+263A prints
      {"Stra\xc3\x9f" "e", "\"Stra\xc3\x9f" "e\""},
      {"e\xcc\x81", "\"e\xcc\x81\""},          // combining mark prints
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},    // a real U+FFFD prints
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"!\xc2\xa0!\xe2\x80\x80!\xe3\x80\x80!", R"("!\u00a0!\u2000!\u3000!")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xc2\xad", R"("\u00ad")"},             // soft hyphen (format character)
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},         // private use
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(Quote(in), want) << testing::PrintToString(in);
}

TEST(FormatList, SeparatesBySpacesInBrackets) {
  // Elements are not quoted, so the text cannot be split back: "b c" looks like two elements, and
  // the empty last one shows as a trailing space.
  EXPECT_EQ(FormatList({}), "[]");
  EXPECT_EQ(FormatList({"a"}), "[a]");
  EXPECT_EQ(FormatList({"a", "b c", ""}), "[a b c ]");
}

}  // namespace
}  // namespace dornic::platform
