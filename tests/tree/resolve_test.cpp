/*
 * Checks how a name typed by a user becomes a node id, and which error comes back when it cannot.
 * Arguments are first normalised, then tried as an exact id or alias, then as a prefix of ids.
 * ResolveFixture loads one tree from two roots, and its tests put the same names through
 * ResolveIn, the tree's own Resolve, the prefix-only form and the exact Lookup, which differ in
 * what they accept. Answers that a loaded tree cannot give come from fakeReader, which stands
 * behind the same NameReader interface.
 */
#include "tree/resolve.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tree/fixture.h"
#include "tree/tree.h"

namespace dornic::tree {
namespace {

using platform::Is;
using ::testing::ElementsAre;
using testutil::TempDir;
using testutil::WriteFile;
using namespace tree::testing;

// A run of white space inside the argument becomes one hyphen and is dropped at either end, while
// hyphens already typed stay as they are, so "a--b" keeps both. Unicode spaces count as white
// space too, and a byte that is not valid UTF-8 becomes U+FFFD instead of failing.
TEST(NormalizeArg, LowerCaseAndHyphenatedWhiteSpace) {
  struct Case {
    std::string_view in, want;
  };
  // Several literals are split right after a hex escape because a hex escape takes every hex digit
  // that follows: "\x85b" would be read as one escape, not as byte 85 and the letter b.
  constexpr Case cases[] = {
      {"Retry Sync Later", "retry-sync-later"},
      {"  a \t\n\v\f\r b  ", "a-b"},
      {"a--b", "a--b"},
      {"a\xc2\x85"
       "b\xc2\xa0"
       "c\xe3\x80\x80"
       "d\xe2\x80\xa8"
       "e",
       "a-b-c-d-e"},
      {" \t ", ""},
      {"", ""},
      {"\xc3\x80\xc3\x89", "\xc3\xa0\xc3\xa9"},
      // Simple mappings, the same in every locale: no final sigma, no dot.
      {"\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x83"},
      {"\xc4\xb0", "i"},
      {"A\xff"
       "B",
       "a\xef\xbf\xbd"
       "b"},
      {"x_Y.z", "x_y.z"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(NormalizeArg(in), want) << in;
}

// One store with a name of every kind; see the comments at each file.
class ResolveFixture : public ::testing::Test {
 protected:
  // Each test gets a freshly written store. Adding a file here can change other tests: one more id
  // beginning with "man", for example, would make that prefix ambiguous.
  void SetUp() override {
    WriteFile(issues + "/retry-sync-later.md", "aliases: rsl\n");
    WriteFile(issues + "/retry-sync-now.md", "");
    WriteFile(issues + "/zed.md", "aliases: ret\n");  // an alias that begins ids
    WriteFile(issues + "/dup.md", "");                // repeated in both roots
    WriteFile(closed + "/dup.md", "");
    WriteFile(issues + "/dup/kid.md", "");  // below a repeated id
    WriteFile(issues + "/dupe-x.md", "");
    WriteFile(issues + "/mango.md", "");
    WriteFile(issues + "/orph/mango.md", "");         // a stray copy claims mango
    WriteFile(issues + "/br.md", "broken\n");         // does not parse
    WriteFile(issues + "/spoiled.md", "unusable\n");  // parses, cannot serve
    WriteFile(issues + "/b.md", "aliases: s\n");
    WriteFile(issues + "/k.md", "aliases: s\n");
    auto loaded = LoadContent({issues, closed}, "issue", ReadTestContent);
    // A fatal failure here keeps the test body from running, so no test works on an empty tree.
    ASSERT_TRUE(loaded) << loaded.error().Message();
    tree = std::move(*loaded);
  }
  // Turns a success or a failure into one string, so a table can hold both in one column. The
  // "error: " prefix keeps a message from being mistaken for an id.
  std::string text(const platform::Result<std::string>& r) {
    if (r) return *r;
    std::string m = r.error().Message();
    // Removes the temporary directory from every path in the message, since a duplicate error
    // names two. The added 1 takes the slash as well, leaving "issues/dup.md". Each pass shortens
    // the string, so the loop ends.
    for (std::size_t i; (i = m.find(t.Path() + "/")) != std::string::npos;) m.erase(i, t.Path().size() + 1);
    return "error: " + m;
  }

  TempDir t;
  // Both paths are built from t, so t has to be declared before them.
  std::string issues = t / "issues", closed = t / "closed";
  Tree tree;
};

// Runs each argument through ResolveIn and Tree::Resolve. They differ for br alone: its file does
// not parse, so ResolveIn refuses it while Resolve still returns the node.
TEST_F(ResolveFixture, ResolutionTable) {
  struct Case {
    std::string arg, want, wantNode;  // wantNode: Resolve's answer when it differs
  };
  // Shared by dup and by kid, which lies below it: asking for the child reports the clash of its
  // parent, even through the prefix "Ki".
  const std::string dupClash = R"(error: issues/dup.md: duplicate id "dup", also at closed/dup.md)";
  const Case cases[] = {
      {"retry-sync-later", "retry-sync-later", ""},
      {"Retry  Sync\tLater", "retry-sync-later", ""},
      {" RETRY\xc2\xa0SYNC\xe2\x80\x83NOW\n", "retry-sync-now", ""},
      {"rsl", "retry-sync-later", ""},
      {"ret", "zed", ""},  // the alias wins over the prefix of two ids
      {"retry", R"(error: ambiguous id prefix "retry": matches retry-sync-later, retry-sync-now)", ""},
      {"retry-sync-l", "retry-sync-later", ""},
      {"rs", R"(error: id "rs" not found)", ""},  // aliases never match by prefix
      {"b", "b", ""},                             // the exact id wins over the prefix of b and br
      {"du", R"(error: ambiguous id prefix "du": matches dup, dupe-x)", ""},  // left-out ids are candidates
      {"dup", dupClash, ""},
      {"dupe", "dupe-x", ""},
      {"kid", dupClash, ""},
      {"Ki", dupClash, ""},
      {"mango", R"(error: issues/orph/mango.md: duplicate id "mango", also at issues/mango.md)", ""},
      {"man", "mango", ""},  // a prefix names the member despite the refusal
      {"br", R"(error: id "br" not found: issues/br.md is invalid)", "br"},
      {" BR ", R"(error: id " BR " not found: issues/br.md is invalid)", "br"},
      {"spoiled", R"(error: id "spoiled" not found: issues/spoiled.md is invalid)", ""},
      {"spo", R"(error: id "spo" not found: issues/spoiled.md is invalid)", ""},
      {"s", R"(error: issues/k.md: duplicate alias "s": also an alias of issues/b.md)", ""},
      {"", R"(error: id "" not found)", ""},
      {"  ", R"(error: id "  " not found)", ""},
      {"nothing", R"(error: id "nothing" not found)", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(ResolveIn(tree, c.arg)), c.want) << c.arg;
    auto node = tree.Resolve(c.arg);
    // Reduces the node to its id, or passes its error on, so that text() can render both
    // resolvers' answers alike.
    EXPECT_EQ(text(node ? platform::Result<std::string>(node->ID) : platform::Fail(node.error())),
              c.wantNode.empty() ? c.want : c.wantNode)
        << c.arg;
  }
}

TEST_F(ResolveFixture, ErrorsAnswerToTheirSentinels) {
  struct Case {
    std::string arg;
    // Points at the sentinel itself, so the loop below can tell by address which of the three is
    // expected.
    const platform::Error* answers;
  };
  const Case cases[] = {{"nothing", &ErrNotFound},
                        {"spoiled", &ErrNotFound},
                        {"retry", &ErrAmbiguous},
                        {"dup", &ErrDuplicate},
                        {"s", &ErrDuplicate}};
  for (const Case& c : cases) {
    auto r = ResolveIn(tree, c.arg);
    ASSERT_FALSE(r) << c.arg;
    // Each error is tested against all three sentinels, so one that answers to a second sentinel
    // fails as well.
    for (const platform::Error* s : {&ErrNotFound, &ErrAmbiguous, &ErrDuplicate})
      EXPECT_EQ(Is(r.error(), *s), s == c.answers) << c.arg << " / " << s->Message();
  }
  // The capital letter shows that the error keeps the argument as typed, although the candidates
  // were found with its lower-case form.
  auto ambiguous = ResolveIn(tree, "Retry");
  const auto* a = platform::As<AmbiguousError>(ambiguous.error());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Arg, "Retry");
  EXPECT_THAT(a->Candidates, ElementsAre("retry-sync-later", "retry-sync-now"));
  auto unusable = ResolveIn(tree, "spoiled");
  const auto* u = platform::As<UnusableError>(unusable.error());
  ASSERT_NE(u, nullptr);
  // The error carries the full path; the short form in the other tables comes from text().
  EXPECT_EQ(u->Path, issues + "/spoiled.md");
}

// The argument is still normalised, so "ZE" finds zed, but aliases are not consulted: "rsl" fails
// here though ResolveIn accepts it. An empty prefix matches nothing rather than every id.
TEST_F(ResolveFixture, PrefixOnly) {
  EXPECT_EQ(text(ResolvePrefixIn(tree, "ZE")), "zed");
  EXPECT_EQ(text(ResolvePrefixIn(tree, "rsl")), R"(error: id "rsl" not found)");
  EXPECT_EQ(text(ResolvePrefixIn(tree, "")), R"(error: id "" not found)");
}

// Lookup does not normalise and does not try prefixes, so "RSL" and "retry" find nothing. It does
// return br and spoiled, which ResolveIn refuses, but no node for the repeated id dup.
TEST_F(ResolveFixture, LookupIsExact) {
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {{"rsl", "retry-sync-later"},
                        {"zed", "zed"},
                        {"RSL", ""},
                        {"retry sync later", ""},
                        {"br", "br"},
                        {"spoiled", "spoiled"},
                        {"dup", ""},
                        {"ret", "zed"},
                        {"retry", ""}};
  for (const Case& c : cases) {
    auto n = tree.Lookup(c.name);
    // An empty want stands for no node.
    EXPECT_EQ(n ? n->ID : "", c.want) << c.name;
  }
}

// dup has a file in both roots yet appears once, and kid is listed although resolving it is
// refused. The empty prefix gives no candidates.
TEST_F(ResolveFixture, PrefixCandidatesAreDistinctSortedIDs) {
  EXPECT_THAT(tree.PrefixCandidates("d").value(), ElementsAre("dup", "dupe-x"));
  EXPECT_THAT(tree.PrefixCandidates("").value(), ::testing::IsEmpty());
  EXPECT_THAT(tree.PrefixCandidates("k").value(), ElementsAre("k", "kid"));
}

// A reader of fixed answers, for the cases a loaded tree cannot produce.
class fakeReader : public NameReader {
 public:
  std::map<std::string, NameMatch> matches;
  std::vector<std::string> candidates;
  // A default-constructed Error tests false, so a reader fails only in the call whose error a case
  // has set.
  platform::Error matchErr, prefixErr;

  platform::Result<NameMatch> Match(const std::string& name) const override {
    if (matchErr) return platform::Fail(matchErr);
    auto it = matches.find(name);
    // An unknown name is a successful, empty match, not an error; this is what lets ResolveIn go
    // on to the prefix step.
    return it == matches.end() ? NameMatch{} : it->second;
  }
  // The prefix is ignored, so a case must itself list candidates that fit the "o" every case asks
  // for.
  platform::Result<std::vector<std::string>> PrefixCandidates(const std::string&) const override {
    if (prefixErr) return platform::Fail(prefixErr);
    return candidates;
  }
};

TEST(ResolveIn, ReaderAnswersATreeCannotGive) {
  const platform::Error broken = platform::New("index is gone");
  const Conflict dupConflict{"r/x.md", "r/y.md", "only", false, false};
  struct Case {
    std::string name;
    fakeReader reader;
    std::string want;
  };
  std::vector<Case> cases;
  // Builds a case around an empty reader and lets setup fill in just the fields that matter to it.
  auto add = [&](std::string name, auto setup, std::string want) {
    Case c{std::move(name), {}, std::move(want)};
    setup(c.reader);
    cases.push_back(std::move(c));
  };
  add(
      "match error", [&](fakeReader& r) { r.matchErr = broken; }, "index is gone");
  add(
      "prefix error", [&](fakeReader& r) { r.prefixErr = broken; }, "index is gone");
  add(
      "left-out id without a refusal", [](fakeReader& r) { r.candidates = {"only"}; }, R"(id "o" not found)");
  add(
      "candidate names a member only as an alias",
      [](fakeReader& r) {
        r.candidates = {"only"};
        // The match leads to "other", not to the candidate "only", so the candidate is no member
        // under its own id and the prefix finds nothing.
        r.matches["only"] = NameMatch{"other", true, NotRefused, {}};
      },
      R"(id "o" not found)");
  add(
      "candidate refused as a duplicate with no member",
      [&](fakeReader& r) {
        r.candidates = {"only"};
        r.matches["only"] = NameMatch{"", false, DuplicateRefusal, dupConflict};
      },
      R"(r/x.md: duplicate id "only", also at r/y.md)");
  add(
      "refusal of the exact name wins over its id",
      [&](fakeReader& r) {
        // The match holds both an id and a refusal; the refusal must decide, or "o" would resolve.
        r.matches["o"] = NameMatch{"o", false, UnusableRefusal, {"r/o.md", "", "o", false, false}};
      },
      R"(id "o" not found: r/o.md is invalid)");
  for (const Case& c : cases) {
    // "o" serves as an exact name and as a prefix of "only", so one argument reaches both steps.
    auto r = ResolveIn(c.reader, "o");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().Message(), c.want) << c.name;
  }
  fakeReader r;
  r.matchErr = broken;
  // Compares the error itself and not its text, so wrapping it on the way out would fail here even
  // if the message stayed the same.
  EXPECT_EQ(ResolveIn(r, "o").error(), broken);  // the reader's error, as it came
}

}  // namespace
}  // namespace dornic::tree
