/*
 * Pins down how worktree locks are keyed, timed, read back and reported. The first tests call
 * plain helpers with fixed paths and times, so neither a clock nor a repository plays a part. The
 * ReadTest cases put a record into the lock directory of the LockTest fixture, through write or as
 * raw bytes, then read it at a chosen time and compare the resulting status. Because read takes
 * the time as an argument, a lock is aged by moving that argument and not by waiting.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "lock/token.h"
#include "store/store.h"

namespace dornic::lock {
namespace {

using namespace std::chrono;

TEST(WorktreeKey, IsMainForEqualCleanedPathsElseTheLinkedName) {
  struct Case {
    std::string_view gitDir, common, want;
  };
  // Both paths are cleaned before they are compared, so a trailing slash, a "/./" or a doubled
  // slash does not turn the main worktree into a linked one. Otherwise the key is "wt-" and the
  // last element of the cleaned git directory.
  constexpr Case cases[] = {
      {"/r/.git", "/r/.git", "_main"},
      {"/r/.git/", "/r/.git", "_main"},
      {"/r/./.git", "/r/.git//", "_main"},
      {"/r/.git/worktrees/feat", "/r/.git", "wt-feat"},
      {"/r/.git/worktrees/feat/", "/r/.git", "wt-feat"},
  };
  for (auto [gitDir, common, want] : cases)
    EXPECT_EQ(WorktreeKey(std::string(gitDir), std::string(common)), want) << gitDir;
}

TEST(ForWorktree, TakesKeyAndTTLFromTheStore) {
  store::Store st;
  st.GitDir = "/r/.git/worktrees/x";
  st.GitCommonDir = "/r/.git";
  st.Config.Lock.TTL = minutes(90);
  Worktree wt = ForWorktree(st);
  EXPECT_EQ(wt.key, "wt-x");
  EXPECT_EQ(wt.locks->ttl, minutes(90));
  // The record lies under the common directory, not under the git directory of worktree x, so all
  // worktrees of a repository share one lock directory and differ only by key.
  EXPECT_EQ(wt.RecordPath(), "/r/.git/dornic/locks/wt-x.json");
}

TEST(IsStale, CountsOnlyMoreThanOneTTLEitherWay) {
  struct Case {
    nanoseconds heartbeatOffset;
    bool want;
  };
  // The limit is two hours and belongs to the fresh side: a heartbeat exactly 2h old is fresh, one
  // nanosecond more is stale. A heartbeat ahead of the clock is judged by the same distance, so 3h
  // in the future is stale too.
  const Case cases[] = {
      {-hours(2), false},
      {-hours(2) - nanoseconds(1), true},
      {hours(2), false},
      {hours(3), true},
      {nanoseconds(0), false},
  };
  Time now = at(1'800'000'000);
  for (auto [off, want] : cases) EXPECT_EQ(isStale(now + off, now, hours(2)), want) << off.count();
}

TEST(SecondsText, RoundsHalvesAwayFromZero) {
  struct Case {
    nanoseconds d;
    std::string_view want;
  };
  // Rounding comes before the split into units, so it can carry: 26h 0m 59.6s becomes 60 whole
  // seconds and prints as 26h1m0s. Hours do not roll over into days, and leading zero units are
  // left out while later ones stay.
  const Case cases[] = {
      {hours(1) + minutes(2) + seconds(3), "1h2m3s"},
      {hours(3), "3h0m0s"},
      {minutes(5), "5m0s"},
      {seconds(42), "42s"},
      {nanoseconds(0), "0s"},
      {milliseconds(89'500), "1m30s"},
      {milliseconds(499), "0s"},
      {milliseconds(500), "1s"},
      {hours(26) + seconds(59) + milliseconds(600), "26h1m0s"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(secondsText(d), want) << d.count();
}

TEST(AgeText, TruncatesToMinutes) {
  struct Case {
    nanoseconds d;
    std::string_view want;
  };
  // Unlike secondsText this cuts off, so 59m59s stays 59m. Minutes get two digits only once hours
  // are shown, and a negative age prints as 0m.
  const Case cases[] = {
      {nanoseconds(0), "0m"},          {minutes(59) + seconds(59), "59m"}, {minutes(61), "1h01m"},
      {-minutes(5), "0m"},             {hours(26), "26h00m"},             {minutes(65), "1h05m"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(AgeText(d), want) << d.count();
}

class ReadTest : public LockTest {};

TEST_F(ReadTest, AMissingRecordIsFree) {
  auto st = locks->read("_main", at(1'800'000'000));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Key, "_main");
  EXPECT_FALSE(st->IsHeld || st->IsStale || st->IsOrphaned || st->IsCorrupt);
  EXPECT_EQ(st->State(), "free");
  EXPECT_FALSE(testutil::Exists(locks->dir)) << "reads never make the lock directory";
}

TEST_F(ReadTest, CorruptRecordsFailWithoutTheirBytes) {
  struct Case {
    std::string_view data, tail;
  };
  // The whole message is compared, so a token that leaked into it would fail the test. Byte
  // positions count from 1: the unterminated last text has 28 bytes, and byte 29 is the end of the
  // input.
  constexpr Case cases[] = {
      {"garbage", ": invalid lock record: invalid JSON at byte 1"},
      {"{}", ": invalid lock record: no token"},
      {R"({"token": ""})", ": invalid lock record: no token"},
      {R"({"token": "secret-0123456789", "since": "secret-0123456789"})",
       R"(: invalid lock record: member "since": not an RFC 3339 time)"},
      {R"({"token": "secret-0123456789)", ": invalid lock record: invalid JSON at byte 29"},
  };
  for (auto [data, tail] : cases) {
    writeRaw("_main", data);
    auto st = locks->read("_main", at(1'800'000'000));
    ASSERT_FALSE(st) << data;
    EXPECT_TRUE(platform::Is(st.error(), ErrCorruptRecord)) << data;
    EXPECT_EQ(st.error().Message(), locks->RecordPath("_main") + std::string(tail));
  }
}

TEST_F(ReadTest, HeldAndStaleByTheHeartbeat) {
  Time t = at(1'800'000'000);
  ASSERT_TRUE(locks->write("_main", record(digestToken("tok"), "a", t)));
  auto fresh = locks->read("_main", t + hours(2));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->State(), "held");
  auto stale = locks->read("_main", t + hours(2) + nanoseconds(1));
  ASSERT_TRUE(stale);
  // Staleness adds to being held and does not replace it: IsHeld stays true, and State gives
  // "stale" precedence over "held".
  EXPECT_TRUE(stale->IsHeld && stale->IsStale);
  EXPECT_EQ(stale->State(), "stale");
}

TEST_F(ReadTest, AClearTokenReadsAsItsDigest) {
  Time t = at(1'800'000'000);
  ASSERT_TRUE(locks->write("_main", record("clear-token", "a", t)));
  auto st = locks->read("_main", t);
  ASSERT_TRUE(st);
  // A record stored with a clear token is converted on reading, so callers see a digest either way
  // and the clear token still matches it.
  EXPECT_EQ(st->Record.Token, digestToken("clear-token"));
  EXPECT_TRUE(tokenMatches(st->Record.Token, "clear-token"));
}

TEST_F(ReadTest, LinkedWorktreeRecordsTurnOrphanedWhenTheWorktreeGoes) {
  std::string key = addWorktree("feat");
  std::string gitDir = repo / ".git/worktrees/feat";
  Time t = at(1'800'000'000);

  // Taken without a worktree id: held while the worktree exists.
  ASSERT_TRUE(locks->write(key, record(digestToken("tok"), "a", t)));
  auto st = locks->read(key, t);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsHeld);

  Record withID = record(digestToken("tok"), "a", t);
  withID.Worktree = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(locks->write(key, withID));
  // The id file ends in a line feed that the id in the record lacks, so read has to compare
  // without it.
  testutil::WriteFile(gitDir + "/dornic/worktree-id", withID.Worktree + "\n");
  st = locks->read(key, t);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsHeld) << "the same id";

  // Removed and added again under the same name: no id, a new git directory.
  testutil::Git(repo.Path(), {"worktree", "remove", "--force", wtDir / "feat"});
  // With the worktree gone the lock counts as free, yet the old record is still handed back whole.
  st = locks->read(key, t);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsOrphaned);
  EXPECT_FALSE(st->IsHeld);
  EXPECT_EQ(st->State(), "free");
  EXPECT_EQ(st->Record, withID);

  // The same name gives the same key, so only the id tells the new worktree from the old one. A
  // record that carries an id needs a matching one; the record without an id above was held
  // without any.
  addWorktree("feat");
  st = locks->read(key, t);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsOrphaned) << "recreated worktree has no id";

  testutil::WriteFile(gitDir + "/dornic/worktree-id", "fedcba9876543210fedcba9876543210\n");
  st = locks->read(key, t);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsOrphaned) << "recreated worktree has another id";
}

TEST_F(ReadTest, TheMainWorktreeIsNeverOrphaned) {
  Record r = record(digestToken("tok"), "a", at(1'800'000'000));
  r.Worktree = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(locks->write("_main", r));
  // No worktree-id file was written for the main worktree, and the id in the record would orphan a
  // linked one. For "_main" the id is not held against the record.
  auto st = locks->read("_main", r.Heartbeat);
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsHeld);
}

TEST_F(ReadTest, HeldErrorNamesHolderPurposeAgesAndStalenessButNoToken) {
  Time t = at(1'800'000'000);
  // The two ages differ on purpose: the lock is 100s old, printed as 1m40s, and the heartbeat
  // 89.5s, rounded to 1m30s. Swapping them in the message would show.
  Record r = record(digestToken("tok"), "fix-parser", t - seconds(100));
  r.Heartbeat = t - milliseconds(89'500);
  ASSERT_TRUE(locks->write("_main", r));
  auto st = locks->read("_main", t);
  ASSERT_TRUE(st);
  HeldError e = locks->heldError(*st, t);
  EXPECT_EQ(e.Message(), locks->RecordPath("_main") + ": locked by ana@box (fix-parser) for 1m40s, heartbeat 1m30s ago");
  EXPECT_EQ(e.Status.Record.Token, "");
  EXPECT_EQ(e.Status.Record.Purpose, "fix-parser");

  st = locks->read("_main", t + hours(3));
  ASSERT_TRUE(st);
  EXPECT_TRUE(locks->heldError(*st, t + hours(3)).Message().ends_with(", stale"));
  // A heartbeat in the future gives a zero age.
  EXPECT_EQ(locks->heldError(*st, t - hours(1)).HeartbeatAge, nanoseconds(0));
}

TEST_F(ReadTest, GuardRunsTheBodyAndLeavesAnEmptyGuardFile) {
  // The flag shows that the body really ran and was given a current time, since a zero time would
  // leave it false.
  bool ran = false;
  auto r = locks->withGuard("_main", [&](Time now) -> Result<> {
    ran = now > at(1'700'000'000);
    return {};
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(ran);
  std::string guard = locks->dir + "/_main.lck";
  EXPECT_EQ(testutil::ReadFile(guard), "");
  EXPECT_EQ(testutil::Mode(locks->dir), 0755u);

  // A failing body's failure is the result.
  auto failed = locks->withGuard("_main", [](Time) -> Result<> { return platform::Fail(ErrNotHeld); });
  ASSERT_FALSE(failed);
  EXPECT_TRUE(platform::Is(failed.error(), ErrNotHeld));
}

TEST_F(ReadTest, GuardFailsWhereTheLockDirectoryCannotBeMade) {
  // A regular file where a parent directory is needed makes the creation fail for every user,
  // which removed permissions would not do for root.
  testutil::WriteFile(repo / ".git/dornic", "a file");
  auto r = locks->withGuard("_main", [](Time) -> Result<> { return {}; });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with(locks->dir + ": ")) << r.error().Message();
}

}  // namespace
}  // namespace dornic::lock
