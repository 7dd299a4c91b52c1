#include "nodestore/writelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "nodefile/etag.h"
#include "nodestore/edit.h"
#include "nodestore/move.h"
#include "nodestore/recover.h"
#include "nodefile/hooks.h"
#include "nodestore/gitstore.h"
#include "nodestore/relocate.h"
#include "tree/journal.h"

namespace dornic::nodestore {
namespace {

using gitstore::GitStore;
using gitstore::IssueText;

ChangeFunc<issue::Issue> logEntry(std::string text) {
  return [text](const issue::Issue& rec) -> platform::Result<issue::Issue> {
    return rec.AppendLog(platform::Time{std::chrono::sys_seconds{}, {}}, "writer", text);
  };
}

// Several processes append Log entries to one Issue at once. Each append
// either lands or fails with the conflict of a file changed since it was
// read; none is lost while reporting success.
TEST(WriteLock, ConcurrentEditsNeverLoseAnEntryTheyReportedWritten) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  constexpr int processes = 8, appends = 20;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char c;
      (void)::read(start[0], &c, 1);  // returns at the parent's close: all start at once
      auto k = Issues(st.s, gitstore::NodeResolver(st));
      std::string report;
      for (int i = 0; i < appends; ++i) {
        std::string text = fmt::format("p{}-{}", p, i);
        Edited got = Edit(k, "a", "", logEntry(text));
        report += got.Err ? "fail " + got.Err.Message() + "\n" : "ok " + text + "\n";
      }
      testutil::WriteFile(st.dir / fmt::format("report-{}", p), report);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string file = st.Read(".dornic/issues/a.md");
  int written = 0;
  for (int p = 0; p < processes; ++p) {
    std::string report = testutil::ReadFile(st.dir / fmt::format("report-{}", p));
    std::size_t at = 0;
    while (at < report.size()) {
      std::size_t end = report.find('\n', at);
      std::string line = report.substr(at, end - at);
      at = end + 1;
      if (line.starts_with("ok ")) {
        ++written;
        EXPECT_NE(file.find(": " + line.substr(3) + "\n"), std::string::npos) << line << " is lost";
      } else {
        // The re-check's conflict: the etag first read against the file's.
        EXPECT_TRUE(line.starts_with("fail .dornic/issues/a.md: etag ") && line.ends_with("; show the issue again"))
            << line;
      }
    }
  }
  // No edit names an etag, and each takes the lock before it reads, so
  // none meets a change of another.
  EXPECT_EQ(written, processes * appends);
  // Nothing is in the file that no run reported.
  std::size_t entries = 0;
  for (std::size_t at = file.find("\n- "); at != std::string::npos; at = file.find("\n- ", at + 1)) ++entries;
  EXPECT_EQ(entries, static_cast<std::size_t>(written));
}

TEST(WriteLock, TheLockFileIsMadeBesideTheIndexAndStays) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  std::string lock = writeLockPath(st.s.GitDir);
  EXPECT_EQ(lock, st.s.GitDir + "/dornic/write.lock");
  Edited got = Edit(Issues(st.s, gitstore::NodeResolver(st)), "a", "", logEntry("one"));
  ASSERT_FALSE(got.Err) << got.Err.Message();
  ASSERT_TRUE(testutil::Exists(lock));
  EXPECT_EQ(testutil::Mode(lock), 0644u);

  // A held lock is released when its value goes away: the next take does
  // not wait.
  {
    auto held = lockWrites(lock);
    ASSERT_TRUE(held.has_value()) << held.error().Message();
    EXPECT_TRUE(held->isHeld());
  }
  auto again = lockWrites(lock);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(testutil::Exists(lock));
  EXPECT_FALSE(lockWrites("")->isHeld());
}

// A command holds the write lock over all its writes: the take of each
// write borrows it instead of waiting for it, still journals the change
// beside it, and releases nothing; the start-up recovery leaves it alone.
TEST(WriteLock, ATakeWhileTheLockIsHeldBorrowsItAndStillJournals) {
  GitStore st;
  st.Write(".dornic/issues/p.md", IssueText());
  st.Write(".dornic/issues/p/c.md", IssueText());
  const std::string lock = writeLockPath(st.s.GitDir), journal = st.s.GitDir + "/dornic/journal";
  auto held = LockWrites(SiteOf(st.s));
  ASSERT_TRUE(held.has_value()) << held.error().Message();
  EXPECT_FALSE(held->isBorrowed());
  {
    auto nested = LockWrites(SiteOf(st.s));
    ASSERT_TRUE(nested.has_value()) << nested.error().Message();
    EXPECT_TRUE(nested->isBorrowed());
    EXPECT_EQ(nested->journalPath(), journal);
    auto tried = tryLockWrites(lock);
    ASSERT_TRUE(tried.has_value());
    EXPECT_FALSE(tried->has_value());
    EXPECT_TRUE(Recover(st.s).has_value());
  }

  nodefile::ScopedHooks hooks;
  std::vector<std::string> linked;
  nodefile::CurrentHooks().link = [&linked](const std::string& from, const std::string& to) {
    linked.push_back(to);
    return nodefile::SystemLink(from, to);
  };
  auto moved = Move(Issues(st.s, gitstore::NodeResolver(st)), "p", Destination{.ID = "q"}, "");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  EXPECT_TRUE(st.Has(".dornic/issues/q/c.md"));
  EXPECT_NE(std::find(linked.begin(), linked.end(), journal), linked.end());
  EXPECT_FALSE(testutil::Exists(journal));

  // Still held: another thread's take through its own open file waits, and
  // one that does not wait is refused.
  std::optional<bool> isFree;
  std::thread other([&] {
    auto taken = tryLockWrites(lock);
    isFree = taken && taken->has_value();
  });
  other.join();
  EXPECT_EQ(isFree, false);
  *held = writeLock();
  std::thread after([&] {
    auto taken = tryLockWrites(lock);
    isFree = taken && taken->has_value();
  });
  after.join();
  EXPECT_EQ(isFree, true);
}

// A take with a stop source on a thread of its own, so that the test bounds
// its wait for the answer. The thread is joined at the end: the test
// releases the lock it holds first, which ends a wait that was not
// abandoned.
class abandonableTake {
 public:
  abandonableTake(std::string path, std::stop_token abandon)
      : thread_([this, path = std::move(path), abandon] { answered_.set_value(lockWrites(path, abandon)); }) {}
  ~abandonableTake() { thread_.join(); }

  // The take's answer, or nullopt when none came within a minute.
  std::optional<platform::Result<writeLock>> answer() {
    if (answer_.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return std::nullopt;
    return answer_.get();
  }

 private:
  std::promise<platform::Result<writeLock>> answered_;
  std::future<platform::Result<writeLock>> answer_ = answered_.get_future();
  std::thread thread_;
};

// Whether a take through an open file of its own gets the lock within a
// minute.
bool isFreeSoon(const std::string& lock) {
  for (int i = 0; i < 60000; ++i) {
    auto taken = tryLockWrites(lock);
    if (taken && taken->has_value()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A take with a stop source waits in the kernel's queue like every other
// writer. A stop ends its wait at once (a UI that quits), and the lock
// granted later to that wait is dropped, never used; without a stop it
// takes the lock once released, and a stop after that changes nothing: the
// holder finishes.
TEST(WriteLock, AnAbandonableWaitEndsAtAStopOrTakesTheReleasedLock) {
  GitStore st;
  const std::string lock = writeLockPath(st.s.GitDir);
  for (bool isStopped : {true, false}) {
    SCOPED_TRACE(isStopped ? "stopped" : "released");
    auto held = lockWrites(lock);
    ASSERT_TRUE(held.has_value()) << held.error().Message();
    std::stop_source stop;
    abandonableTake take(lock, stop.get_token());
    ASSERT_TRUE(testutil::AwaitLockWaiters(lock, 1));
    if (isStopped) stop.request_stop();
    else *held = writeLock();
    auto got = take.answer();
    *held = writeLock();
    ASSERT_TRUE(got.has_value()) << "the take never answered";
    if (isStopped) {
      ASSERT_FALSE(got->has_value());
      EXPECT_TRUE(platform::Is(got->error(), ErrWaitAbandoned));
      EXPECT_EQ(got->error().Message(), "lock " + lock + ": the wait was abandoned");
    } else {
      ASSERT_TRUE(got->has_value()) << got->error().Message();
      EXPECT_TRUE((*got)->isHeld());
      EXPECT_FALSE((*got)->isBorrowed());
      stop.request_stop();
      auto tried = tryLockWrites(lock);
      ASSERT_TRUE(tried.has_value());
      EXPECT_FALSE(tried->has_value());
      **got = writeLock();
    }
    EXPECT_TRUE(isFreeSoon(lock));
  }
}

// A take that finds the stop requested already takes nothing, the lock free
// or not; a take that is not stopped and finds the lock free takes it at
// once; the holder's own nested take borrows, stopped or not.
TEST(WriteLock, ATakeStoppedBeforeItStartsTakesNothing) {
  GitStore st;
  const std::string lock = writeLockPath(st.s.GitDir);
  struct testCase {
    std::string name;
    bool isHeldElsewhere, isStopped, wantTaken;
  };
  const testCase cases[] = {
      {"free, not stopped", false, false, true},
      {"free, stopped", false, true, false},
      {"held elsewhere, stopped", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<writeLock> other;
    if (c.isHeldElsewhere) {
      auto held = lockWrites(lock);
      ASSERT_TRUE(held.has_value()) << held.error().Message();
      other = std::move(*held);
    }
    std::stop_source stop;
    if (c.isStopped) stop.request_stop();
    std::optional<platform::Result<writeLock>> got;
    {
      abandonableTake take(lock, stop.get_token());
      got = take.answer();
      other.reset();
    }
    ASSERT_TRUE(got.has_value()) << "the take never answered";
    ASSERT_EQ(got->has_value(), c.wantTaken) << (got->has_value() ? "" : got->error().Message());
    if (!c.wantTaken) {
      EXPECT_TRUE(platform::Is(got->error(), ErrWaitAbandoned)) << got->error().Message();
    }
    got.reset();
    EXPECT_TRUE(isFreeSoon(lock));
  }

  auto held = lockWrites(lock);
  ASSERT_TRUE(held.has_value()) << held.error().Message();
  std::stop_source stop;
  stop.request_stop();
  auto nested = lockWrites(lock, stop.get_token());
  ASSERT_TRUE(nested.has_value()) << nested.error().Message();
  EXPECT_TRUE(nested->isBorrowed());
}

// A take that borrows the lock still removes a journal marked completed,
// as a change of the same command leaves one whose removal failed, so that
// the next change can journal; it says nothing more, the change that left
// it having told. Any other journal stays and stops that next change.
TEST(WriteLock, ABorrowedTakeRemovesOnlyAJournalMarkedCompleted) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  const std::string journal = tree::JournalPath(st.s.GitDir);
  const tree::Journal j{"close",
                        "a",
                        st.s.WorktreeRoot,
                        {{.Kind = tree::JournalStepKind::Rewrite,
                          .Path = st / ".dornic/issues/a.md",
                          .Before = "old\n",
                          .After = IssueText(),
                          .Mode = 0644}}};
  auto marked = [&j](std::size_t failed, bool isCompleted) {
    tree::Journal m = j;
    m.Failed = failed;
    m.Completed = isCompleted;
    return tree::EncodeJournal(m);
  };
  struct Case {
    std::string name, bytes;
    bool isRemoved;
  };
  const Case cases[] = {
      {"completed", marked(0, true), true},
      {"unmarked", marked(0, false), false},
      {"failed", marked(1, false), false},
      {"not a journal", "not a journal\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = LockWrites(SiteOf(st.s));
    ASSERT_TRUE(held.has_value()) << held.error().Message();
    testutil::WriteFile(journal, c.bytes);
    {
      auto nested = LockWrites(SiteOf(st.s));
      ASSERT_TRUE(nested.has_value()) << nested.error().Message();
      EXPECT_TRUE(nested->isBorrowed());
    }
    EXPECT_EQ(testutil::Exists(journal), !c.isRemoved);
    auto written = tree::WriteJournal(journal, j);
    EXPECT_EQ(written.has_value(), c.isRemoved);
    if (!written) {
      EXPECT_TRUE(platform::Is(written.error(), tree::ErrJournalHeld)) << written.error().Message();
    }
    EXPECT_EQ(tree::TakeJournalWarnings(), std::vector<std::string>{});
    EXPECT_EQ(st.Read(".dornic/issues/a.md"), IssueText());
    ASSERT_TRUE(tree::RemoveJournal(journal).has_value());
  }
}

TEST(WriteLock, AWriteThroughAnotherFileSystemTakesNoLock) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText());
  auto staged = Issues(st.s, gitstore::NodeResolver(st)).WithFS(std::make_shared<gitstore::HookDisk>());
  Edited got = Edit(staged, "a", "", logEntry("one"));
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_FALSE(testutil::Exists(writeLockPath(st.s.GitDir)));
}

TEST(WriteLock, RelocateRefusesAFileChangedSinceItWasRead) {
  GitStore st;
  st.Write(".dornic/issues/a.md", IssueText({.status = "done"}));
  auto k = Issues(st.s, gitstore::NodeResolver(st));
  beforeRecheck = [&](const std::string&) { st.Write(".dornic/issues/a.md", IssueText({.status = "dropped"})); };
  auto got = Relocate(k, st / ".dornic/issues/a.md");
  beforeRecheck = [](const std::string&) {};
  ASSERT_FALSE(got.has_value());
  auto* conflict = platform::As<ConflictError>(got.error());
  ASSERT_NE(conflict, nullptr) << got.error().Message();
  EXPECT_EQ(conflict->IfMatch, nodefile::ETag(IssueText({.status = "done"})));
  EXPECT_EQ(st.Read(".dornic/issues/a.md"), IssueText({.status = "dropped"}));
  EXPECT_FALSE(st.Has(".dornic/issues-closed/a.md"));
}

}  // namespace
}  // namespace dornic::nodestore
