/*
 * Checks the status changes of an Issue (SetStatus, Close, Reopen and SetStanding) through tables
 * of cases run against the default config. Each row starts from an Issue built by issueIn; a row
 * whose rule is set goes to expectRefused, and one with an empty rule must succeed. The successful
 * paths also look at the Issue passed in, which has to stay as it was because the functions return
 * a changed copy. Reopen is further tested for when it calls its author callback.
 */
#include "issue/status.h"

#include <gtest/gtest.h>

namespace dornic::issue {
namespace {

using namespace std::chrono;
using config::Category;

const config::Config kCfg = config::Default();
const sys_seconds kCreated = sys_days(year(2026) / 10 / 1);
const sys_seconds kClosed = sys_days(year(2026) / 10 / 2);

// Builds an Issue that is consistent for its status: a closed one also carries a closing time and
// a reason, so tests can tell whether these are kept or cleared.
Issue issueIn(std::string status, bool standing = false) {
  Issue rec;
  rec.Title = "T";
  rec.Status = std::move(status);
  rec.Type = "task";
  rec.Created = kCreated;
  rec.IsStanding = standing;
  // A status without a category, such as triage, yields an empty optional, so it is tested before
  // the dereference and the Issue counts as not closed.
  if (auto c = kCfg.CategoryOf(rec.Status); c && config::IsClosed(*c)) {
    rec.Closed = kClosed;
    rec.Reason = "fixed";
  }
  return rec;
}

// Checks a refusal: its sentinel, the status and category it names.
void expectRefused(const platform::Result<Issue>& got, const platform::Error& rule, std::string_view status,
                   std::optional<Category> category, std::string_view what) {
  // A failed ASSERT returns from this helper only; the calling loop goes on with its next case.
  ASSERT_FALSE(got) << what;
  EXPECT_TRUE(platform::Is(got.error(), rule)) << what << ": " << got.error().Message();
  auto* err = platform::As<StatusError>(got.error());
  ASSERT_NE(err, nullptr) << what;
  EXPECT_EQ(err->Status, status) << what;
  EXPECT_EQ(err->Category, category) << what;
  EXPECT_EQ(err->Err, rule) << what;
}

TEST(StatusError, NamesStatusCategoryAndRule) {
  auto got = SetStatus(issueIn("done"), kCfg, "open");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "status \"done\" is in the done category: only reopen moves an issue out of a closed category");
  // The quote inside the status is escaped, and a missing category prints as nothing, which leaves
  // two spaces in the message.
  EXPECT_EQ(StatusError("x\"", std::nullopt, ErrNotClosed).Message(),
            "status \"x\\\"\" is in the  category: the status is not in a closed category");
}

TEST(SetStatus, MovesAmongOpenCategoriesOnly) {
  struct Case {
    std::string from;
    bool standing;
    std::string to;
    platform::Error rule;  // none: the change succeeds
    // The status the error must name: the current one when leaving is refused (done -> open names
    // done), the requested one when entering is (open -> done names done).
    std::string refused;
    std::optional<Category> category;
  };
  // A standing Issue may wait but not be doing. Moving it to done reports ErrEntersClosed, not
  // ErrStanding, so the closed rule wins here, unlike in Close.
  const Case cases[] = {
      {"open", false, "active", {}, "", {}},
      {"active", false, "parked", {}, "", {}},
      {"parked", false, "open", {}, "", {}},
      {"open", false, "triage", {}, "", {}},
      {"triage", false, "open", {}, "", {}},
      // The status the Issue has is accepted whatever it is.
      {"done", false, "done", {}, "", {}},
      {"active", true, "active", {}, "", {}},
      {"done", false, "open", ErrLeavesClosed, "done", Category::Done},
      {"dropped", false, "done", ErrLeavesClosed, "dropped", Category::Dropped},
      {"open", false, "done", ErrEntersClosed, "done", Category::Done},
      {"parked", false, "dropped", ErrEntersClosed, "dropped", Category::Dropped},
      {"open", true, "active", ErrStanding, "active", Category::Doing},
      {"open", true, "parked", {}, "", {}},
      {"open", true, "done", ErrEntersClosed, "done", Category::Done},
  };
  for (const auto& c : cases) {
    Issue rec = issueIn(c.from, c.standing);
    auto got = SetStatus(rec, kCfg, c.to);
    std::string what = c.from + " -> " + c.to;
    if (c.rule) {
      expectRefused(got, c.rule, c.refused, c.category, what);
      continue;
    }
    ASSERT_TRUE(got) << what << ": " << got.error().Message();
    Issue want = rec;
    want.Status = c.to;
    // Comparing the serialized text covers the other written fields too, so done -> done must also
    // keep its closing time and reason.
    EXPECT_EQ(got->Serialize(), want.Serialize()) << what;
    EXPECT_EQ(rec.Status, c.from);
  }
}

TEST(Close, EntersAClosedCategoryFromAnOpenOne) {
  struct Case {
    std::string from;
    bool standing;
    std::string to;
    platform::Error rule;
    std::string refused;
    std::optional<Category> category;
  };
  const Case cases[] = {
      {"open", false, "done", {}, "", {}},
      {"active", false, "dropped", {}, "", {}},
      {"triage", false, "done", {}, "", {}},
      // A closed Issue is refused even when the requested status is closed too.
      {"done", false, "dropped", ErrAlreadyClosed, "done", Category::Done},
      {"dropped", false, "dropped", ErrAlreadyClosed, "dropped", Category::Dropped},
      {"open", false, "parked", ErrNotClosed, "parked", Category::Waiting},
      {"open", false, "open", ErrNotClosed, "open", Category::Todo},
      {"open", false, "finished", ErrNotClosed, "finished", std::nullopt},
      {"open", true, "done", ErrStanding, "done", Category::Done},
  };
  // Later than kClosed, so the time passed in cannot be mistaken for the fixture's own.
  const sys_seconds at = sys_days(year(2026) / 10 / 5) + hours(8);
  for (const auto& c : cases) {
    Issue rec = issueIn(c.from, c.standing);
    auto got = Close(rec, kCfg, c.to, "shipped", at);
    std::string what = c.from + " -> " + c.to;
    if (c.rule) {
      expectRefused(got, c.rule, c.refused, c.category, what);
      continue;
    }
    ASSERT_TRUE(got) << what;
    EXPECT_EQ(got->Status, c.to);
    EXPECT_EQ(got->Closed, at);
    EXPECT_EQ(got->Reason, "shipped");
    EXPECT_EQ(got->Body, rec.Body);
    EXPECT_FALSE(rec.Closed);
  }
}

TEST(Reopen, LeavesAClosedCategoryAndLogsTheReason) {
  Issue rec = issueIn("done");
  rec.Body = "## Why\nx\n";
  int calls = 0;
  AuthorFunc author = [&]() -> platform::Result<std::string> {
    ++calls;
    return "ann";
  };
  // 23:00 on the 11th in UTC with an offset of two hours is 01:00 on the 12th, so the log entry
  // must carry the local date, 2026-10-12.
  const platform::Time at{sys_days(year(2026) / 10 / 11) + hours(23), hours(2)};
  auto got = Reopen(rec, kCfg, "open", "not fixed", author, at);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got->Status, "open");
  EXPECT_EQ(got->Body, "## Why\nx\n\n## Log\n\n- 2026-10-12 ann: reopened: not fixed\n");
  // The closing facts are cleared, so a rewrite drops their keys.
  EXPECT_EQ(got->Serialize(),
            "---\ntitle: T\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-01T00:00:00Z\n---\n"
            "## Why\nx\n\n## Log\n\n- 2026-10-12 ann: reopened: not fixed\n");
  // The reason is cleared in the returned Issue only.
  EXPECT_EQ(rec.Reason, "fixed");
}

TEST(Reopen, RefusesBeforeAskingForTheAuthor) {
  struct Case {
    std::string from, to;
    platform::Error rule;
    std::string refused;
    std::optional<Category> category;
  };
  // The current status is judged first: open -> parked fails on open although parked is a valid
  // target. Only from a closed status does the target matter, and then it is the one named.
  const Case cases[] = {
      {"open", "parked", ErrNotClosed, "open", Category::Todo},
      {"active", "open", ErrNotClosed, "active", Category::Doing},
      {"triage", "open", ErrNotClosed, "triage", std::nullopt},
      {"done", "dropped", ErrEntersClosed, "dropped", Category::Dropped},
      {"dropped", "done", ErrEntersClosed, "done", Category::Done},
  };
  int calls = 0;
  AuthorFunc author = [&]() -> platform::Result<std::string> {
    ++calls;
    return "ann";
  };
  for (const auto& c : cases)
    expectRefused(Reopen(issueIn(c.from), kCfg, c.to, "r", author, {}), c.rule, c.refused, c.category,
                  c.from + " -> " + c.to);
  // The counter spans all the rows, so a single call in any refused case fails here.
  EXPECT_EQ(calls, 0);

  // With dropped -> parked both statuses pass, so the callback is reached and its error must come
  // back unchanged.
  const platform::Error noAuthor = platform::New("no author");
  auto failed = Reopen(issueIn("dropped"), kCfg, "parked", "r", [&] { return platform::Result<std::string>(
                                                                           platform::Fail(noAuthor)); }, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), noAuthor);
}

TEST(SetStanding, OnlyOutsideDoingAndClosed) {
  struct Case {
    std::string status;
    bool standing;
    platform::Error rule;
    std::optional<Category> category;
  };
  // Setting the flag depends on the category, and triage, having none, is allowed; clearing it
  // works even on active and done Issues.
  const Case cases[] = {
      {"open", true, {}, {}},
      {"parked", true, {}, {}},
      {"triage", true, {}, {}},
      {"active", true, ErrStandingNotOpen, Category::Doing},
      {"done", true, ErrStandingNotOpen, Category::Done},
      {"dropped", true, ErrStandingNotOpen, Category::Dropped},
      {"active", false, {}, {}},
      {"done", false, {}, {}},
  };
  for (const auto& c : cases) {
    // Starts with the opposite flag, so each success is a real change and not a repeat of the
    // current value.
    Issue rec = issueIn(c.status, !c.standing);
    auto got = SetStanding(rec, kCfg, c.standing);
    if (c.rule) {
      expectRefused(got, c.rule, c.status, c.category, c.status);
      continue;
    }
    ASSERT_TRUE(got) << c.status;
    EXPECT_EQ(got->IsStanding, c.standing) << c.status;
    EXPECT_EQ(rec.IsStanding, !c.standing);
  }
}

}  // namespace
}  // namespace dornic::issue
