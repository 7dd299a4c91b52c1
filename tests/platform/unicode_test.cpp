/*
 * Pins down case mapping, character classes and normalization for UTF-8 text and single code
 * points. Most tests walk a constexpr table with one loop and stream the input into the failure
 * text, so a failing row can be told from its neighbours. The tests share no state and can run in
 * any order. Malformed input is part of the contract: it becomes U+FFFD and is not dropped or
 * reported.
 */
#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace dornic::platform {
namespace {

struct Case {
  std::string_view in, want;
};

TEST(SimpleFold, FoldsEachCodePointWithoutExpanding) {
  // The literals are split, as in "\x9f" "e", because a hex escape takes in every hex digit that
  // follows it; joined, the "e" would become part of the escape.
  constexpr Case kCases[] = {
      {"", ""},
      {"Hello World", "hello world"},
      {"Stra\xc3\x9f" "e", "stra\xc3\x9f" "e"},  // ß does not become "ss"
      {"STRASSE", "strasse"},
      {"\xcf\x82", "\xcf\x83"},                    // final sigma folds to sigma
      {"\xce\xa3", "\xcf\x83"},
      {"\xe2\x84\xaa", "k"},                       // Kelvin sign
      {"\xc4\xb0", "\xc4\xb0"},                    // dotted capital I has no simple fold
      {"A\xff" "B", "a\xef\xbf\xbd" "b"},           // invalid byte becomes U+FFFD
  };
  for (auto [in, want] : kCases) EXPECT_EQ(SimpleFold(in), want) << in;
}

TEST(SimpleLower, LowersEachCodePoint) {
  // The cut-off sequence E2 98 gives two U+FFFD, one for each byte, not one for the whole
  // sequence.
  constexpr Case kCases[] = {
      {"ABC def", "abc def"},
      {"\xcf\x82", "\xcf\x82"},  // final sigma is already lower case
      {"\xc4\xb0", "i"},         // dotted capital I lowers to plain i
      {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},
      {"\xe2\x98", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(SimpleLower(in), want) << in;
}

struct RuneCase {
  char32_t r;
  bool want;
};

TEST(IsSpace, AcceptsUnicodeWhiteSpace) {
  constexpr RuneCase kCases[] = {
      {'\t', true},    {'\n', true},    {'\v', true},    {'\f', true},    {'\r', true},
      {' ', true},     {0x85, true},    {0xA0, true},    {0x1680, true},  {0x2000, true},
      {0x200A, true},  {0x2028, true},  {0x2029, true},  {0x202F, true},  {0x3000, true},
      {'a', false},    {0x1C, false},   {0x200B, false}, {0xFEFF, false}, {0x180E, false},
      {0x110000, false},
  };
  for (auto [r, want] : kCases) EXPECT_EQ(IsSpace(r), want) << std::hex << static_cast<unsigned>(r);
}

// Of the spaces, U+0020 alone counts as printable: U+00A0 and U+3000 are accepted by IsSpace above
// but refused here. 0x110000 lies just past the last code point and must simply give false.
TEST(IsPrint, AcceptsGraphicCharactersAndTheAsciiSpace) {
  constexpr RuneCase kCases[] = {
      {'a', true},      {'~', true},      {' ', true},       {0x301, true},   {0x263A, true},
      {0x1F600, true},  {0xFFFD, true},   {0x4E2D, true},    {'\t', false},   {0x7F, false},
      {0x85, false},    {0xA0, false},    {0xAD, false},     {0x3000, false}, {0x2028, false},
      {0xE000, false},  {0xD800, false},  {0x10FFFF, false}, {0x110000, false},
  };
  for (auto [r, want] : kCases) EXPECT_EQ(IsPrint(r), want) << std::hex << static_cast<unsigned>(r);
}

TEST(IsLetterAndIsUpper, FollowTheGeneralCategory) {
  EXPECT_TRUE(IsLetter('a'));
  EXPECT_TRUE(IsLetter(0x4E2D));
  EXPECT_FALSE(IsLetter('1'));
  EXPECT_FALSE(IsLetter(0x301));
  EXPECT_TRUE(IsUpper('A'));
  EXPECT_TRUE(IsUpper(0x130));
  EXPECT_FALSE(IsUpper('a'));
  EXPECT_FALSE(IsUpper(0x1C5));  // title case is not upper case
  EXPECT_FALSE(IsUpper(0x110000));
}

TEST(Normalization, ComposesAndDecomposes) {
  constexpr Case kNFC[] = {
      {"abc", "abc"},
      {"e\xcc\x81", "\xc3\xa9"},
      {"\xe2\x84\xab", "\xc3\x85"},  // Angstrom sign
      {"\xc3\xa9", "\xc3\xa9"},
      {"a\xff", "a\xef\xbf\xbd"},
  };
  for (auto [in, want] : kNFC) EXPECT_EQ(NFC(in), want) << in;
  // ED A0 80 encodes a surrogate, which UTF-8 forbids, so each of its three bytes is replaced
  // separately.
  constexpr Case kNFD[] = {
      {"abc", "abc"},
      {"\xc3\xa9", "e\xcc\x81"},
      {"e\xcc\x81", "e\xcc\x81"},
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (auto [in, want] : kNFD) EXPECT_EQ(NFD(in), want) << in;
}

}  // namespace
}  // namespace dornic::platform
