// A status that fails is no answer: a command whose status of a path fails
// with anything but "does not exist" fails with that error, named as it
// is, and changes nothing; it never takes the path for one that exists, is
// absent, was moved or is a link.

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/nodefiles.h"
#include "cli/processes.h"
#include "platform/error.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using nodefiles::issue;
using nodefiles::note;
using testutil::Outcome;

class FailingStatus : public ::testing::Test {
 protected:
  // a-one holding b-two holding c-one, and a Note naming c-one's file,
  // committed.
  void SetUp() override {
    templ = dir / "template";
    testutil::NewStoreRepo(templ);
    issue(templ, "a-one");
    issue(templ, "a-one/b-two");
    issue(templ, "a-one/b-two/c-one");
    note(templ, "n-refs", "refs: [.dornic/issues/a-one/b-two/c-one.md]\n");
    testutil::Git(templ, {"add", "-A"});
    testutil::Git(templ, {"commit", "-qm", "store"});
  }

  std::string Fresh() {
    const std::string at = dir / fmt::format("run-{}", ++runs);
    auto copied = platform::Run({{"cp", "-a", templ, at}, "", {}, {}});
    EXPECT_TRUE(copied && copied->exitCode == 0);
    return at;
  }

  // The crash helper's run of args in repo, with its read seam set by env.
  Outcome Helper(const std::string& repo, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return testutil::RunProgram(DORNIC_CRASH_HELPER, {args, repo, "", home.Path(), env});
  }

  Outcome Dornic(const std::string& repo, const std::vector<std::string>& args) {
    return testutil::RunDornic({args, repo, "", home.Path()});
  }

  // The number of calls named call of the path ending in path in an
  // undisturbed run of args.
  long Calls(const std::vector<std::string>& args, const std::string& call, const std::string& path) {
    const std::string counted = dir / "count";
    Outcome o = Helper(Fresh(), args, {"DORNIC_CRASH_READ_FAIL=" + call + " " + path, "DORNIC_CRASH_READ_FROM=1000000",
                                       "DORNIC_CRASH_READ_COUNT=" + counted});
    EXPECT_EQ(o.code, 0) << o.err;
    return std::stol(testutil::ReadFile(counted));
  }

  // Runs args with every call named call of path failing with code from
  // the k-th on, for each k: every run that fails names the error and none
  // of misread, changes nothing that the next command shows, and leaves the
  // store clean; at least one run fails.
  void EveryPointFailing(const std::vector<std::string>& args, const std::string& call, const std::string& path,
                         int code, const std::vector<std::string>& misread) {
    const std::string errText = platform::Errno(code).Message();
    SCOPED_TRACE(fmt::format("{} of {} failing with {}", call, path, errText));
    const long n = Calls(args, call, path);
    ASSERT_GT(n, 0);
    const std::string pristine = Fresh();
    const testutil::Snapshot before = testutil::TakeSnapshot(pristine, {".git/"});
    const Outcome listedBefore = Dornic(pristine, {"list"});
    bool isFailed = false;
    for (long k = 1; k <= n; ++k) {
      SCOPED_TRACE(fmt::format("from call {} of {}", k, n));
      const std::string repo = Fresh();
      Outcome got = Helper(repo, args,
                           {"DORNIC_CRASH_READ_FAIL=" + call + " " + path, fmt::format("DORNIC_CRASH_READ_FROM={}", k),
                            fmt::format("DORNIC_CRASH_READ_ERRNO={}", code)});
      if (got.code == 0) continue;
      isFailed = true;
      EXPECT_NE(got.err.find(errText), std::string::npos) << got.err;
      for (const std::string& text : misread) EXPECT_EQ(got.err.find(text), std::string::npos) << got.err;
      // A failing disk is no fault of the command line: no usage hint.
      if (code == EIO) {
        for (std::string_view usage : {"hint: dornic show", "hint: dornic search", "hint: dornic init", "--help"})
          EXPECT_EQ(got.err.find(usage), std::string::npos) << got.err;
      }
      testutil::ExpectOutcome(Dornic(repo, {"list"}), listedBefore);
      EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
      EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo, {".git/"})), "");
      Outcome checked = Dornic(repo, {"check"});
      EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    }
    EXPECT_TRUE(isFailed);
  }

  testutil::TempDir dir, home;
  std::string templ;
  int runs = 0;
};

const int kCodes[] = {EIO, EACCES, ESTALE};

// text without its warning lines.
std::string withoutWarnings(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (!std::string_view(text).substr(at).starts_with("warning: ")) out += text.substr(at, end - at);
    at = end;
  }
  return out;
}

// The Issue root's status failing where a new Issue file is placed: the
// create says so, and never that the id is taken.
TEST_F(FailingStatus, ACreateWhoseIssueRootStatusFails) {
  const std::vector<std::string> create = {"create", "--id", "new-kid", "--title", "New kid"};
  for (int code : kCodes)
    EveryPointFailing(create, "stat", "/.dornic/issues", code, {"already taken", "file exists", "already exists"});
}

// The moved children directory's target failing its status: the move says
// so, and never that the target already exists.
TEST_F(FailingStatus, AMoveWhoseTargetStatusFails) {
  const std::vector<std::string> mv = {"mv", "b-two", "b-three"};
  for (int code : kCodes) EveryPointFailing(mv, "lstat", "/.dornic/issues/a-one/b-three", code, {"already exists"});
}

// The status of a file the move rewrites or moves failing as the change is
// recorded, or as it runs: the change fails before its first step.
TEST_F(FailingStatus, AMoveWhoseMovedFileStatusFails) {
  const std::vector<std::string> mv = {"mv", "b-two", "b-three"};
  for (int code : kCodes) EveryPointFailing(mv, "stat", "/.dornic/issues/a-one/b-two.md", code, {"already exists"});
}

// A Note rewritten by a close that moves the Issue's file failing its
// status as the change is recorded: the close fails before its first step,
// never records the Note with a mode of its own making.
TEST_F(FailingStatus, ACloseWhoseNoteStatusFails) {
  const std::vector<std::string> close = {"close", "c-one", "--reason", "done"};
  for (int code : kCodes) EveryPointFailing(close, "stat", "/.dornic/knowledge/n-refs.md", code, {});
}

// The parent's file failing its status as a child is placed: the create
// says so, and never takes the parent for one that was moved.
TEST_F(FailingStatus, ACreateWhoseParentStatusFails) {
  const std::vector<std::string> create = {"create", "--id", "new-kid", "--title", "New kid", "--parent", "b-two"};
  for (int code : kCodes)
    EveryPointFailing(create, "lstat", "/.dornic/issues/a-one/b-two.md", code, {"not found", "no such file"});
}

// The store directory's status failing as the store opens: the command
// says so, and never that there is no store.
TEST_F(FailingStatus, TheStatusOfTheStoreDirectory) {
  for (int code : kCodes) EveryPointFailing({"list"}, "stat", "/.dornic", code, {"no dornic store here"});
}

// A working tree's .git whose status fails is not left out of its own git
// directories: the command fails with the status error, never calls the
// tree's git directory a stranger's.
TEST_F(FailingStatus, TheStatusOfTheTreesGitEntry) {
  for (int code : kCodes)
    EveryPointFailing({"create", "--id", "new-kid", "--title", "New kid"}, "stat", "/.git", code,
                      {"not the working tree's own"});
}

// An open below a root that the system keeps asking to retry stops the
// rollback of a killed move with the journal kept and the hint to check,
// never as a link that refuses the journal; the next run rolls it back.
TEST_F(FailingStatus, ARollbackWhoseOpensAreToBeRetried) {
  const std::vector<std::string> mv = {"mv", "b-two", "b-three"};
  const std::string pristine = Fresh();
  const Outcome listed = Dornic(pristine, {"list"});
  const std::string counted = dir / "ops", moved = Fresh();
  ASSERT_EQ(Helper(moved, mv, {"DORNIC_CRASH_COUNT=" + counted}).code, 0);
  const long n = std::stol(testutil::ReadFile(counted));
  const Outcome listedMoved = Dornic(moved, {"list"});
  bool isRolledBack = false;
  for (long k = 1; k <= n; ++k) {
    SCOPED_TRACE(fmt::format("killed at operation {} of {}", k, n));
    const std::string repo = Fresh();
    const std::string journal = repo + "/.git/dornic/journal";
    Outcome killed = Helper(repo, mv, {fmt::format("DORNIC_CRASH_AT={}", k), "DORNIC_CRASH_MODE=exit"});
    ASSERT_EQ(killed.code, killedStatus) << killed.err;
    if (!fs::exists(journal)) continue;
    Outcome retried = Helper(repo, {"list"}, {fmt::format("DORNIC_CRASH_BENEATH_ERRNO={}", EAGAIN)});
    if (retried.code == 0) {
      // A journal marked completed is removed without a rollback.
      EXPECT_EQ(withoutWarnings(retried.out), listedMoved.out);
      EXPECT_FALSE(fs::exists(journal));
      continue;
    }
    EXPECT_NE(retried.err.find(platform::Errno(EAGAIN).Message()), std::string::npos) << retried.err;
    EXPECT_NE(retried.err.find("hint: dornic check"), std::string::npos) << retried.err;
    EXPECT_EQ(retried.err.find("inspect"), std::string::npos) << retried.err;
    EXPECT_EQ(retried.err.find("reached only through a link"), std::string::npos) << retried.err;
    EXPECT_TRUE(fs::exists(journal));
    isRolledBack = true;
    Outcome again = Dornic(repo, {"list"});
    EXPECT_EQ(again.code, 0) << again.err;
    const std::string tree = withoutWarnings(again.out);
    EXPECT_TRUE(tree == listed.out || tree == listedMoved.out) << again.out;
    EXPECT_FALSE(fs::exists(journal));
    Outcome checked = Dornic(repo, {"check"});
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  }
  EXPECT_TRUE(isRolledBack);
}

}  // namespace
}  // namespace dornic::cli
