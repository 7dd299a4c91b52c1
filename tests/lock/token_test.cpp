/*
 * Covers the life of a lock token: making it, digesting it, matching it against a stored value,
 * and keeping it in a file for a later session. Records hold the digest, while a token file holds
 * the clear token and the purpose it was taken for. The file's name is built from the lock key and
 * a hash of the purpose, so it can be found by purpose, or by trying every file of a key against
 * the record. The KeptTest cases run these steps on real files in the fixture's lock directory.
 */
#include "lock/token.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/digest.h"

namespace dornic::lock {
namespace {

// Stands for any well-formed digest part of a token file name; the name check looks at its form
// only.
const std::string hex64(64, 'a');

TEST(Tokens, AreThirtyTwoLowercaseHexDigitsAndDifferEachTime) {
  std::string a = newToken().value(), b = newToken().value();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  // A fixed input pins the stored form, the prefix "sha256:" and 64 hex digits. Records already on
  // disk stop matching if it changes.
  EXPECT_EQ(digestToken("test"), "sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
}

TEST(TokenMatches, ComparesDigestsOrClearTokensWhole) {
  std::string tok = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string stored, presented;
    bool want;
  };
  // A stored value with the prefix is compared by digest, another one as clear text, and both over
  // the full length. Presenting the digest itself fails, so reading a record is not enough to own
  // the lock. An empty token matches nothing, not even an empty stored value.
  const Case cases[] = {
      {digestToken(tok), tok, true},
      {digestToken(tok), "0123456789abcdef0123456789abcdee", false},
      {digestToken(tok), "", false},
      {"", "", false},
      {tok, tok, true},
      {tok, tok.substr(0, 31), false},
      {tok, tok + "0", false},
      {tok, "0123456789abcdef0123456789abcdee", false},
      {digestToken(tok), digestToken(tok), false},
      {"sha256:", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenMatches(c.stored, c.presented), c.want) << c.stored << " / " << c.presented;
}

TEST(ParseTokenFile, SplitsAtTheFirstLineFeed) {
  using Parsed = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    std::string_view data;
    Parsed want;
  };
  // Everything after the first line feed is the purpose, less one final line feed: "tok\na\n\n"
  // gives "a\n". A purpose may thus span lines, but a token cannot. Without a line feed, or with
  // an empty token, there is no result.
  const Case cases[] = {
      {"tok\nfix-a\n", std::pair{"tok", "fix-a"}},
      {"tok\nfix-a", std::pair{"tok", "fix-a"}},
      {"tok\n", std::pair{"tok", ""}},
      {"tok\na\nb\n", std::pair{"tok", "a\nb"}},
      {"tok\na\n\n", std::pair{"tok", "a\n"}},
      {"tok", std::nullopt},
      {"\nfix-a\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTokenFile(c.data), c.want) << c.data;
}

TEST(IsTokenFileOf, NeedsTheKeyAndExactlySixtyFourLowercaseHexDigits) {
  struct Case {
    std::string name;
    bool want;
  };
  // The dot after the key counts: "_mainx" followed by a digest must not pass as a file of
  // "_main", or removing one key's files could reach another's.
  const Case cases[] = {
      {"_main." + hex64 + ".token", true},
      {"_main." + std::string(64, '9') + ".token", true},
      {"wt-a." + hex64 + ".token", false},
      {"_main." + std::string(64, 'A') + ".token", false},
      {"_main." + std::string(63, 'a') + ".token", false},
      {"_main." + std::string(65, 'a') + ".token", false},
      {"_main." + std::string(63, 'a') + "g.token", false},
      {"_main." + hex64 + ".json", false},
      {"_mainx" + hex64 + ".token", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTokenFileOf(c.name, "_main"), c.want) << c.name;
}

class KeptTest : public LockTest {
 protected:
  std::string path(const std::string& purpose) const { return locks->tokenPath("_main", purpose); }
};

TEST_F(KeptTest, WritesTokenAndPurposeWithModeSixHundred) {
  ASSERT_TRUE(locks->writeTokenFile("_main", "tok", "fix-a"));
  // Hashing the purpose gives a file name of fixed length whatever characters the purpose
  // contains.
  EXPECT_EQ(path("fix-a"), locks->dir + "/_main." + platform::Sha256Hex("fix-a") + ".token");
  EXPECT_EQ(testutil::ReadFile(path("fix-a")), "tok\nfix-a\n");
  EXPECT_EQ(testutil::Mode(path("fix-a")), 0600u);
  // An empty purpose is a success that writes no file, as the listing below confirms.
  ASSERT_TRUE(locks->writeTokenFile("_main", "tok", ""));
  auto paths = locks->tokenFilePaths("_main");
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, std::vector<std::string>{path("fix-a")}) << "nothing for an empty purpose";
}

TEST_F(KeptTest, SessionTokenFindsTheTokenOfThePurpose) {
  ASSERT_TRUE(locks->writeTokenFile("_main", "tok", "fix-a"));
  struct Case {
    std::string token, purpose, want;
  };
  // A token given by the caller wins over the kept one. With no token, the purpose picks the file,
  // and a purpose without a file yields an empty token and no failure.
  const Case cases[] = {
      {"given", "fix-a", "given"}, {"", "", ""}, {"", "fix-a", "tok"}, {"", "fix-b", ""},
  };
  for (const auto& c : cases) {
    auto t = locks->SessionToken("_main", c.token, c.purpose);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, c.want) << c.token << "/" << c.purpose;
  }
  // A file holding another purpose than its name says, or none at all.
  testutil::WriteFile(path("fix-b"), "tok2\n");
  auto t = locks->SessionToken("_main", "", "fix-b");
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, "");
}

TEST_F(KeptTest, KeptTokenAnswersTheFileMatchingTheRecord) {
  Time t = at(1'800'000'000);
  // The record names the purpose fix-a, but its token will be kept under fix-c. The match goes by
  // digest of the token, not by purpose.
  Status held{.Key = "_main", .Record = record(digestToken("mine"), "fix-a", t), .IsHeld = true};
  auto none = locks->KeptToken(held);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "") << "no files, no failure";

  ASSERT_TRUE(locks->writeTokenFile("_main", "other", "fix-b"));
  ASSERT_TRUE(locks->writeTokenFile("_main", "mine", "fix-c"));
  // The name is well formed but the content has no line feed, so it does not parse and is passed
  // over without a failure.
  testutil::WriteFile(locks->dir + "/_main." + std::string(64, 'b') + ".token", "garbage");
  auto kept = locks->KeptToken(held);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "mine");

  Status free{.Key = "_main"};
  auto empty = locks->KeptToken(free);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
}

TEST_F(KeptTest, RemoveTokenFilesTakesOnlyThoseOfTheToken) {
  ASSERT_TRUE(locks->writeTokenFile("_main", "one", "fix-a"));
  ASSERT_TRUE(locks->writeTokenFile("_main", "one", "fix-b"));
  ASSERT_TRUE(locks->writeTokenFile("_main", "two", "fix-c"));
  ASSERT_TRUE(locks->writeTokenFile("wt-x", "one", "fix-a"));
  // A file goes only if its key and token match and its path is not the one to keep. Here that
  // leaves fix-a alone to be removed.
  ASSERT_TRUE(locks->removeTokenFiles("_main", "one", path("fix-b")));
  EXPECT_FALSE(testutil::Exists(path("fix-a")));
  EXPECT_TRUE(testutil::Exists(path("fix-b"))) << "the kept path is spared";
  EXPECT_TRUE(testutil::Exists(path("fix-c")));
  EXPECT_TRUE(testutil::Exists(locks->tokenPath("wt-x", "fix-a")));

  ASSERT_TRUE(locks->removeTokenFiles("_main", "", ""));
  EXPECT_TRUE(testutil::Exists(path("fix-b"))) << "an empty token removes nothing";

  ASSERT_TRUE(locks->removeAllTokenFiles("_main"));
  auto paths = locks->tokenFilePaths("_main");
  ASSERT_TRUE(paths);
  EXPECT_TRUE(paths->empty());
  EXPECT_TRUE(testutil::Exists(locks->tokenPath("wt-x", "fix-a")));
}

TEST_F(KeptTest, UnreadableFilesAreCollectedAndTheRestStillVisited) {
  // A dangling link in the place of a token file is no regular file: its
  // failure is collected while the other files are still removed.
  ASSERT_TRUE(locks->writeTokenFile("_main", "one", "fix-a"));
  // The name passes as a token file of "_main", so the removal has to look at it. Whichever order
  // the directory lists the files in, both good ones must be gone afterwards.
  std::string bad = locks->dir + "/_main." + std::string(64, 'c') + ".token";
  ASSERT_EQ(::symlink("/nonexistent-dir/x", bad.c_str()), 0);
  ASSERT_TRUE(locks->writeTokenFile("_main", "one", "fix-b"));
  auto r = locks->removeTokenFiles("_main", "one", "");
  EXPECT_FALSE(testutil::Exists(path("fix-a")));
  EXPECT_FALSE(testutil::Exists(path("fix-b")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with(bad + ": ")) << r.error().Message();
}

}  // namespace
}  // namespace dornic::lock
