/*
 * Pins ETag's output to exact strings for known inputs, so a change of hash, width or letter case
 * fails.
 */
#include "nodefile/etag.h"

#include <gtest/gtest.h>

namespace dornic::nodefile {
namespace {

TEST(ETag, IsFnv1a64InSixteenLowerCaseDigits) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"", "cbf29ce484222325"},
      {"a", "af63dc4c8601ec8c"},
      {"b", "af63df4c8601f1a5"},
      {"foobar", "85944171f73967e8"},
      {"hello\n", "a9bc80cca21f28b3"},
      {"a\r\nb", "4d4c4481d869115b"},
      {"98680", "0002ce23b3a76f4e"},  // below 2^60: padded with zeros
  };
  for (auto [in, want] : kCases) EXPECT_EQ(ETag(in), want) << in;
}

TEST(ETag, CoversEveryByteIncludingNul) {
  // The length 3 is passed because the constructor would otherwise stop at the NUL and leave just
  // "a".
  const std::string withNul("a\0b", 3);
  EXPECT_NE(ETag(withNul), ETag("ab"));
  EXPECT_NE(ETag("ab"), ETag("ba"));
  EXPECT_EQ(ETag(withNul).size(), 16u);
}

}  // namespace
}  // namespace dornic::nodefile
