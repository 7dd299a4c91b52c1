#include "cli/emit.h"

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/root.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

// Stands in for the process table, the Tree lock and the branch scan, and
// puts the real ones back afterwards.
class Emit : public ::testing::Test {
 protected:
  void SetUp() override {
    st = testutil::NewStoreRepo(dir.Path());
    processAncestry = [this] {
      ++ancestryReads;
      return ancestors;
    };
    checkWrites = [this](const store::Store&, const std::function<std::vector<Process>()>& ancestry,
                         const writeGroups& groups) {
      ++lockChecks;
      seenGroups = groups;
      seenAncestry = ancestry();
      return verdict;
    };
    scanElsewhere = [this](const elsewhereScan& s) {
      ++scans;
      seenScan = s;
      return elsewhereReport{{{"a", "topic", "modified", "doing", ".dornic/issues/a.md", "a: doing on topic (unmerged)"}},
                             {"scan warning"}};
    };
    cmd.Use = "update";
  }
  void TearDown() override {
    processAncestry = savedAncestry;
    checkWrites = savedCheck;
    scanElsewhere = savedScan;
  }

  testutil::TempDir dir;
  store::Store st;
  memoryApp m;
  cmdline::Command cmd;
  std::vector<Process> ancestors;
  lockVerdict verdict;
  int ancestryReads = 0, lockChecks = 0, scans = 0;
  writeGroups seenGroups;
  std::vector<Process> seenAncestry;
  elsewhereScan seenScan;

 private:
  decltype(processAncestry) savedAncestry = processAncestry;
  decltype(checkWrites) savedCheck = checkWrites;
  decltype(scanElsewhere) savedScan = scanElsewhere;
};

TEST_F(Emit, WarningsInTheirFixedOrder) {
  m.a.store = st;
  m.a.indexWarnings = {{".dornic/issues/x.md", 3, "invalid-id", "bad id"}, {".dornic/issues/y.md", 0, "c", "whole file"}};
  m.a.writeWarnings = {"comments dropped"};
  m.a.writes = {{"a"}};
  verdict.isHeld = true;
  verdict.heldText = "/locks/_main.json: locked by someone (x) for 4m0s, heartbeat 45s ago";
  output::Result r;
  r.Text = "done\n";
  r.Warnings = {"own"};
  ASSERT_TRUE(emit(m.a, cmd, r));
  EXPECT_EQ(m.out.str(),
            "warning: .dornic/issues/x.md:3: bad id\n"
            "warning: .dornic/issues/y.md: whole file\n"
            "warning: comments dropped\n"
            "warning: /locks/_main.json: locked by someone (x) for 4m0s, heartbeat 45s ago; another session holds this "
            "worktree: the write landed, ask the user before writing more\n"
            "warning: own\n"
            "done\n");
  EXPECT_EQ(seenGroups, writeGroups{{"a"}});
}

TEST_F(Emit, RefusesKVWithoutAKVFormAndMarksACarriedFailureRendered) {
  m.a.isKV = true;
  output::Result plain;
  auto r = emit(m.a, cmd, plain);
  ASSERT_FALSE(r);
  output::Error e = output::typedFailure(r.error());
  EXPECT_EQ(e.Message, "update does not support --kv");
  EXPECT_EQ(e.ExitCode(), output::ExitUsage);
  EXPECT_EQ(m.out.str(), "");

  m.a.isKV = false;
  output::Result withFailure;
  withFailure.Text = "x\n";
  withFailure.Failure = output::Errorf(output::CodeInvalid, "bad");
  r = emit(m.a, cmd, withFailure);
  ASSERT_FALSE(r);
  e = output::typedFailure(r.error());
  EXPECT_TRUE(e.IsRendered());
  EXPECT_EQ(e.CommandPath(), "update");
  EXPECT_EQ(m.err.str(), "dornic: bad\nhint: update --help\n");
}

TEST_F(Emit, TheLockIsAskedOnlyAfterARunThatWrote) {
  struct Case {
    writeGroups writes;
    bool exempt, hasStore;
    int checks;
  };
  const Case kCases[] = {
      {{}, false, true, 0}, {{{"a"}}, true, true, 0}, {{{"a"}}, false, false, 0}, {{{}}, false, true, 1}};
  for (const auto& c : kCases) {
    lockChecks = 0;
    app a;
    a.writes = c.writes;
    a.isLockExempt = c.exempt;
    if (c.hasStore) a.store = st;
    verdict.isHeld = true;
    verdict.heldText = "held";
    EXPECT_EQ(lockWarning(a).empty(), c.checks == 0);
    EXPECT_EQ(lockChecks, c.checks);
  }
}

TEST_F(Emit, LockWarningTexts) {
  struct Case {
    lockVerdict v;
    std::string want;
  };
  const std::string rec = "/repo/.git/dornic/locks/_main.json";
  const Case kCases[] = {
      {{rec, false, "", false, {}, false}, ""},
      {{rec, true, rec + ": locked by a (p) for 1h2m3s, heartbeat 4m0s ago, stale", true, {}, false},
       rec + ": locked by a (p) for 1h2m3s, heartbeat 4m0s ago, stale; another session's stale lock holds this worktree: "
             "the write landed, ask the user before writing more or taking it over"},
      {{rec, false, "", false, platform::New(rec + ": invalid lock record: unexpected end"), false},
       rec + ": the lock record cannot be read: invalid lock record: unexpected end; see dornic lock status"},
      {{rec, false, "", false, platform::New("permission denied"), false},
       rec + ": the lock record cannot be read: permission denied; see dornic lock status"},
      {{rec, false, "", false, platform::New(rec + ": write: no space left on device"), true},
       rec + ": the lock's heartbeat was not renewed: write: no space left on device"},
  };
  for (const auto& c : kCases) {
    app a;
    a.store = st;
    a.writes = {{"x"}};
    verdict = c.v;
    EXPECT_EQ(lockWarning(a), c.want);
  }
}

TEST_F(Emit, AncestryIsReadOnceEvenWhenEmpty) {
  app a;
  EXPECT_TRUE(callerAncestry(a).empty());
  EXPECT_TRUE(callerAncestry(a).empty());
  EXPECT_EQ(ancestryReads, 1);

  ancestors = {{10, "1", "bash"}, {9, "2", "env"}, {8, "3", "claude"}, {7, "4", "sh"}};
  app b;
  auto holder = holderProcess(b);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Name, "claude");
  b.writes = {{"a"}};
  b.store = st;
  lockWarning(b);
  EXPECT_EQ(seenAncestry, ancestors);
  EXPECT_EQ(ancestryReads, 2);

  ancestors = {{10, "1", "/bin/bash"}, {9, "2", "DORNIC.EXE"}};
  app c;
  EXPECT_FALSE(holderProcess(c));
}

TEST_F(Emit, AddElsewhereAttachesTheScanUnlessSkipped) {
  m.a.store = st;
  output::Result r;
  r.Warnings = {"own"};
  const std::vector<std::string> pathspecs = {".dornic/issues"};
  EXPECT_TRUE(addElsewhere(m.a, r, true, pathspecs).Elsewhere.empty());
  EXPECT_TRUE(addElsewhere(m.a, r, false, {}).Elsewhere.empty());
  m.a.isKV = true;
  EXPECT_TRUE(addElsewhere(m.a, r, false, pathspecs).Elsewhere.empty());
  EXPECT_EQ(scans, 0);

  m.a.isKV = false;
  output::Result got = addElsewhere(m.a, r, false, pathspecs);
  EXPECT_EQ(scans, 1);
  ASSERT_EQ(got.Elsewhere.size(), 1u);
  EXPECT_EQ(got.Elsewhere[0].Text, "a: doing on topic (unmerged)");
  EXPECT_EQ(got.Warnings, (std::vector<std::string>{"own", "scan warning"}));
  EXPECT_EQ(seenScan.worktreeRoot, dir.Path());
  EXPECT_EQ(seenScan.pathspecs, pathspecs);
  EXPECT_EQ(seenScan.days, 30);
  EXPECT_EQ(seenScan.openRoot, ".dornic/issues");
  EXPECT_EQ(seenScan.closedRoot, ".dornic/issues-closed");
}

}  // namespace
}  // namespace dornic::cli
