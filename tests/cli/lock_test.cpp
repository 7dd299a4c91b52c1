/*
 * Calls heldLockHint and failedLockResult directly, without running the built program, and
 * compares what they return with exact texts. The hint test needs a real repository, because the
 * hint depends on whether a token file is kept for the lock's purpose; the result test builds its
 * lock status in memory.
 */
#include "cli/lock.h"

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

TEST(HeldLockHint, ResumeAndTakeOverForFreshAndStaleLocks) {
  testutil::TempDir repo;
  testutil::InitRepo(repo.Path());
  const lock::Worktree wt{lock::Open(repo / ".git", std::chrono::hours(2)), "_main"};
  // A token is kept for the purpose say "hi" and for no other, so a held record with that purpose
  // gets the resume command and "nothing kept" does not.
  ASSERT_TRUE(wt.locks->writeTokenFile("_main", "0123456789abcdef0123456789abcdef", "say \"hi\"").has_value());

  struct Case {
    std::string purpose;
    bool isStale;
    std::string want;
  };
  const Case kCases[] = {
      {R"(say "hi")", false, R"(dornic lock acquire --purpose "say \"hi\"" if the lock is yours; otherwise ask the user)"},
      {"nothing kept", false, "dornic lock status; ask the user before taking it over"},
      {R"(say "hi")", true,
       R"(dornic lock acquire --purpose "say \"hi\"" to resume it, or dornic lock acquire --purpose "new" --take-stale to take it over)"},
      {"nothing kept", true, R"(dornic lock acquire --purpose "new" --take-stale to take it over)"},
  };
  for (const Case& c : kCases) {
    lock::Status held{.Key = "_main", .IsHeld = true, .IsStale = c.isStale};
    held.Record.Purpose = c.purpose;
    // The new purpose is passed with its quotes on and shows up in the hints of stale locks alone.
    EXPECT_EQ(heldLockHint(wt, held, R"("new")"), c.want) << c.purpose << c.isStale;
  }
}

TEST(FailedLockResult, CarriesTheLockBesideTheFailureWithoutText) {
  lock::Status held{.Key = "_main", .IsHeld = true};
  held.Record.Holder = "bo";
  output::Error failure = output::Errorf(output::CodeLocked, "locked");
  failure.Hint = "dornic lock status";
  const output::Result r = failedLockResult("held", held, failure);
  EXPECT_EQ(r.Kind, "lock");
  EXPECT_EQ(r.Text, "");
  ASSERT_TRUE(r.KV.has_value());
  ASSERT_EQ(r.KV->size(), 1u);
  std::string kv;
  for (const auto& p : (*r.KV)[0].Pairs) kv += p.Key + "=" + p.Value + "\n";
  // Since and Heartbeat were left at their defaults, which print as the epoch, and an empty value
  // still keeps its line.
  EXPECT_EQ(kv, "LOCK=held\nHOLDER=bo\nPURPOSE=\nSINCE=1970-01-01T00:00:00Z\nHEARTBEAT=1970-01-01T00:00:00Z\nTOKEN=\n"
                "HINT=dornic lock status\n");
  EXPECT_EQ((*r.KV)[0].Status, "locked");
  ASSERT_TRUE(r.Failure.has_value());
  EXPECT_EQ(r.Failure->Message, "locked");
}

}  // namespace
}  // namespace dornic::cli
