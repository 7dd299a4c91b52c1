#include "nodestore/writelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "nodefile/etag.h"
#include "nodestore/edit.h"
#include "nodestore/gitstore.h"
#include "nodestore/relocate.h"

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
