/*
 * Runs parsed apply files through batch::Run and checks the results, the errors and the staged
 * bytes. Apply parses the text and builds a new overlay over the store, so nothing reaches the
 * disk until Land, and repeated calls in one test start from the same files. Time zone and Git
 * author are fixed for each test because log entries depend on both. The last test lands a batch
 * and reads it back through the index.
 */
#include "batch/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "batch/parse.h"
#include "index/entries.h"
#include "issue/status.h"
#include "nodestore/errors.h"
#include "ops/fixture.h"
#include "stage/overlay.h"

namespace dornic::batch {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// 2026-11-02 23:30:00.750 UTC: the next day in Tokyo, and not whole seconds.
const std::chrono::system_clock::time_point kAt =
    std::chrono::sys_days{std::chrono::year{2026} / 11 / 2} + 23h + 30min + 750ms;

// Sets an environment variable for its own lifetime. tzset runs after both changes so that the C
// library takes up a new TZ at once.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // Copied into a string right away, since the setenv below can invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
    ::tzset();
  }
  ~EnvGuard() {
    // A variable that was absent before is removed again rather than left empty.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
    ::tzset();
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the fixture passes string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Every file below root with its bytes ("/" for a directory).
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    // Leaves out the .git directory and its contents. The match is on the whole name or the "/"
    // after it, so a file such as .gitignore is still recorded.
    if (rel == ".git" || rel.starts_with(".git/")) continue;
    out[rel] = e.is_directory() ? "/" : testutil::ReadFile(e.path().string());
  }
  return out;
}

class Run : public ::testing::Test, public ops::testing::StoreFixture {
 protected:
  // The apply file run as one batch over a fresh overlay of the store.
  platform::Result<Outcome> Apply(std::string_view yaml) {
    auto parsed = Parse("ops.yaml", yaml);
    EXPECT_TRUE(parsed.has_value()) << parsed.error().Message();
    if (!parsed) return platform::Fail(parsed.error());
    // Replaces the overlay of an earlier call, and its staged changes with it. Staged therefore
    // shows the latest batch only.
    overlay = stage::New(st);
    staged = std::make_unique<ops::Ops>(ops::Staged(st, overlay, st.Gate(), overlay->Catalog(Index())));
    // Qualified because plain Run names the fixture class here.
    return batch::Run(*staged, *overlay, *parsed, kAt);
  }
  std::string Failure(std::string_view yaml) {
    auto got = Apply(yaml);
    // An unexpected success returns a text that no expected message equals, so the caller's
    // comparison fails.
    if (got) return "no failure";
    EXPECT_NE(platform::As<OpError>(got.error()), nullptr) << got.error().Message();
    return got.error().Message();
  }
  // The staged bytes of a working-tree-relative path.
  std::string Staged(std::string_view rel) {
    auto data = overlay->ReadRegularFile(Abs(rel));
    // On a failed read the error text takes the place of the data, so a failing comparison shows
    // the reason.
    return data ? *data : data.error().Message();
  }

  EnvGuard tz{"TZ", "Asia/Tokyo"};
  EnvGuard author{"GIT_AUTHOR_NAME", "Ada Lovelace"};
  std::shared_ptr<stage::Overlay> overlay;
  std::unique_ptr<ops::Ops> staged;
};

TEST_F(Run, AFailingOperationStopsTheBatchWithNoResults) {
  WriteIssue("old");
  auto before = snapshot(dir.Path());
  auto got = Apply("- op: create\n  id: fresh\n  title: Fresh\n- op: update\n  id: nope\n  title: x\n- op: log\n  id: old\n  text: t\n");
  ASSERT_FALSE(got.has_value());
  const OpError* e = platform::As<OpError>(got.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Index, 2);
  EXPECT_EQ(e->Line, 4);
  EXPECT_EQ(e->Op, "update");
  EXPECT_EQ(got.error().Message(), "operation 2 (update): id \"nope\" not found");
  // The underlying error can still be matched through the OpError around it.
  EXPECT_TRUE(platform::Is(got.error(), tree::ErrNotFound));
  EXPECT_EQ(snapshot(dir.Path()), before);
  EXPECT_EQ(Staged(".dornic/issues/old.md"), ReadIssue("old"));  // the log never ran
}

TEST_F(Run, IfMatchOnAnIssueTheBatchCreatesIsRefused) {
  std::string msg = Failure(
      "- op: create\n  id: fresh\n  title: Fresh\n- op: update\n  id: fresh\n  if-match: cbf29ce484222325\n  title: New\n");
  EXPECT_EQ(msg, "operation 2 (update): .dornic/issues/fresh.md: " + ErrIfMatchCreated.Message());
  // The value of if-match does not matter: a bare x is refused with the same error as the longer
  // value above.
  auto got = Apply("- op: create\n  id: fresh\n  title: Fresh\n- op: log\n  id: fresh\n  if-match: x\n  text: t\n");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(platform::Is(got.error(), ErrIfMatchCreated));
}

TEST_F(Run, IfMatchComparesTheEtagFromBeforeTheBatch) {
  WriteIssue("a", "", "Body text.\n");
  const std::string etag = ETagOf(IssuePath("a"));
  // Both operations carry the etag from before the batch. The second still matches although the
  // first has already changed the staged file.
  auto both = Apply(fmt::format("- op: update\n  id: a\n  if-match: {0}\n  title: One\n"
                                "- op: update\n  id: a\n  if-match: {0}\n  add-label: x\n",
                                etag));
  ASSERT_TRUE(both.has_value()) << both.error().Message();
  ASSERT_EQ(both->Results.size(), 2u);
  EXPECT_EQ(both->Results[1].Position, 2);
  EXPECT_EQ(both->Results[1].Kind, "update");
  EXPECT_EQ(both->Results[1].Written.Path, ".dornic/issues/a.md");
  // The result carries the etag of the new staged bytes, not the one given in if-match.
  EXPECT_EQ(both->Results[1].Written.ETag, nodefile::ETag(Staged(IssuePath("a"))));
  EXPECT_NE(Staged(IssuePath("a")).find("title: One\n"), std::string::npos);
  EXPECT_NE(Staged(IssuePath("a")).find("labels: [x]\n"), std::string::npos);

  // An etag of the state after the first update is stale for the batch.
  const std::string afterFirst = both->Results[0].Written.ETag;
  auto stale = Apply(fmt::format("- op: update\n  id: a\n  title: One\n- op: update\n  id: a\n  if-match: {}\n  title: Two\n",
                                 afterFirst));
  ASSERT_FALSE(stale.has_value());
  const auto* conflict = platform::As<nodestore::ConflictError>(stale.error());
  ASSERT_NE(conflict, nullptr) << stale.error().Message();
  // The conflict reports the etag from before the batch, not that of the staged file.
  EXPECT_EQ(conflict->ETag, etag);
  EXPECT_EQ(stale.error().Message(),
            fmt::format("operation 2 (update): .dornic/issues/a.md: etag {} does not match the file's etag {}; show the issue again",
                        afterFirst, etag));
}

TEST_F(Run, AStaleIfMatchWinsOverTheWritesFailure) {
  WriteIssue("a", "", "Body text.\n");
  // The text to replace is not in the body, so the write would fail too; the etag has to be
  // compared first.
  std::string msg = Failure("- op: update\n  id: a\n  if-match: 0000000000000000\n  body-replace-old: absent\n  body-replace-new: x\n");
  EXPECT_EQ(msg, fmt::format("operation 1 (update): .dornic/issues/a.md: etag 0000000000000000 does not match the file's "
                             "etag {}; show the issue again",
                             ETagOf(IssuePath("a"))));
  // With no issue there is no etag to compare, so not found is the error.
  EXPECT_EQ(Failure("- op: update\n  id: nope\n  if-match: 0000000000000000\n  title: x\n"),
            "operation 1 (update): id \"nope\" not found");
}

TEST_F(Run, ClosesWithTheFirstDoneStatusOrAClosedOne) {
  // Two statuses share the done category; a close without a status has to pick finished, the first
  // of them.
  Configure("format: 8\nstatuses:\n  open: todo\n  active: doing\n  finished: done\n  shipped: done\n  gone: dropped\n");
  WriteIssue("a");
  WriteIssue("b");
  auto got = Apply("- op: close\n  id: a\n  reason: done it\n- op: close\n  id: b\n  reason: not needed\n  status: gone\n");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_THAT(got->Results[0].Written.Path, ".dornic/issues-closed/a.md");
  EXPECT_NE(Staged(".dornic/issues-closed/a.md").find("status: finished\n"), std::string::npos);
  EXPECT_NE(Staged(".dornic/issues-closed/b.md").find("status: gone\n"), std::string::npos);

  // The closes above were only staged, so issue a is open again for this batch and the ones below.
  EXPECT_EQ(Failure("- op: close\n  id: a\n  reason: r\n  status: active\n"),
            "operation 1 (close): status \"active\" is in the doing category; close takes a status in the [done dropped] "
            "categories");
  auto undeclared = Apply("- op: close\n  id: a\n  reason: r\n  status: nonsense\n");
  ASSERT_FALSE(undeclared.has_value());
  EXPECT_TRUE(platform::Is(undeclared.error(), ops::ErrUndeclaredStatus)) << undeclared.error().Message();
  // Closing twice in one batch fails the batch.
  auto twice = Apply("- op: close\n  id: a\n  reason: r\n- op: close\n  id: a\n  reason: r\n");
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(platform::Is(twice.error(), issue::ErrAlreadyClosed)) << twice.error().Message();
}

TEST_F(Run, CreatesAndClosesCarryOneTimeInWholeSeconds) {
  auto got = Apply("- op: create\n  id: a\n  title: A\n- op: create\n  id: b\n  title: B\n"
                   "- op: close\n  id: a\n  reason: r\n");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // The 750 milliseconds of kAt are dropped, and the times stay in UTC whatever TZ says.
  EXPECT_NE(Staged(".dornic/issues-closed/a.md").find("created: 2026-11-02T23:30:00Z\n"), std::string::npos);
  EXPECT_NE(Staged(".dornic/issues-closed/a.md").find("closed: 2026-11-02T23:30:00Z\n"), std::string::npos);
  EXPECT_NE(Staged(".dornic/issues/b.md").find("created: 2026-11-02T23:30:00Z\n"), std::string::npos);
  EXPECT_TRUE(got->Results[0].IsBodyEmpty);
  EXPECT_EQ(got->Results[0].Written.ID, "a");
}

TEST_F(Run, NowReadyHoldsIssuesTheBatchUnblocked) {
  WriteIssue("base");
  WriteIssue("waits", "deps:\n  - base\n");
  WriteIssue("ready");
  auto got = Apply("- op: close\n  id: base\n  reason: r\n- op: create\n  id: fresh\n  title: F\n");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // ready was unblocked before the batch and fresh was created by it, so neither is listed. waits
  // had base as its only dependency.
  EXPECT_THAT(got->NowReady, ElementsAre("waits"));
}

TEST_F(Run, LogEntriesCarryTheGitAuthorAndTheLocalDate) {
  WriteIssue("a");
  auto got = Apply("- op: log\n  id: a\n  text: looked into it\n");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // 23:30 UTC is 08:30 the next day in Tokyo, so the entry is dated 2026-11-03 while timestamps
  // keep 2026-11-02.
  EXPECT_NE(Staged(IssuePath("a")).find("- 2026-11-03 Ada Lovelace: looked into it\n"), std::string::npos)
      << Staged(IssuePath("a"));
}

TEST_F(Run, UpdatesWithoutChangesRewriteCanonicallyAndPlansAreChecked) {
  // The keys are not in canonical order, so the rewrite is visible even though the update changes
  // no value.
  Write(IssuePath("a"), "---\nstatus: open\ntitle: T\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n");
  WriteIssue("b");
  auto got = Apply("- op: update\n  id: a\n  ext: {}\n- op: update\n  id: b\n  plan: nowhere\n- op: dep add\n  id: b\n  dep: a\n");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(Staged(IssuePath("a")), ops::testing::IssueText());
  EXPECT_EQ(got->Results[0].MissingPlan, "");
  // A plan that cannot be found is noted in the result and does not stop the batch.
  EXPECT_THAT(got->Results[1].MissingPlan, ::testing::StartsWith("plan \"nowhere\" is in none of the plans directories"));
  EXPECT_NE(Staged(IssuePath("b")).find("deps: [a]\n"), std::string::npos);
}

TEST_F(Run, RefusesAnUnknownKind) {
  overlay = stage::New(st);
  staged = std::make_unique<ops::Ops>(ops::Staged(st, overlay, st.Gate(), overlay->Catalog(Index())));
  // Built by hand because Parse already refuses this kind; Run must check it on its own.
  Op op;
  op.Kind = "delete";
  op.Position = op.Line = 1;
  op.ID = "a";
  auto got = batch::Run(*staged, *overlay, {op}, kAt);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "operation 1 (delete): unknown operation \"delete\"");
}

// From the apply file to the disk: the batch lands as one plan, and a fresh
// refresh of the index lists what it made.
TEST_F(Run, LandsAndTheIndexListsTheNewIssues) {
  WriteIssue("old");
  auto got = Apply(
      "- op: create\n  id: parse-config\n  title: Parse the config file\n  body: dornic ignores its config file.\n"
      "- op: create\n  id: load-plugins\n  title: Load the plugins the config names\n  dep: parse-config\n"
      "- op: log\n  id: parse-config\n  text: load-plugins now waits for this Issue.\n"
      "- op: close\n  id: old\n  reason: superseded\n");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // Before Land the new issue exists in the overlay only.
  EXPECT_FALSE(Has(".dornic/issues/parse-config.md"));
  auto applied = overlay->Land();
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  EXPECT_TRUE(applied->empty());
  EXPECT_EQ(Read(".dornic/issues/parse-config.md"), Staged(".dornic/issues/parse-config.md"));
  EXPECT_FALSE(Has(".dornic/issues/old.md"));
  auto listed = index::List(Index(), {.IsClosedIncluded = true});
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  std::vector<std::string> ids;
  for (const auto& e : *listed) ids.push_back(e.ID + " " + e.Status);
  // The closed issue appears because the listing asks for closed ones too.
  EXPECT_THAT(ids, ElementsAre("load-plugins open", "old done", "parse-config open"));
  // The log entry was the last write to parse-config, so its etag is the one that matches the
  // landed file.
  EXPECT_EQ(got->Results[2].Written.ETag, ETagOf(".dornic/issues/parse-config.md"));
}

}  // namespace
}  // namespace dornic::batch
