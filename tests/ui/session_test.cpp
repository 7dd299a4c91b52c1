// The session and the poll over a temporary repository: the long-wait
// trace, the configuration reload with its ownership of re-opened indexes,
// the foreign schema, how the model applies a poll's outcome, and that Run
// returns only after the commands still running have finished.

#include "ui/session.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "index/entries.h"
#include "tui/fake_timers.h"
#include "ui/model_fixture.h"
#include "ui/scheduler.h"

namespace dornic::ui {
namespace {

using testing::flatten;
using testing::key;
using testing::ModelTest;
using testing::run;

using Session = ModelTest;

// Moves the file's modification time by seconds, its bytes unchanged.
void touch(const std::string& path, int seconds) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void setSchemaVersion(const std::string& db, const std::string& version) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  std::string sql = "UPDATE meta SET value = '" + version + "' WHERE key = 'schema_version'";
  EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(conn);
}

std::vector<std::string> issueIDs(index::Index& ix) {
  index::Filter all;
  all.IsClosedIncluded = true;
  auto ids = index::ListIDs(ix, all);
  EXPECT_TRUE(ids) << ids.error().Message();
  return ids ? *ids : std::vector<std::string>{};
}

const char* const issueFile = "---\ntitle: First\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-01-01T00:00:00Z\n---\n";

TEST_F(Session, LongWaitsAreTraced) {
  std::string path = dir / "trace.log";
  auto tr = openTracer(path);
  ASSERT_TRUE(tr);
  session s(st, ix.get());
  s.tracer = *tr;
  // Each acquire reads the clock before and after taking the mutex, then
  // once more for the holder's start.
  std::vector<std::chrono::milliseconds> clock;
  size_t next = 0;
  s.now = [&] { return std::chrono::system_clock::time_point(clock.at(next++)); };
  clock = {std::chrono::milliseconds(1000), std::chrono::milliseconds(1100), std::chrono::milliseconds(1100)};
  s.acquire(purposeRead);
  EXPECT_EQ(s.holder().purpose, "another read");
  EXPECT_TRUE(s.holder().isHeld);
  s.release();
  EXPECT_FALSE(s.holder().isHeld);
  next = 0;
  clock = {std::chrono::milliseconds(0), std::chrono::milliseconds(101), std::chrono::milliseconds(101)};
  s.acquire(purposePoll);
  s.release();
  ASSERT_FALSE(tr->close());
  std::string text = testutil::ReadFile(path);
  ASSERT_EQ(text.size() > 25, true) << text;
  EXPECT_EQ(text.substr(24), " wait purpose=\"the index poll\" waited=101ms holder=\"\"\n");
}

TEST_F(Session, ConfigReloadsAndIndexOwnership) {
  session s(st, ix.get());
  refreshedMsg quiet = s.poll();
  EXPECT_EQ(quiet.reload, reloadNone);
  EXPECT_FALSE(quiet.isChanged);
  EXPECT_FALSE(quiet.err);
  EXPECT_EQ(quiet.lockText, " lock  free");
  EXPECT_EQ(quiet.lockBadge, lockBadgeFree);

  std::string config = st.ConfigPath();
  std::string saved = testutil::ReadFile(config);
  struct Step {
    std::string what;
    std::function<void()> change;
    reloadOutcome want;
    std::string errPrefix;
  };
  const Step steps[] = {
      {"touched", [&] { touch(config, 10); }, reloadDone, ""},
      {"touched again", [&] { touch(config, 10); }, reloadDone, ""},
      {"unchanged", [] {}, reloadNone, ""},
      {"deleted", [&] { ::unlink(config.c_str()); }, reloadDone, ""},
      {"broken", [&] { testutil::WriteFile(config, "statuses: [\n"); }, reloadFailed, ".dornic/config.yaml: invalid YAML: "},
      {"broken, not retried", [] {}, reloadNone, ""},
      {"mended", [&] { testutil::WriteFile(config, saved); }, reloadDone, ""},
  };
  for (const auto& step : steps) {
    step.change();
    refreshedMsg got = s.poll();
    EXPECT_EQ(got.reload, step.want) << step.what;
    EXPECT_EQ(got.isChanged, step.want == reloadDone) << step.what;
    if (step.errPrefix.empty()) {
      EXPECT_FALSE(got.reloadErr) << step.what << ": " << got.reloadErr.Message();
    } else {
      EXPECT_TRUE(got.reloadErr.Message().starts_with(step.errPrefix)) << got.reloadErr.Message();
    }
  }
  // The handle the command gave is never closed by the session.
  testutil::WriteFile(st.IssuesDir() + "/first.md", issueFile);
  ASSERT_TRUE(ix->Refresh());
  EXPECT_EQ(issueIDs(*ix), std::vector<std::string>{"first"});
  EXPECT_FALSE(s.close());
  EXPECT_FALSE(s.close());
  EXPECT_EQ(issueIDs(*ix), std::vector<std::string>{"first"});
}

TEST_F(Session, PollSeesNewFilesAndAForeignSchema) {
  session s(st, ix.get());
  testutil::WriteFile(st.IssuesDir() + "/first.md", issueFile);
  refreshedMsg changed = s.poll();
  EXPECT_TRUE(changed.isChanged);
  EXPECT_FALSE(s.poll().isChanged);

  setSchemaVersion(index::Path(st), "14");
  refreshedMsg foreign = s.poll();
  EXPECT_TRUE(foreign.isForeign);
  EXPECT_FALSE(foreign.err);
  EXPECT_EQ(foreign.lockText, " lock  free");  // the lock part is still read
}

TEST_F(Session, ModelAppliesThePollsOutcome) {
  model m = at(120, 30);
  m.lockText = " lock  reading";
  auto polled = flatten(m.Update(tickMsg{}));
  ASSERT_EQ(polled.work.size(), 1u);
  tui::Msg answer = run(polled.work[0]);
  ASSERT_TRUE(answer.Is<refreshedMsg>());
  auto next = flatten(m.Update(answer));
  EXPECT_EQ(m.lockText, " lock  free");
  EXPECT_EQ(next.timers.size(), 1u);  // only the outcome schedules the next tick
  EXPECT_TRUE(next.work.empty());

  struct Case {
    std::string what;
    refreshedMsg msg;
    std::string storeNotice, refreshNotice;
    size_t timers;
  };
  auto failed = refreshedMsg{reloadFailed, platform::New("config.yaml:3: bad"), false, false, {}, " lock  free",
                             lockBadgeFree};
  auto closeFailed =
      refreshedMsg{reloadDone, platform::New("close: busy"), false, true, {}, " lock  free", lockBadgeFree};
  auto reopened = refreshedMsg{reloadDone, {}, false, true, {}, " lock  free", lockBadgeFree};
  auto refreshFailed = refreshedMsg{reloadNone, {}, false, false, platform::New("disk"), " lock  free", lockBadgeFree};
  auto good = refreshedMsg{reloadNone, {}, false, false, {}, " lock  unreadable", lockBadgeNone};
  const Case cases[] = {
      {"reload failed", failed, "reload config: config.yaml:3: bad (kept the previous config)", "", 1},
      {"refresh failed", refreshFailed, "reload config: config.yaml:3: bad (kept the previous config)",
       "refresh: disk", 1},
      {"good poll", good, "reload config: config.yaml:3: bad (kept the previous config)", "", 1},
      {"close failed", closeFailed, "refresh: close: busy", "", 1},
      {"reopened", reopened, "", "", 1},
  };
  for (const auto& c : cases) {
    auto cmd = flatten(m.Update(c.msg));
    EXPECT_EQ(m.storeNotice, c.storeNotice) << c.what;
    EXPECT_EQ(m.refreshNotice, c.refreshNotice) << c.what;
    EXPECT_EQ(cmd.timers.size(), c.timers) << c.what;
    EXPECT_EQ(m.lockText, c.msg.lockText) << c.what;
  }

  auto foreign = refreshedMsg{reloadNone, {}, true, false, {}, " lock  free", lockBadgeFree};
  EXPECT_FALSE(m.Update(foreign));
  EXPECT_TRUE(m.isPollingStopped);
  EXPECT_EQ(m.refreshNotice, "index changed by another dornic version: restart dornic ui");
  EXPECT_FALSE(m.Update(tickMsg{}));  // polling never resumes
}

TEST(ReplacementID, ParentThenFollowingThenPreceding) {
  std::vector<std::string> siblings = {"a", "b", "c", "d"};
  struct Case {
    std::string id, parent;
    std::vector<std::string> present;
    std::string want;
  };
  const Case cases[] = {
      {"b", "p", {"p", "a", "c"}, "p"}, {"b", "p", {"a", "c", "d"}, "c"}, {"b", "", {"a", "d"}, "d"},
      {"c", "", {"a", "b"}, "b"},       {"c", "", {}, ""},                {"x", "", {"a"}, ""},
  };
  for (const auto& c : cases) {
    auto isPresent = [&](std::string_view id) {
      return std::find(c.present.begin(), c.present.end(), id) != c.present.end();
    };
    EXPECT_EQ(replacementID(c.id, c.parent, siblings, isPresent), c.want) << c.id;
  }
}

// The reads still running when the user quits finish before Run cleans up:
// with the session held by the test, a poll waits for it; after "q" the
// loop has stopped its timers, yet runModel returns only once the test let
// go and the poll refreshed the still open index.
TEST_F(Session, RunReturnsOnlyAfterTheRunningReads) {
  model m = newModel(opts);
  tui::FakeTimers timers;
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devnull, 0);
  tui::Options to;
  to.input = input[0];
  to.output = devnull;
  to.timers = &timers;
  to.catchSignals = false;

  auto held = m.session;
  held->acquire("the test");
  std::atomic<bool> returned{false};
  platform::Error err;
  std::thread loop([&] {
    err = runModel(m, to);
    returned = true;
  });
  timers.WaitPending(1);  // the first poll tick of Init
  timers.FireAll(tui::Clock::now());
  ASSERT_EQ(::write(input[1], "q", 1), 1);
  timers.WaitStopped();  // the loop quit and is cleaning up
  EXPECT_FALSE(returned);
  testutil::WriteFile(st.IssuesDir() + "/first.md", issueFile);
  held->release();
  loop.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(issueIDs(*ix), std::vector<std::string>{"first"});  // the poll refreshed the open index
  ::close(input[0]);
  ::close(input[1]);
  ::close(devnull);
}

}  // namespace
}  // namespace dornic::ui
