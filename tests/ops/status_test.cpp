/*
 * Tests the life of an issue's status: claiming, setting, closing and reopening it, and the log
 * entries kept beside it. Times are passed in and the environment is pinned by guards, so the
 * dates and author names in the expected files are fixed. Claim and SetStatus do not cross the
 * border of the closed categories; Close and Reopen do, and they move the file between the open
 * and closed directories. Several tests also fix which check comes first, by looking at the error
 * and at whether Written is empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "issue/status.h"
#include "ops/closer.h"
#include "ops/fixture.h"

namespace dornic::ops::testing {
namespace {

using namespace std::chrono_literals;

// Half an hour before midnight UTC on 2 November, so that an offset can change the date: 120
// minutes ahead it is 01:30 on the 3rd, and 300 minutes behind it is 18:30, still the 2nd.
constexpr std::chrono::sys_seconds kAt{std::chrono::sys_days{std::chrono::year{2026} / 11 / 2} + 23h + 30min};

// Sets an environment variable for the life of the value.
class EnvGuard {
 public:
  // Keeps the name as a pointer, so the string must outlive the guard; literals do. A value of
  // nullopt unsets the variable, while an empty string sets it to empty.
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string right away, because the pointer from getenv may no longer be good after
    // setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // Puts back the value found at construction, or unsets the variable if there was none. Guards
  // can thus be nested: one made inside a test hands back the fixture's author when it ends.
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class Status : public OpsTest {
 protected:
  // Log dates must not depend on the machine's zone.
  EnvGuard tz{"TZ", "UTC"};
  // The author for log entries in tests that pass an empty author.
  EnvGuard author{"GIT_AUTHOR_NAME", "Ada Lovelace"};
};
OPS_CATALOGS(Status);

TEST_P(Status, ClaimTakesTheFirstDoingStatus) {
  // Both active and review are doing statuses, and the one declared first, active, is taken.
  Configure("format: 8\nstatuses:\n  todo: todo\n  active: doing\n  review: doing\n  done: done\n");
  Write(IssuePath("a"), IssueText("", "", "todo"));
  auto got = O().Claim("a", "");
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_NE(ReadIssue("a").find("status: active\n"), std::string::npos);
  // The returned ETag is that of the new content, so it can be passed to the next edit.
  EXPECT_EQ(got.Written.ETag, ETagOf(IssuePath("a")));

  // Claimed again: the same status, the file rewritten in canonical form.
  Write(IssuePath("a"), "---\nstatus: active\ntitle: T\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n");
  auto again = O().Claim("a", "");
  ASSERT_FALSE(again.Err) << again.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("", "", "active"));
}

TEST_P(Status, ClaimRefusals) {
  Write(".dornic/issues-closed/c.md", ClosedIssueText());
  auto closed = O().Claim("c", "");
  EXPECT_TRUE(platform::Is(closed.Err, issue::ErrLeavesClosed)) << Msg(closed.Err);
  EXPECT_EQ(closed.Written.Path, ".dornic/issues-closed/c.md");

  Configure("format: 8\nstatuses:\n  todo: todo\n  done: done\n");
  WriteIssue("a");
  // The issue exists, but Written is empty: the lack of a doing status is a matter of
  // configuration and ends the call before an issue is reported.
  auto none = O().Claim("a", "");
  EXPECT_EQ(none.Err, ErrNoDoingStatus);
  EXPECT_EQ(none.Written, nodestore::Written{});
}

TEST_P(Status, SetStatusRefusesEnteringAClosedCategory) {
  WriteIssue("a");
  auto got = O().SetStatus("a", "", "done");
  ASSERT_NE(platform::As<ChangeError>(got.Err), nullptr) << Msg(got.Err);
  EXPECT_TRUE(platform::Is(got.Err, issue::ErrEntersClosed));
  auto parked = O().SetStatus("a", ETagOf(IssuePath("a")), "parked");
  ASSERT_FALSE(parked.Err) << parked.Err.Message();
  EXPECT_NE(ReadIssue("a").find("status: parked\n"), std::string::npos);
}

TEST_P(Status, OneCloserReportsEachNewlyReadyIssueOnce) {
  WriteIssue("a");
  WriteIssue("b");
  WriteIssue("c", "deps: [a, b]\n");
  WriteIssue("d", "deps: [a]\n");
  // One closer serves both calls. Closing a frees d, which waited for a alone, while c still waits
  // for b. Dropping b then frees c, so a dropped dependency counts as settled, and d is not
  // reported again.
  auto closer = O().NewCloser();
  ASSERT_TRUE(closer.has_value()) << closer.error().Message();
  auto first = closer->Close("a", "", "done", "finished", kAt);
  ASSERT_FALSE(first.Err) << first.Err.Message();
  EXPECT_EQ(first.Value.NewlyReady, V{"d"});
  EXPECT_EQ(first.Value.Written.Path, ".dornic/issues-closed/a.md");
  auto second = closer->Close("b", "", "dropped", "not needed", kAt);
  ASSERT_FALSE(second.Err) << second.Err.Message();
  EXPECT_EQ(second.Value.NewlyReady, V{"c"});
}

TEST_P(Status, CloseReasonsAreTestedTrimmedAndStoredAsGiven) {
  WriteIssue("a");
  std::string before = ReadIssue("a");
  // White space alone is refused as a reason, with an empty Written and the file untouched.
  auto blank = O().Close("a", "", "done", "  \t ", kAt);
  EXPECT_EQ(blank.Err, ErrBlankReason);
  EXPECT_EQ(blank.Value.Written, nodestore::Written{});
  EXPECT_EQ(ReadIssue("a"), before);

  auto got = O().Close("a", "", "done", " padded ", kAt);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  // The spaces around the reason are kept, and the YAML value is quoted because a plain one would
  // lose them.
  EXPECT_NE(Read(".dornic/issues-closed/a.md").find("reason: \" padded \"\n"), std::string::npos)
      << Read(".dornic/issues-closed/a.md");

  auto again = O().Close("a", "", "done", "x", kAt);
  EXPECT_TRUE(platform::Is(again.Err, issue::ErrAlreadyClosed)) << Msg(again.Err);
  EXPECT_EQ(again.Value.Written.ID, "a");
  EXPECT_TRUE(again.Value.NewlyReady.empty());
}

TEST_P(Status, ReopenLogsInTheTimesOwnOffset) {
  Write(".dornic/issues-closed/a.md", ClosedIssueText());
  platform::Time at{kAt, std::chrono::minutes(120)};  // already the 3rd there
  auto got = O().Reopen("a", "", "open", "not done after all", "", at);
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_EQ(got.Written.Path, ".dornic/issues/a.md");
  // The file is back in the open directory with a new Log section. The entry joins the local date,
  // the author from the environment and the reason after "reopened:".
  EXPECT_EQ(ReadIssue("a"), IssueText("", "\n## Log\n\n- 2026-11-03 Ada Lovelace: reopened: not done after all\n"));
}

TEST_P(Status, ReopenOfAnOpenIssueFailsBeforeTheAuthorIsAsked) {
  // With this author in place a reopen could not be logged. Getting ErrNotClosed all the same
  // shows that the status is judged first.
  EnvGuard badAuthor("GIT_AUTHOR_NAME", "Bad: Name");
  WriteIssue("a");
  auto got = O().Reopen("a", "", "open", "why", "", platform::Time{kAt, {}});
  EXPECT_TRUE(platform::Is(got.Err, issue::ErrNotClosed)) << Msg(got.Err);
  EXPECT_EQ(Msg(got.Err), ".dornic/issues/a.md: status \"open\" is in the todo category: the status is not in a closed category");

  auto blank = O().Reopen("a", "", "open", "", "", platform::Time{kAt, {}});
  EXPECT_EQ(blank.Err, ErrBlankReason);
  // An author given by the caller is checked before the issue is looked up, so the leading space
  // gives a ValueError and an empty Written.
  auto author = O().Reopen("a", "", "open", "why", " Ada", platform::Time{kAt, {}});
  EXPECT_NE(platform::As<ValueError>(author.Err), nullptr);
  EXPECT_EQ(author.Written, nodestore::Written{});
}

TEST_P(Status, LogEntriesWithTheGivenOrTheGitAuthor) {
  WriteIssue("a", "", "Body.\n");
  // The text is trimmed, and its second line is indented by two spaces so that it stays part of
  // the same Markdown list item.
  auto first = O().AppendLog("a", "", "  first line\r\nsecond line  ", "", platform::Time{kAt, std::chrono::minutes(-300)});
  ASSERT_FALSE(first.Err) << first.Err.Message();
  // Uses the first call's ETag and a given author, which takes the place of the one from the
  // environment. The entry joins the existing Log section without a second heading.
  auto second = O().AppendLog("a", first.Written.ETag, "by hand", "Grace", platform::Time{kAt, {}});
  ASSERT_FALSE(second.Err) << second.Err.Message();
  EXPECT_EQ(ReadIssue("a"), IssueText("", "Body.\n\n## Log\n\n- 2026-11-02 Ada Lovelace: first line\n  second line\n"
                                          "- 2026-11-02 Grace: by hand\n"));

  EXPECT_EQ(O().AppendLog("a", "", " \n ", "", platform::Time{kAt, {}}).Err, ErrBlankLog);
}

TEST_P(Status, AGitAuthorALogEntryCannotHoldLeavesTheFileUntouched) {
  Write(".dornic/issues-closed/c.md", ClosedIssueText());
  WriteIssue("a");
  std::string before = ReadIssue("a"), closedBefore = Read(".dornic/issues-closed/c.md");
  // In an entry of the form "- date author: text", a colon and space inside the name would look
  // like the start of the text, and a line break would split the entry.
  for (std::string bad : {"Ada: the first", "Ada\nLovelace"}) {
    EnvGuard badAuthor("GIT_AUTHOR_NAME", bad);
    auto logged = O().AppendLog("a", "", "text", "", platform::Time{kAt, {}});
    // An author taken from the environment is checked within the edit, so its ValueError comes
    // wrapped with the file's path.
    auto* ce = platform::As<ChangeError>(logged.Err);
    ASSERT_NE(ce, nullptr) << Msg(logged.Err);
    auto* ve = platform::As<ValueError>(logged.Err);
    ASSERT_NE(ve, nullptr);
    EXPECT_EQ(ve->Field, "author");
    EXPECT_EQ(ve->Err, ErrLogAuthor);
    EXPECT_EQ(ReadIssue("a"), before);

    auto reopened = O().Reopen("c", "", "open", "again", "", platform::Time{kAt, {}});
    EXPECT_NE(platform::As<ChangeError>(reopened.Err), nullptr) << Msg(reopened.Err);
    EXPECT_TRUE(platform::Is(reopened.Err, ErrLogAuthor));
    EXPECT_EQ(Read(".dornic/issues-closed/c.md"), closedBefore);
    // The refusal comes before the move, so no copy of the issue appears in the open directory.
    EXPECT_FALSE(Has(".dornic/issues/c.md"));
  }
}

}  // namespace
}  // namespace dornic::ops::testing
