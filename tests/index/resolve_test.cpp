/*
 * Checks how typed text is resolved to an issue, and the neighbouring lookups for prefixes, name
 * holders and name lists. Filler writes rows straight into the index, so a test can build states
 * such as a refusal with no file row behind it; Commit comes before the queries. The functions
 * that take a connection, resolved and PrefixCandidates, are called inside a snapshot. The final
 * fixture writes issue files and opens an index over them, so there the verdicts are computed.
 * Messages are compared as whole strings, so a change in wording or in the order of matches breaks
 * these tests.
 */
#include "index/resolve.h"

#include <gtest/gtest.h>

#include "index/query_fixture.h"
#include "index/storefixture.h"
#include "platform/format.h"
#include "tree/errors.h"

namespace dornic::index {
namespace {

using testing::Filler;
using testing::IssuePath;
using testing::NotePath;
using testing::QueryStore;

// Members api, api-v2, fix-login (alias login-bug), shared (its id refused
// as a duplicate), orbit; a left-out orphan-x without a refusal; an
// unusable name broken; dup repeated in two left-out files.
class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Filler f(*s.ix);
    f.Issue({.path = IssuePath("api"), .id = "api"});
    f.Issue({.path = IssuePath("api-v2"), .id = "api-v2"});
    f.Issue({.path = IssuePath("fix-login"), .id = "fix-login", .aliases = {"login-bug"}});
    f.Issue({.path = IssuePath("shared"), .id = "shared"});
    f.Issue({.path = IssuePath("orbit"), .id = "orbit"});
    // This id gets a file row but no name verdict, so an exact lookup has no refusal to report,
    // while a prefix search still sees the id.
    f.Issue({.path = IssuePath("dup/orphan-x"), .id = "orphan-x", .parent = "dup", .verdict = "below-repeated-id"});
    f.Issue({.path = IssuePath("dup"), .id = "dup", .verdict = "repeated-id"});
    // The true argument selects the closed directory, giving .dornic/issues-closed/dup.md, so the
    // same id sits at two paths.
    f.Issue({.path = IssuePath("dup", true), .id = "dup", .verdict = "repeated-id"});
    f.NameVerdict("issue", "dup", "duplicate", IssuePath("dup"), IssuePath("dup", true));
    // The two flags go with the two paths: other.md holds the name as an alias, shared.md as its
    // id. The file row for shared is itself usable, so this also checks that a refusal wins over a
    // usable row.
    f.NameVerdict("issue", "shared", "duplicate", ".dornic/issues/other.md", IssuePath("shared"), true, false);
    f.NameVerdict("issue", "broken", "unusable", IssuePath("broken"), "");
    f.Commit();
  }
  QueryStore s;
};

TEST_F(ResolveTest, ResolvesByIdAliasAndUniquePrefix) {
  struct Case {
    const char* arg;
    const char* want;  // an id, or the error's text
  };
  // An exact id beats a longer match, so "api" resolves although api-v2 starts with it, while "ap"
  // is ambiguous. Arguments are normalised first: "Fix  Login" becomes fix-login, with case folded
  // and the run of spaces turned into one hyphen. The hyphen in "api-" is kept, which rules out
  // api and leaves api-v2. "du" has the single candidate dup, whose refusal is then reported.
  // Error texts quote the argument as typed, hence BROKEN in capitals.
  const Case cases[] = {
      {"api", "api"},
      {"api-", "api-v2"},
      {"api-v", "api-v2"},
      {"ap", "ambiguous id prefix \"ap\": matches api, api-v2"},
      {"Fix  Login", "fix-login"},
      {"FIX-LOGIN", "fix-login"},
      {" fix login ", "fix-login"},
      {"login-bug", "fix-login"},
      {"Login Bug", "fix-login"},
      {"login-b", "id \"login-b\" not found"},  // an alias prefix is no candidate
      {"fix", "fix-login"},
      {"", "id \"\" not found"},
      {"   ", "id \"   \" not found"},
      {"or", "ambiguous id prefix \"or\": matches orbit, orphan-x"},  // left-out ids are candidates
      {"orp", "id \"orp\" not found"},  // only a left-out file, no refusal
      {"Dup", ".dornic/issues/dup.md: duplicate id \"dup\", also at .dornic/issues-closed/dup.md"},
      {"du", ".dornic/issues/dup.md: duplicate id \"dup\", also at .dornic/issues-closed/dup.md"},
      {"shared", ".dornic/issues/other.md: duplicate alias \"shared\": the id of .dornic/issues/shared.md"},
      {"BROKEN", "id \"BROKEN\" not found: .dornic/issues/broken.md is invalid"},
      {"\xc3\xa9t\xc3\xa9", "id \"\xc3\xa9t\xc3\xa9\" not found"},
  };
  for (const Case& c : cases) {
    auto got = Resolve(*s.ix, c.arg);
    // One string comparison covers both outcomes: an unexpected success prints the id where the
    // error text was wanted.
    EXPECT_EQ(got ? got->ID : got.error().Message(), c.want) << c.arg;
  }
}

TEST_F(ResolveTest, ErrorsAnswerToTheirSentinels) {
  auto notFound = Resolve(*s.ix, "nothing here");
  ASSERT_FALSE(notFound.has_value());
  auto* nf = platform::As<tree::NotFoundError>(notFound.error());
  ASSERT_NE(nf, nullptr);
  // Arg holds the text as typed, with its space, not the normalised form.
  EXPECT_EQ(nf->Arg, "nothing here");
  EXPECT_TRUE(platform::Is(Resolve(*s.ix, "ap").error(), tree::ErrAmbiguous));
  EXPECT_TRUE(platform::Is(Resolve(*s.ix, "shared").error(), tree::ErrDuplicate));
  auto unusable = Resolve(*s.ix, "broken");
  // An unusable name answers to ErrNotFound and also carries an UnusableError, so a caller testing
  // just the sentinel still treats it as not found.
  EXPECT_TRUE(platform::Is(unusable.error(), tree::ErrNotFound));
  EXPECT_NE(platform::As<tree::UnusableError>(unusable.error()), nullptr);
}

// Unlike Resolve, ResolvePrefix has no exact-match step: "api" is ambiguous here though Resolve
// accepts it, and the full alias login-bug finds nothing because aliases are not prefix
// candidates.
TEST_F(ResolveTest, ResolvePrefixSkipsExactNames) {
  auto api = ResolvePrefix(*s.ix, "api");
  ASSERT_FALSE(api.has_value());
  EXPECT_EQ(api.error().Message(), "ambiguous id prefix \"api\": matches api, api-v2");
  auto alias = ResolvePrefix(*s.ix, "login-bug");
  ASSERT_FALSE(alias.has_value());
  EXPECT_EQ(alias.error().Message(), "id \"login-bug\" not found");
  auto fix = ResolvePrefix(*s.ix, "fix-l");
  ASSERT_TRUE(fix.has_value());
  EXPECT_EQ(fix->Path, IssuePath("fix-login"));
}

TEST_F(ResolveTest, ResolvedIdWithoutUsableRowIsNotFound) {
  // The checks in this callback are EXPECT, not ASSERT, because a failing ASSERT does a bare
  // return, which does not compile in a lambda returning Result.
  auto ok = s.ix->snapshot([&](sqlite::Conn& q) -> Result<> {
    // The typed argument serves the message, while the lookup goes by orphan-x, an id whose one
    // file is left out.
    auto e = resolved(*s.ix, q, "Typed Arg", "orphan-x");
    EXPECT_FALSE(e.has_value());
    EXPECT_EQ(e.error().Message(), "id \"Typed Arg\" not found");
    EXPECT_TRUE(platform::Is(e.error(), tree::ErrNotFound));
    // This failure matches the sentinel without being a NotFoundError, so callers must test with
    // Is rather than rely on As giving a pointer.
    EXPECT_EQ(platform::As<tree::NotFoundError>(e.error()), nullptr);
    return {};
  });
  ASSERT_TRUE(ok.has_value());
}

// The bound is the exclusive end of a byte range holding the strings that start with the prefix.
// For "api-" it is "api.", since '.' follows '-' in ASCII, so the range takes in api-v2 but not
// api. A trailing 0xFF cannot be raised, so it is dropped and the byte before it goes up: "a\xff"
// gives "b". When nothing is left there is no bound.
TEST(PrefixUpperBound, RaisesTheLastByteAfterDroppingFF) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"a", "b"},
      {"api-", "api."},
      {"az", "a{"},
      {"\xc3\xa9", "\xc3\xaa"},
      {"a\xff", "b"},
      {"a\xff\xff", "b"},
      {"\xff", std::nullopt},
      {"\xff\xff", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(prefixUpperBound(c.in), c.want) << platform::Quote(c.in);
}

// The range query must give exactly what the character-counting substr test
// gives, for ASCII and multi-byte prefixes alike (a prefix is normalised
// text, so always UTF-8); a prefix of 0xFF bytes has no upper bound.
TEST(PrefixCandidates, EqualTheSubstrLengthTest) {
  QueryStore s;
  Filler f(*s.ix);
  // The ids sit on range edges. In UTF-8 U+00E9 is C3 A9 and U+00EA is C3 AA, so the second is
  // exactly the excluded upper bound of the first. U+00FF is C3 BF, which must not be confused
  // with the raw byte 0xFF.
  const std::vector<std::string> ids = {"a",  "ab",        "abc",       "b",       "\u00e9", "\u00e9t\u00e9",
                                        "\u00ea", "\u20ac", "a\u20ac", "\u00ff", "\u00ffa", "\xff", "\xff\xff"};
  for (std::size_t i = 0; i < ids.size(); i++)
    f.Issue({.path = ".dornic/issues/f" + std::to_string(i) + ".md", .id = ids[i]});
  // This note id starts with "a" and must stay out of the issue candidates.
  f.Note({.path = NotePath("a-note"), .id = "a-note"});
  f.Commit();
  const std::vector<std::string> prefixes = {"a", "ab", "b", "\u00e9", "\u00e9t", "\u20ac", "\u00ff", "z", "abcd"};
  auto ok = s.ix->snapshot([&](sqlite::Conn& q) -> Result<> {
    snapshotNames names(*s.ix, q, issueNodes);
    for (const std::string& p : prefixes) {
      auto got = names.PrefixCandidates(p);
      EXPECT_TRUE(got.has_value());
      // DISTINCT and ORDER BY fix what PrefixCandidates must return: each id once, in sorted
      // order.
      auto want = strings(q,
                          "SELECT DISTINCT id FROM file_verdicts WHERE kind = ? AND substr(id, 1, length(?)) = ? "
                          "ORDER BY id",
                          "issue", p, p);
      EXPECT_TRUE(want.has_value());
      // EXPECT does not stop the test, so both results are checked again before being
      // dereferenced.
      if (got && want) {
        EXPECT_EQ(*got, *want) << platform::Quote(p);
      }
    }
    // A raw 0xFF is not valid UTF-8, so this prefix is checked against a literal list instead of
    // the character-counting query.
    auto ff = names.PrefixCandidates("\xff");
    EXPECT_EQ(ff.value_or(std::vector<std::string>{}), (std::vector<std::string>{"\xff", "\xff\xff"}));
    auto mb = names.PrefixCandidates("\u00e9");
    EXPECT_EQ(mb.value_or(std::vector<std::string>{}), (std::vector<std::string>{"\u00e9", "\u00e9t\u00e9"}));
    auto none = names.PrefixCandidates("");
    EXPECT_TRUE(none.has_value() && none->empty());
    return {};
  });
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
}

TEST(IssueHolder, AnswersHolderAndCleanness) {
  QueryStore s;
  {
    Filler f(*s.ix);
    f.Issue({.path = IssuePath("a/b"), .id = "b", .parent = "a", .aliases = {"bee"}});
    f.Commit();
  }
  auto byID = IssueHolder(*s.ix, "b");
  ASSERT_TRUE(byID.has_value()) << byID.error().Message();
  EXPECT_TRUE(byID->isFound);
  EXPECT_TRUE(byID->isClean);
  // The claim names the holder's id, and the flag tells whether the match came through an alias.
  // Asking for "bee" below therefore yields "b" with the flag set.
  EXPECT_EQ(byID->claim, (tree::Claim{IssuePath("a/b"), "b", false, tree::LiveClaim, ""}));
  auto byAlias = IssueHolder(*s.ix, "bee");
  ASSERT_TRUE(byAlias.has_value());
  EXPECT_TRUE(byAlias->isFound);
  EXPECT_EQ(byAlias->claim, (tree::Claim{IssuePath("a/b"), "b", true, tree::LiveClaim, ""}));
  auto free = IssueHolder(*s.ix, "free");
  ASSERT_TRUE(free.has_value());
  EXPECT_FALSE(free->isFound);
  // Cleanness describes the index as a whole, not the name asked for, so an unheld name can still
  // come back clean.
  EXPECT_TRUE(free->isClean);
}

TEST(IssueHolder, NotCleanWhenAnythingIsRefusedOrStale) {
  struct Case {
    const char* name;
    std::function<void(QueryStore&)> spoil;
  };
  // None of these changes touches issue a. Each one alone must clear isClean while a is still
  // found, so the two flags have to be worked out independently.
  const Case cases[] = {
      {"a claims row", [](QueryStore& s) { Filler f(*s.ix); f.Claim(IssuePath("x"), "issue", "x"); f.Commit(); }},
      {"a Note's name verdict",
       [](QueryStore& s) {
         Filler f(*s.ix);
         f.NameVerdict("note", "n", "unusable", NotePath("n"), "");
         f.Commit();
       }},
      {"a left-out file",
       [](QueryStore& s) {
         Filler f(*s.ix);
         f.Issue({.path = IssuePath("x"), .id = "x", .verdict = "repeated-id"});
         f.Commit();
       }},
      {"another process refreshed",
       [](QueryStore& s) { ASSERT_TRUE(s.ix->db.Exec("UPDATE meta SET value = 'X' WHERE key = 'generation'")); }},
      {"the last refresh warned", [](QueryStore& s) { s.ix->report.Warnings.push_back({}); }},
      {"no generation in the report", [](QueryStore& s) { s.ix->report.generation.clear(); }},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh store, so a leftover from one cannot make the next look unclean.
    QueryStore s;
    {
      Filler f(*s.ix);
      f.Issue({.path = IssuePath("a"), .id = "a"});
      f.Commit();
    }
    c.spoil(s);
    auto got = IssueHolder(*s.ix, "a");
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
    EXPECT_FALSE(got->isClean) << c.name;
    EXPECT_TRUE(got->isFound) << c.name;
  }
}

TEST(IsNameClaimed, IdsAliasesAndRefusalsOfEitherKind) {
  QueryStore s;
  Filler f(*s.ix);
  f.Issue({.path = IssuePath("a"), .id = "a", .aliases = {"ay"}});
  f.Issue({.path = IssuePath("x"), .id = "x", .verdict = "repeated-id"});
  f.Note({.path = NotePath("n"), .id = "n", .aliases = {"en"}});
  f.NameVerdict("note", "refused", "duplicate", NotePath("r1"), NotePath("r2"));
  f.Commit();
  // The first element spells out std::pair so that the list type can be deduced. A refused name
  // counts as claimed, but x, left out without a refusal, does not. "A" is not claimed although
  // "a" is, so names are matched as given and a caller must normalise beforehand.
  for (auto [name, want] : {std::pair{"a", true}, {"ay", true}, {"n", true}, {"en", true}, {"refused", true},
                            {"x", false}, {"free", false}, {"A", false}}) {
    auto got = IsNameClaimed(*s.ix, name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, want) << name;
  }
}

TEST(Names, IdsAndAliasesOfUsableNodesOnce) {
  QueryStore s;
  Filler f(*s.ix);
  f.Issue({.path = IssuePath("b"), .id = "b", .aliases = {"a", "zed"}});
  f.Issue({.path = IssuePath("a"), .id = "a"});
  f.Issue({.path = IssuePath("gone"), .id = "gone", .aliases = {"gone-alias"}, .verdict = "repeated-id"});
  f.Note({.path = NotePath("n"), .id = "n", .aliases = {"en"}});
  f.Commit();
  auto issues = IssueNames(*s.ix);
  ASSERT_TRUE(issues.has_value()) << issues.error().Message();
  // "a" is both an alias of b and the id of another issue, yet is listed once. The left-out issue
  // contributes neither its id nor its alias.
  EXPECT_EQ(*issues, (std::vector<std::string>{"a", "b", "zed"}));
  auto notes = NoteNames(*s.ix);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes, (std::vector<std::string>{"en", "n"}));
}

TEST(Resolve, UnknownStoredRefusalIsAnError) {
  QueryStore s;
  Filler f(*s.ix);
  f.NameVerdict("issue", "odd", "strange", IssuePath("odd"), "");
  f.Commit();
  auto got = Resolve(*s.ix, "odd");
  ASSERT_FALSE(got.has_value());
  // A refusal word the code does not know surfaces as an error naming the store, instead of
  // passing for a plain not-found.
  EXPECT_EQ(got.error().Message(), Path(s.store) + ": unknown refusal \"strange\" of issue \"odd\"");
}

// Verdicts written by the refresh itself: a repeated id is refused, a left-out
// file's id is still a prefix candidate, and the index is not clean.
class RealStoreResolve : public testing::StoreTest {};

TEST_F(RealStoreResolve, RepeatedIdAndPrefixes) {
  // No id is passed in for these files; the expected results show it comes from the file name, so
  // dup.md and p/dup.md both claim dup.
  Write(".dornic/issues/api.md", testing::IssueText("aliases: [gateway]\n"));
  Write(".dornic/issues/api-v2.md", testing::IssueText());
  Write(".dornic/issues/p.md", testing::IssueText());
  Write(".dornic/issues/dup.md", testing::IssueText());
  Write(".dornic/issues/p/dup.md", testing::IssueText());
  // The index is opened after the files are written, so opening it picks them up.
  auto ix = MustOpen();
  ASSERT_NE(ix, nullptr);
  struct Case {
    const char* arg;
    const char* want;
  };
  // "d" is not ambiguous, because two files with the same id make one candidate. The refusal names
  // p/dup.md first although dup.md sorts before it, so the paths are not in plain sorted order.
  const Case cases[] = {
      {"API", "api"},
      {"gateway", "api"},
      {"api v", "api-v2"},
      {"a", "ambiguous id prefix \"a\": matches api, api-v2"},
      {"dup", ".dornic/issues/p/dup.md: duplicate id \"dup\", also at .dornic/issues/dup.md"},
      {"d", ".dornic/issues/p/dup.md: duplicate id \"dup\", also at .dornic/issues/dup.md"},
      {"p", "p"},
  };
  for (const Case& c : cases) {
    auto got = Resolve(*ix, c.arg);
    EXPECT_EQ(got ? got->ID : got.error().Message(), c.want) << c.arg;
  }
  auto holder = IssueHolder(*ix, "api");
  ASSERT_TRUE(holder.has_value()) << holder.error().Message();
  EXPECT_TRUE(holder->isFound);
  // The repeated dup makes the index unclean even though api itself is held without dispute.
  EXPECT_FALSE(holder->isClean);
}

}  // namespace
}  // namespace dornic::index
