/*
 * Exercises the operations that edit links between issues: dependencies, related links, and the
 * moves and removals that touch other issues' lists. Each test writes small issue files, calls an
 * operation on a fresh Ops from O(), and compares the whole resulting file with IssueText, so an
 * unwanted rewrite shows up as well as a missing one. Failures are told apart by the error types
 * found inside the returned error and by whether Written names an issue.
 */
#include <gtest/gtest.h>

#include "ops/fixture.h"
#include "reflist/reflist.h"
#include "tree/errors.h"

namespace dornic::ops::testing {
namespace {

class Links : public OpsTest {};
OPS_CATALOGS(Links);

// Finds a Refusal even when another error wraps it, as the ChangeError from RemoveDep does; the
// result is null when there is none.
const reflist::Refusal* refusalOf(const platform::Error& err) { return platform::As<reflist::Refusal>(err); }

TEST_P(Links, AddDepRefusals) {
  WriteIssue("a");
  WriteIssue("b", "deps: [a]\n");
  std::string before = ReadIssue("a");
  struct Case {
    std::string dep;
    int reason;
    std::string want;
  };
  // Since b already depends on a, adding b to a closes a loop, and the message spells it out
  // starting from the edited issue: a -> b -> a.
  const std::vector<Case> cases = {
      {"a", reflist::ReasonSelf, "a cannot refer to itself"},
      {"b", reflist::ReasonCycle, "a cannot refer to b: that would create the cycle a -> b -> a"},
      {"ghost", reflist::ReasonNotFound, "id \"ghost\" not found"},
  };
  for (const Case& c : cases) {
    auto got = O().AddDep("a", "", c.dep);
    const reflist::Refusal* r = refusalOf(got.Err);
    ASSERT_NE(r, nullptr) << c.dep << ": " << Msg(got.Err);
    EXPECT_EQ(r->Reason, c.reason);
    EXPECT_EQ(got.Err.Message(), c.want);
    // Nothing was written, yet Written still names the issue, because a was found before its new
    // dependency was refused.
    EXPECT_EQ(got.Written.ID, "a");
    EXPECT_EQ(got.Written.Path, ".dornic/issues/a.md");
  }
  EXPECT_EQ(ReadIssue("a"), before);
  // Here the edited issue itself cannot be found, so there is nothing to name and Written stays
  // empty.
  auto missing = O().AddDep("ghost", "", "a");
  EXPECT_TRUE(platform::Is(missing.Err, tree::ErrNotFound));
  EXPECT_EQ(missing.Written, nodestore::Written{});
}

TEST_P(Links, AddDepAppendsTheIdOnceAndLooksAgainAtTheFile) {
  WriteIssue("a", "deps: [cache]\n");
  WriteIssue("cache-layer", "aliases: [cache]\n");
  WriteIssue("b");
  // The file lists the alias "cache", which already stands for cache-layer. Adding the id is
  // therefore a success that leaves the list as it was, alias included.
  auto present = O().AddDep("a", "", "cache-layer");
  ASSERT_FALSE(present.Err) << present.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("deps: [cache]\n"));

  // The ETag from the call that added nothing is good for the next edit. The reference "B" is
  // stored as the issue's id, b.
  auto added = O().AddDep("a", present.Written.ETag, "B");
  ASSERT_FALSE(added.Err) << added.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("deps: [cache, b]\n"));

  // The catalog does not know the dependency the file holds by now.
  WriteIssue("c");
  Ops stale = O();
  WriteIssue("a", "deps: [cache, b, c]\n");
  // Duplicates have to be looked for in the file's own list; going by the older catalog alone
  // would store [cache, b, c, c].
  auto again = stale.AddDep("a", "", "c");
  ASSERT_FALSE(again.Err) << again.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("deps: [cache, b, c]\n"));
}

TEST_P(Links, RemoveDepByIdAliasAndText) {
  WriteIssue("cache-layer", "aliases: [cache]\n");
  WriteIssue("b");
  WriteIssue("a", "deps: [cache, b, old-thing, Old-Thing]\n");
  // The id removes the entry even though the file spells it as the alias "cache".
  auto byID = O().RemoveDep("a", "", "cache-layer");
  ASSERT_FALSE(byID.Err) << byID.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("deps: [b, old-thing, Old-Thing]\n"));

  // No issue has this name, so the entry is matched by its text: "Old Thing" takes out old-thing
  // and leaves Old-Thing, which differs in case.
  auto dangling = O().RemoveDep("a", "", "Old Thing");
  ASSERT_FALSE(dangling.Err) << dangling.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("deps: [b, Old-Thing]\n"));

  WriteIssue("c");
  // The issue c exists but the list has no entry for it. That is an error here, with the file's
  // path in front, unlike removing an absent successor from a note.
  auto absent = O().RemoveDep("a", "", "c");
  EXPECT_NE(platform::As<ChangeError>(absent.Err), nullptr) << Msg(absent.Err);
  EXPECT_EQ(Msg(absent.Err), ".dornic/issues/a.md: no entry names c");
  EXPECT_EQ(refusalOf(absent.Err)->Reason, reflist::ReasonNotFound);

  auto last = O().RemoveDep("a", "", "b");
  ASSERT_FALSE(last.Err);
  // With its last entry gone the deps key disappears from the file instead of staying behind as an
  // empty list.
  auto gone = O().RemoveDep("a", "", "Old-Thing");
  ASSERT_FALSE(gone.Err) << gone.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText());
}

TEST_P(Links, ARelatedLinkHeldOnEitherSideIsNotWrittenTwice) {
  WriteIssue("a");
  WriteIssue("b", "related: [a]\n");
  // A related link counts for both issues, so b listing a is enough: the call succeeds and neither
  // file changes.
  auto got = O().AddRelated("a", "", "b");
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText());
  EXPECT_EQ(ReadIssue("b"), IssueText("related: [a]\n"));

  WriteIssue("c");
  auto added = O().AddRelated("a", "", "c");
  ASSERT_FALSE(added.Err) << added.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("related: [c]\n"));
  EXPECT_EQ(refusalOf(O().AddRelated("a", "", "a").Err)->Reason, reflist::ReasonSelf);
}

TEST_P(Links, RemoveRelatedEditsTheIssueHoldingTheLink) {
  WriteIssue("a");
  WriteIssue("b", "related: [a]\n");
  // The link is stored in b, so the ETag is compared with b's file. The tag of a, the issue named
  // in the call, gives a conflict, and Written reports b.
  auto stale = O().RemoveRelated("a", ETagOf(IssuePath("a")), "b");
  EXPECT_NE(platform::As<nodestore::ConflictError>(stale.Err), nullptr) << Msg(stale.Err);
  EXPECT_EQ(stale.Written.ID, "b");

  auto got = O().RemoveRelated("a", ETagOf(IssuePath("b")), "b");
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Written.ID, "b");
  EXPECT_EQ(ReadIssue("b"), IssueText());

  // Neither side holds the link any more. No single file is at fault, so the message has no path,
  // and Written falls back to the issue the caller named.
  auto none = O().RemoveRelated("a", "", "b");
  ASSERT_TRUE(none.Err);
  EXPECT_EQ(Msg(none.Err), "no entry names a");
  EXPECT_EQ(none.Written.ID, "a");

  WriteIssue("a", "related: [gone-away]\n");
  auto byText = O().RemoveRelated("a", "", "Gone Away");
  ASSERT_FALSE(byText.Err) << byText.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText());
}

TEST_P(Links, MoveAndRemoveGoThroughTheNodeStore) {
  WriteIssue("a");
  WriteIssue("b", "deps: [a]\n");
  // The last argument decides what happens to dependents: false refuses while b still depends on
  // a, and true, used further down, removes the issue and takes it out of b's list.
  auto refused = O().RemoveIssue("a", "", false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(platform::As<nodestore::DependentsError>(refused.error()), nullptr) << refused.error().Message();

  // The move also rewrites references in other files, turning b's dependency from a into z.
  auto moved = O().MoveIssue("a", nodestore::Destination{.ID = "z"}, "");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  EXPECT_EQ(ReadIssue("b"), IssueText("deps: [z]\n"));

  auto removed = O().RemoveIssue("z", "", true);
  ASSERT_TRUE(removed.has_value()) << removed.error().Message();
  EXPECT_FALSE(Has(IssuePath("z")));
  EXPECT_EQ(ReadIssue("b"), IssueText());
}

}  // namespace
}  // namespace dornic::ops::testing
