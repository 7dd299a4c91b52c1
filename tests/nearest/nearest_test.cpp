#include "nearest/nearest.h"

#include <gtest/gtest.h>

namespace dornic::nearest {
namespace {

TEST(EditDistance, CountsCodePointsOfTheLowerCasedTexts) {
  struct Case {
    std::string_view a, b;
    int want;
  };
  constexpr Case kCases[] = {
      {"", "", 0},
      {"show", "show", 0},
      {"Show", "show", 0},
      {"SHOW", "show", 0},
      {"shwo", "show", 2},          // a transposition is two substitutions
      {"lst", "list", 1},
      {"ver", "version", 4},
      {"", "abc", 3},
      {"abc", "", 3},
      {"kitten", "sitting", 3},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", 0},  // été and ÉTÉ: case folded, counted per character
      {"\xc3\xa9", "e", 1},                            // one code point, not two bytes
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5", 1},
  };
  for (auto [a, b, want] : kCases) EXPECT_EQ(EditDistance(a, b), want) << a << " / " << b;
}

TEST(EditDistance, UsesFullLowerCaseMapping) {
  // U+0130 lower-cases to "i" followed by U+0307 under the full mapping.
  EXPECT_EQ(EditDistance("\xc4\xb0", "i\xcc\x87"), 0);
}

TEST(IsNear, AcceptsSmallDistancesAndPrefixes) {
  struct Case {
    std::string_view typed, candidate;
    bool want;
  };
  constexpr Case kCases[] = {
      {"lst", "list", true},   {"ver", "version", true}, {"VER", "version", true}, {"", "anything", true},
      {"frobnicate", "show", false}, {"shwo", "show", true}, {"xyz", "list", false},
  };
  for (auto [typed, candidate, want] : kCases) EXPECT_EQ(IsNear(typed, candidate), want) << typed << " / " << candidate;
}

TEST(Closest, TakesTheSmallestDistanceAndTheEarliestOnTies) {
  EXPECT_EQ(Closest("shw", {"list", "show", "shop"}), "show");
  EXPECT_EQ(Closest("sho", {"shop", "show"}), "shop");
  EXPECT_EQ(Closest("sho", {"show", "shop"}), "show");
  EXPECT_EQ(Closest("x", {"only"}), "only");
}

TEST(Ranked, KeepsNearNamesAndSharedWordsBestFirst) {
  struct Case {
    std::string_view typed;
    std::vector<std::string> names, want;
  };
  const Case kCases[] = {
      {"login-timeout", {"login-timeout-race", "refresh-retry", "logout"}, {"login-timeout-race"}},
      {"ui-x", {"ui-theme"}, {}},  // "ui" has fewer than three letters
      {"", {"a", "b"}, {}},
      {"abcd", {"abcx", "abxx", "abce", "abcy"}, {"abce", "abcx", "abcy"}},  // equal distance: byte order, fourth dropped
      {"alpha-beta", {"alpha-beta-gamma", "gamma-alpha", "alpha-betx"}, {"alpha-betx", "alpha-beta-gamma", "gamma-alpha"}},
      {"Login", {"login", "logins"}, {"login", "logins"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(Ranked(c.typed, c.names), c.want) << c.typed;
}

TEST(Ranked, MoreSharedWordsWinAtEqualDistance) {
  // Both are 6 edits away from the typed text; the one sharing two words comes first.
  EXPECT_EQ(Ranked("cache-index-x", {"cache-zzzzzz-x", "cache-index-zzzzzz"}),
            (std::vector<std::string>{"cache-index-zzzzzz", "cache-zzzzzz-x"}));
}

TEST(SharedWordCount, CountsDistinctTypedWordsOfThreeLetters) {
  EXPECT_EQ(sharedWordCount("login-login-timeout", "login-timeout-race"), 2);
  EXPECT_EQ(sharedWordCount("ab-cde", "ab-cde"), 1);
  EXPECT_EQ(sharedWordCount("a1b2-cde", "a1b2"), 0);  // two letters only
  EXPECT_EQ(letterCount("a1-b\xc3\xa9"), 3);
}

}  // namespace
}  // namespace dornic::nearest
