/*
 * Tests behaviour shared by the issue operations: how an edit reports its failures, what the node
 * listing covers, and how plans are looked up. The central rule is that an error raised by the
 * change function is wrapped in a ChangeError carrying the file's path, while failures from other
 * steps come back as they are. Written is filled in once the issue has been found and is empty
 * before that.
 */
#include "ops/ops.h"

#include <gtest/gtest.h>

#include "issue/status.h"
#include "ops/fixture.h"

namespace dornic::ops::testing {
namespace {

class OpsCore : public OpsTest {};
OPS_CATALOGS(OpsCore);

TEST_P(OpsCore, EditNodeWrapsOnlyTheChangeFunctionsOwnError) {
  WriteIssue("a", "standing: true\n");
  std::string before = ReadIssue("a");

  // The change's own StatusError: the path in front.
  auto refused = O().Claim("a", "");
  ASSERT_TRUE(refused.Err);
  auto* ce = platform::As<ChangeError>(refused.Err);
  ASSERT_NE(ce, nullptr) << refused.Err.Message();
  EXPECT_EQ(ce->Path, ".dornic/issues/a.md");
  EXPECT_NE(platform::As<issue::StatusError>(refused.Err), nullptr);
  EXPECT_EQ(refused.Err.Message(),
            ".dornic/issues/a.md: status \"active\" is in the doing category: a standing issue is never claimed or "
            "closed");
  EXPECT_EQ(refused.Written.ID, "a");
  EXPECT_EQ(refused.Written.Path, ".dornic/issues/a.md");
  EXPECT_EQ(ReadIssue("a"), before);

  // A later step failing with the very same text is not the change's error:
  // it comes back as it is.
  auto disk = std::make_shared<ReplaceFailingDisk>(platform::New(refused.Err.Unwrap()[0].Message()));
  auto staged = Staged(st, disk, st.Gate(), NewCatalog());
  // Unlike a claim, the status open is allowed for a standing issue, so the edit gets as far as
  // replacing the file, where the disk fails.
  auto kept = staged.SetStatus("a", "", "open");
  ASSERT_TRUE(kept.Err);
  EXPECT_EQ(platform::As<ChangeError>(kept.Err), nullptr) << kept.Err.Message();
  EXPECT_EQ(kept.Err, disk->failure);
  EXPECT_EQ(kept.Written.Path, ".dornic/issues/a.md");

  // A resolution failure has no path in front and an empty Written.
  auto missing = O().Claim("nothing", "");
  EXPECT_EQ(Msg(missing.Err), "id \"nothing\" not found");
  EXPECT_EQ(missing.Written, nodestore::Written{});
}

TEST_P(OpsCore, EditNodeKeepsTheChangeErrorAndPassesEditsOwnFailures) {
  WriteIssue("a");
  platform::Error first = platform::New("refused");
  auto edited = O().EditIssue("a", "", [&](const issue::Issue&) -> platform::Result<issue::Issue> {
    return platform::Fail(first);
  });
  auto* ce = platform::As<ChangeError>(edited.Err);
  ASSERT_NE(ce, nullptr);
  // The wrapper keeps the very error the function returned, so a caller can still compare it with
  // a known value.
  EXPECT_EQ(ce->Err, first);
  EXPECT_EQ(edited.Err.Message(), ".dornic/issues/a.md: refused");

  // An if-match conflict carries the same path but is Edit's own error.
  auto conflict = O().SetStatus("a", "0000000000000000", "open");
  ASSERT_TRUE(conflict.Err);
  EXPECT_EQ(platform::As<ChangeError>(conflict.Err), nullptr);
  EXPECT_NE(platform::As<nodestore::ConflictError>(conflict.Err), nullptr);
  EXPECT_EQ(conflict.Written.Path, ".dornic/issues/a.md");
}

TEST_P(OpsCore, IssueNodesIncludeClosedIssues) {
  WriteIssue("a", "deps: [b]\n");
  // An issue in the closed directory is needed among the nodes: without it, a's dependency on b
  // would point at nothing. Its category shows that it is done.
  Write(".dornic/issues-closed/b.md", ClosedIssueText());
  auto nodes = O().IssueNodes();
  ASSERT_TRUE(nodes.has_value()) << nodes.error().Message();
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ((*nodes)[0].ID, "a");
  EXPECT_EQ((*nodes)[0].Deps, V{"b"});
  EXPECT_EQ((*nodes)[1].ID, "b");
  EXPECT_EQ((*nodes)[1].Category, config::Category::Done);
}

TEST_P(OpsCore, MissingPlanLooksInEveryPlansDirectory) {
  Write("docs/plans/archived/old.md", "x");
  // An empty answer means that nothing is missing. An empty plan name gets it as well, and "old"
  // gets it from the archived directory alone.
  EXPECT_EQ(O().MissingPlan(""), "");
  EXPECT_EQ(O().MissingPlan("old"), "");
  EXPECT_EQ(O().MissingPlan("none"), "plan \"none\" is in none of the plans directories [docs/plans docs/plans/archived]");
}

TEST(WithoutEntries, DropsEveryEqualEntryAndGivesNoListWhenNothingRemains) {
  EXPECT_EQ(WithoutEntries({"a", "b", "a"}, {"a"}), V{"b"});
  EXPECT_TRUE(WithoutEntries({"a", "b", "a"}, {"a", "b"}).empty());
}

}  // namespace
}  // namespace dornic::ops::testing
