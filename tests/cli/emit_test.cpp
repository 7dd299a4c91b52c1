/*
 * Drives the last step of a command in process: emit joins the warnings gathered on an app with
 * the result's own and renders them, lockWarning asks the worktree lock about the app's recorded
 * writes, and addElsewhere attaches a scan of other branches. The fixture swaps three replaceable
 * functions for lambdas that count calls and keep their arguments, so a test can check both the
 * text and whether a lookup ran at all. Tests set the fake's answer or the ancestors first, then
 * call the function under test. One test runs the lock's real check against a record on disk.
 */
#include "cli/emit.h"

#include <gtest/gtest.h>

#include "cli/clitest.h"
#include "cli/root.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

// Another session's lock as the lock's check reports it.
std::optional<lock::HeldError> held(const std::string& path, bool isStale) {
  // These values surface in the expected texts: holder and purpose give "locked by someone (x)",
  // the 4 minutes "for 4m0s" and the 45 seconds "heartbeat 45s ago".
  lock::Status status;
  status.Key = "_main";
  status.Record.Purpose = "x";
  status.Record.Holder = "someone";
  status.IsHeld = true;
  status.IsStale = isStale;
  return lock::HeldError(path, status, std::chrono::minutes(4), std::chrono::seconds(45));
}

// Stands in for the process table, the Tree lock and the branch scan, and
// puts the real ones back afterwards.
class Emit : public ::testing::Test {
 protected:
  void SetUp() override {
    st = testutil::NewStoreRepo(dir.Path());
    // The lambda reads ancestors when it is called, so a test can change the ancestry between two
    // apps without installing it again.
    processAncestry = [this] {
      ++ancestryReads;
      return ancestors;
    };
    scanElsewhere = [this](const elsewhere::Options& o) {
      ++scans;
      seenScan = o;
      elsewhere::Report r;
      r.Entries = {{"a", "topic", "modified", "doing", ".dornic/issues/a.md"}};
      r.Warnings = {"elsewhere: scan warning"};
      return r;
    };
    cmd.Use = "update";
  }
  // The replacements capture this, so they must not stay installed once the fixture is destroyed.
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
  int ancestryReads = 0, scans = 0;
  elsewhere::Options seenScan;

  // Replaces the lock's check by one that answers got and counts its calls.
  void fakeLock(platform::Result<std::optional<lock::HeldError>> got) {
    // got is captured by value, so the answer outlives the caller's temporary and is the same for
    // each call. Calling chain here matters: the ancestry is handed over as a function, and
    // seenAncestry would stay empty if nobody invoked it.
    checkWrites = [this, got](const store::Store&, const lock::ChainFunc& chain, const lock::WriteGroups& groups) {
      ++lockChecks;
      seenGroups = groups;
      seenAncestry = chain();
      return got;
    };
  }
  int lockChecks = 0;
  lock::WriteGroups seenGroups;
  std::vector<Process> seenAncestry;

  // These initializers run while the fixture is constructed, before SetUp replaces anything, so
  // they hold the functions that were installed before the test.
  decltype(processAncestry) savedAncestry = processAncestry;
  decltype(checkWrites) savedCheck = checkWrites;
  decltype(scanElsewhere) savedScan = scanElsewhere;
};

TEST_F(Emit, WarningsInTheirFixedOrder) {
  m.a.store = st;
  // The second field is a line number: 3 is printed as "x.md:3:", while 0 stands for the whole
  // file and leaves the number out, giving "y.md:".
  m.a.indexWarnings = {{".dornic/issues/x.md", 3, "invalid-id", "bad id"}, {".dornic/issues/y.md", 0, "c", "whole file"}};
  m.a.writeWarnings = {"comments dropped"};
  m.a.writes = {{"a"}};
  fakeLock(held("/locks/_main.json", false));
  output::Result r;
  r.Text = "done\n";
  r.Warnings = {"own"};
  ASSERT_TRUE(emit(m.a, cmd, r));
  // The order is index warnings, write warnings, the lock's warning, the result's own warnings and
  // then the text, all on the same stream.
  EXPECT_EQ(m.out.str(),
            "warning: .dornic/issues/x.md:3: bad id\n"
            "warning: .dornic/issues/y.md: whole file\n"
            "warning: comments dropped\n"
            "warning: /locks/_main.json: locked by someone (x) for 4m0s, heartbeat 45s ago; another session holds this "
            "worktree: the write landed, ask the user before writing more\n"
            "warning: own\n"
            "done\n");
  EXPECT_EQ(seenGroups, lock::WriteGroups{{"a"}});
}

TEST_F(Emit, RefusesKVWithoutAKVFormAndMarksACarriedFailureRendered) {
  // The result has no key-value form, so emit must refuse before it writes anything; the message
  // takes the command's name from cmd.Use.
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
  // A failure carried by the result is printed by emit itself and also returned, marked as
  // rendered and with the command's path, so a caller can tell that it has already been shown.
  withFailure.Failure = output::Errorf(output::CodeInvalid, "bad");
  r = emit(m.a, cmd, withFailure);
  ASSERT_FALSE(r);
  e = output::typedFailure(r.error());
  EXPECT_TRUE(e.IsRendered());
  EXPECT_EQ(e.CommandPath(), "update");
  EXPECT_EQ(m.err.str(), "dornic: bad\nhint: update --help\n");
}

// Output that cannot be written says the change was made only after a
// write that changed a file: a recorded write that changed nothing (a move
// to where the node is) fails with the write error itself.
TEST_F(Emit, AFailedOutputSaysTheChangeWasMadeOnlyWhenAFileChanged) {
  class failingStream : public output::Stream {
   public:
    platform::Result<> Write(std::string_view) override {
      return platform::Fail(platform::New("write standard output: no space left on device"));
    }
  } full;
  struct Case {
    lock::WriteGroups writes;
    bool isChanged;
    std::string want;
  };
  const Case cases[] = {
      {{}, false, "write standard output: no space left on device"},
      {{{"a"}}, false, "write standard output: no space left on device"},
      {{{"a"}}, true, "the change was made; writing its output failed: write standard output: no space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // A new app for each case keeps the writes and the changed flag of one case out of the next.
    memoryApp run;
    run.a.renderer = output::NewRenderer(output::FormatJSON, full, run.errStream);
    run.a.writes = c.writes;
    run.a.isChanged = c.isChanged;
    output::Result r;
    r.Kind = "move";
    auto emitted = emit(run.a, cmd, r);
    ASSERT_FALSE(emitted);
    EXPECT_EQ(emitted.error().Message(), c.want);
    // Nothing reached the user here, so the error must stay unmarked for a caller to print.
    EXPECT_FALSE(output::AsError(emitted.error()).IsRendered());
  }
}

TEST_F(Emit, TheLockIsAskedOnlyAfterARunThatWrote) {
  struct Case {
    lock::WriteGroups writes;
    bool exempt, hasStore;
    int checks;
  };
  // In order: no write, an exempt command, no store, and one group without names. The last still
  // counts as a write, so the check runs once.
  const Case kCases[] = {
      {{}, false, true, 0}, {{{"a"}}, true, true, 0}, {{{"a"}}, false, false, 0}, {{{}}, false, true, 1}};
  for (const auto& c : kCases) {
    // The counter belongs to the fixture and would otherwise add up over the cases.
    lockChecks = 0;
    app a;
    a.writes = c.writes;
    a.isLockExempt = c.exempt;
    if (c.hasStore) a.store = st;
    fakeLock(held("/r.json", false));
    // The fake always reports a foreign lock, so an empty warning means that the check was not
    // asked.
    EXPECT_EQ(lockWarning(a).empty(), c.checks == 0);
    EXPECT_EQ(lockChecks, c.checks);
  }
}

TEST_F(Emit, LockWarningTexts) {
  const std::string rec = lock::ForWorktree(st).RecordPath();
  struct Case {
    platform::Result<std::optional<lock::HeldError>> got;
    std::string want;
  };
  // The record's path appears once in each warning: an error that already begins with it is not
  // prefixed again, while the bare "permission denied" gains it. A RenewalError is told apart by
  // its type and gets the heartbeat text instead of the one for an unreadable record.
  const Case kCases[] = {
      {std::optional<lock::HeldError>{}, ""},
      {held(rec, true),
       rec + ": locked by someone (x) for 4m0s, heartbeat 45s ago, stale; another session's stale lock holds this "
             "worktree: the write landed, ask the user before writing more or taking it over"},
      {platform::Fail(platform::New(rec + ": invalid lock record: unexpected end")),
       rec + ": the lock record cannot be read: invalid lock record: unexpected end; see dornic lock status"},
      {platform::Fail(platform::New("permission denied")),
       rec + ": the lock record cannot be read: permission denied; see dornic lock status"},
      {platform::Fail(platform::Error::Make<lock::RenewalError>(platform::New(rec + ": write: no space left on device"))),
       rec + ": the lock's heartbeat was not renewed: write: no space left on device"},
  };
  for (const auto& c : kCases) {
    app a;
    a.store = st;
    a.writes = {{"x"}};
    fakeLock(c.got);
    EXPECT_EQ(lockWarning(a), c.want);
  }
}

TEST_F(Emit, LockWarningAgainstARecordOfTheLockPackage) {
  checkWrites = savedCheck;
  lock::Claim claim;
  claim.Purpose = "fix-login";
  claim.Holder = "agent@host";
  claim.Host = "host";
  claim.User = "agent";
  claim.Process = Process{4242, "1000", "claude"};
  auto taken = lock::ForWorktree(st).Acquire(claim, "", false);
  ASSERT_TRUE(taken.has_value()) << taken.error().Message();
  const std::string rec = lock::ForWorktree(st).RecordPath();

  app other;
  other.store = st;
  // Each group has to contain the lock's purpose for the write to pass silently. "another-issue"
  // does not, so one matching group is not enough; below, {"old-id", "fix-login"} matches through
  // its second name.
  other.writes = {{"fix-login"}, {"another-issue"}};
  const std::string w = lockWarning(other);
  EXPECT_TRUE(w.starts_with(rec + ": locked by agent@host (fix-login) for ")) << w;
  EXPECT_TRUE(w.ends_with("; another session holds this worktree: the write landed, ask the user before writing more")) << w;

  app purposeOnly;
  purposeOnly.store = st;
  purposeOnly.writes = {{"fix-login"}, {"old-id", "fix-login"}};
  EXPECT_EQ(lockWarning(purposeOnly), "");

  // Under the holder process the heartbeat is renewed and nothing is said.
  ancestors = {{7, "1", "bash"}, {4242, "1000", "claude"}};
  app holder;
  holder.store = st;
  // This group names nothing and so cannot match the purpose; the silence comes from the ancestry,
  // whose pid 4242 with start "1000" is the claim's process.
  holder.writes = {{}};
  const auto before = lock::ForWorktree(st).Read()->Record.Heartbeat;
  EXPECT_EQ(lockWarning(holder), "");
  EXPECT_GE(lock::ForWorktree(st).Read()->Record.Heartbeat, before);

  testutil::WriteFile(rec, "{not json");
  app broken;
  broken.store = st;
  broken.writes = {{"x"}};
  const std::string b = lockWarning(broken);
  EXPECT_TRUE(b.starts_with(rec + ": the lock record cannot be read: invalid lock record")) << b;
  EXPECT_TRUE(b.ends_with("; see dornic lock status")) << b;
}

TEST_F(Emit, AncestryIsReadOnceEvenWhenEmpty) {
  app a;
  EXPECT_TRUE(callerAncestry(a).empty());
  // An empty ancestry is remembered too; taking empty for "not read yet" would make the count 2.
  EXPECT_TRUE(callerAncestry(a).empty());
  EXPECT_EQ(ancestryReads, 1);

  // The shell and env entries are passed over, so the entry with pid 8 is the holder.
  ancestors = {{10, "1", "bash"}, {9, "2", "env"}, {8, "3", "claude"}, {7, "4", "sh"}};
  app b;
  auto holder = holderProcess(b);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->Name, "claude");
  b.writes = {{"a"}};
  b.store = st;
  fakeLock(std::optional<lock::HeldError>{});
  lockWarning(b);
  EXPECT_EQ(seenAncestry, ancestors);
  // One read belongs to app a and one to app b, whose holderProcess and lockWarning share it.
  EXPECT_EQ(ancestryReads, 2);

  // Names are compared without their directory, case or .exe ending, so both entries are passed
  // over and no holder is left.
  ancestors = {{10, "1", "/bin/bash"}, {9, "2", "DORNIC.EXE"}};
  app c;
  EXPECT_FALSE(holderProcess(c));
}

TEST_F(Emit, AddElsewhereAttachesTheScanUnlessSkipped) {
  m.a.store = st;
  output::Result r;
  r.Warnings = {"own"};
  const std::vector<std::string> pathspecs = {".dornic/issues"};
  // The skip flag, an empty pathspec list and key-value output each prevent the scan by
  // themselves, as the count of 0 confirms.
  EXPECT_TRUE(addElsewhere(m.a, r, true, pathspecs).Elsewhere.empty());
  EXPECT_TRUE(addElsewhere(m.a, r, false, {}).Elsewhere.empty());
  m.a.isKV = true;
  EXPECT_TRUE(addElsewhere(m.a, r, false, pathspecs).Elsewhere.empty());
  EXPECT_EQ(scans, 0);

  m.a.isKV = false;
  output::Result got = addElsewhere(m.a, r, false, pathspecs);
  EXPECT_EQ(scans, 1);
  ASSERT_EQ(got.Elsewhere.size(), 1u);
  EXPECT_EQ(got.Elsewhere[0].String(), "a: doing on topic (unmerged)");
  // Scan warnings are appended after those the result already had.
  EXPECT_EQ(got.Warnings, (std::vector<std::string>{"own", "elsewhere: scan warning"}));
  EXPECT_EQ(seenScan.WorktreeRoot, dir.Path());
  EXPECT_EQ(seenScan.Pathspecs, pathspecs);
  EXPECT_EQ(seenScan.Days, 30);
  EXPECT_EQ(seenScan.Roots.Open, ".dornic/issues");
  EXPECT_EQ(seenScan.Roots.Closed, ".dornic/issues-closed");
}

}  // namespace
}  // namespace dornic::cli
