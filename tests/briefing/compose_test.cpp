/*
 * Runs Compose on temporary repositories and checks which sections of the Briefing are filled, and
 * which failures are recorded, when one of its sources fails. The sources are replaceable global
 * functions; a test assigns the one it cares about and its slots object puts all five back at the
 * end. Declare slots before assigning a source, since it saves what it finds and then installs the
 * quiet check and branch scan.
 */
#include "briefing/briefing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "briefing/fixture.h"
#include "index/errors.h"
#include "lock/locks.h"

namespace dornic::briefing {
namespace {

using testing::Repo;

// A fixed time, so that a test can compare what Compose hands on to the branch scan with what it
// was given.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1798000000));

// Puts every slot back when a test ends; the check and the branch scan are
// replaced by quiet ones so each test names only what it needs.
struct slots {
  // These initialisers run before the constructor's body, so they save the real functions and not
  // the quiet ones set there.
  decltype(openIndex) open = openIndex;
  decltype(readyList) ready = readyList;
  decltype(listIssues) list = listIssues;
  decltype(runCheck) check = runCheck;
  decltype(scanBranches) scan = scanBranches;
  slots() {
    // An empty result is a success without findings: Health is still filled, with a count of 0.
    runCheck = [](const store::Store&) { return platform::Result<std::vector<diagnose::Finding>>{}; };
    scanBranches = [](const elsewhere::Options&) { return elsewhere::Report{}; };
  }
  // Restores openIndex, readyList and listIssues as well, which the constructor leaves alone but
  // tests assign directly.
  ~slots() {
    openIndex = open;
    readyList = ready;
    listIssues = list;
    runCheck = check;
    scanBranches = scan;
  }
};

// "section: text" of each failure.
std::vector<std::string> failures(const Briefing& b) {
  std::vector<std::string> out;
  for (const auto& f : b.Failures) out.push_back(f.Section + ": " + f.Err.Message());
  return out;
}

std::vector<std::string> ids(const std::vector<index::Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.ID);
  return out;
}

using V = std::vector<std::string>;

// The extra lines land inside the front matter and must each end in a newline.
std::string issue(std::string_view status, std::string_view extra = "") {
  return "---\ntitle: T\nstatus: " + std::string(status) + "\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n" +
         std::string(extra) + "---\nBody.\n";
}

// The directory holds no store, so the one failure is all there is and the other fields keep their
// empty values.
TEST(Compose, OutsideAStoreGivesOneStoreFailure) {
  slots s;
  testutil::TempDir dir;
  Briefing b = Compose(dir.Path(), kNow);
  ASSERT_EQ(b.Failures.size(), 1u);
  EXPECT_EQ(b.Failures[0].Section, "store");
  EXPECT_FALSE(b.Work || b.LockOverview || b.Health);
  EXPECT_FALSE(b.HasDoingStatus);
  EXPECT_TRUE(b.AgentsFileWithoutBlock.empty());
}

// Issue a counts as planned because docs/plans/p1.md exists. Issue b names a plan without a file
// and is listed with c, which names none. Issue e is parked, so it is neither Ready nor Doing.
TEST(Compose, WorkSplitsPlannedAndListsDoing) {
  slots s;
  Repo repo;
  repo.Write("docs/plans/p1.md", "# Plan\n");
  repo.Write(".dornic/issues/a.md", issue("open", "plan: p1\n"));
  repo.Write(".dornic/issues/b.md", issue("open", "plan: nope\n"));
  repo.Write(".dornic/issues/c.md", issue("open"));
  repo.Write(".dornic/issues/d.md", issue("active"));
  repo.Write(".dornic/issues/e.md", issue("parked"));
  Briefing b = Compose(repo.dir.Path(), kNow);
  EXPECT_EQ(failures(b), V{});
  ASSERT_TRUE(b.Work);
  EXPECT_EQ(ids(b.Work->ReadyPlanned), V{"a"});
  EXPECT_EQ(ids(b.Work->ReadyUnplanned), (V{"b", "c"}));
  EXPECT_EQ(ids(b.Work->Doing), V{"d"});
  EXPECT_TRUE(b.HasDoingStatus);
  EXPECT_TRUE(b.LockOverview);
  ASSERT_TRUE(b.Health);
  EXPECT_EQ(b.Health->ProblemCount, 0);
  EXPECT_EQ(b.AgentsFileWithoutBlock, "AGENTS.md");
}

TEST(Compose, NoDoingStatus) {
  slots s;
  Repo repo;
  // Replaces the configuration that Repo's constructor set up. It has no status of the doing kind,
  // and HasDoingStatus tells that apart from a store where nothing is being worked on; Work is
  // filled in both cases.
  repo.Write(".dornic/config.yaml", "format: 8\nstatuses:\n  open: todo\n  done: done\ntypes: [task]\n");
  repo.Write(".dornic/issues/a.md", issue("open"));
  Briefing b = Compose(repo.dir.Path(), kNow);
  EXPECT_EQ(failures(b), V{});
  EXPECT_FALSE(b.HasDoingStatus);
  ASSERT_TRUE(b.Work);
  EXPECT_EQ(ids(b.Work->Doing), V{});
  EXPECT_EQ(ids(b.Work->ReadyUnplanned), V{"a"});
}

TEST(Compose, BusyIndexKeepsTheOtherSections) {
  slots s;
  Repo repo;
  platform::Error busy = platform::Wrap(index::ErrBusy, "open index");
  openIndex = [&](const store::Store&) -> platform::Result<std::unique_ptr<index::Index>> { return platform::Fail(busy); };
  Briefing b = Compose(repo.dir.Path(), kNow);
  ASSERT_EQ(b.Failures.size(), 1u);
  EXPECT_EQ(b.Failures[0].Section, "index");
  // A busy index is reported with the very error it gave, without the advice to reindex that other
  // failures get. Only Work depends on the index, so locks, health and the agents file are still
  // filled in.
  EXPECT_TRUE(b.Failures[0].Err == busy);
  EXPECT_FALSE(b.Work);
  EXPECT_TRUE(b.LockOverview);
  EXPECT_TRUE(b.Health);
  EXPECT_EQ(b.AgentsFileWithoutBlock, "AGENTS.md");
}

TEST(Compose, OtherIndexFailureAsksForAReindex) {
  slots s;
  Repo repo;
  platform::Error broken = platform::New("database disk image is malformed");
  openIndex = [&](const store::Store&) -> platform::Result<std::unique_ptr<index::Index>> { return platform::Fail(broken); };
  Briefing b = Compose(repo.dir.Path(), kNow);
  EXPECT_EQ(failures(b), V{"index: database disk image is malformed; run dornic reindex"});
  // The advice is added around the cause, so callers can still find the original error with Is.
  EXPECT_TRUE(platform::Is(b.Failures[0].Err, broken));
  EXPECT_FALSE(b.Work);
}

TEST(Compose, ReadyAndDoingFailuresLeaveNoWork) {
  slots s;
  Repo repo;
  // The Ready list itself succeeds here. Work stays unset all the same, so a reader never gets a
  // Ready list beside a Doing list that is empty only because it failed.
  listIssues = [](index::Index&, const index::Filter&) -> platform::Result<std::vector<index::Entry>> {
    return platform::Fail(platform::New("list failed"));
  };
  Briefing b = Compose(repo.dir.Path(), kNow);
  EXPECT_EQ(failures(b), V{"doing: list failed"});
  EXPECT_FALSE(b.Work);
}

TEST(Compose, HealthCountsEveryFinding) {
  slots s;
  Repo repo;
  runCheck = [](const store::Store&) -> platform::Result<std::vector<diagnose::Finding>> {
    // All three findings count as problems, while BrokenRefs takes just the two of kind
    // "broken-ref". The "field" finding shows up in the total alone.
    return std::vector<diagnose::Finding>{{"n.md", 3, "broken-ref", "x"},
                                          {"n.md", 4, "broken-ref", "y"},
                                          {"a.md", 1, "field", "z"}};
  };
  Briefing b = Compose(repo.dir.Path(), kNow);
  ASSERT_TRUE(b.Health);
  EXPECT_EQ(b.Health->ProblemCount, 3);
  EXPECT_EQ(b.Health->BrokenRefs.size(), 2u);
  EXPECT_TRUE(b.Health->UnsharedRefs.empty());
}

// A failed check leaves Health unset but does not stop the branch scan. Each warning of the scan
// becomes a failure of its own, and the entries found beside the warnings are kept.
TEST(Compose, CheckFailureAndElsewhereWarnings) {
  slots s;
  Repo repo;
  runCheck = [](const store::Store&) -> platform::Result<std::vector<diagnose::Finding>> {
    return platform::Fail(platform::New("cannot load"));
  };
  // Keeps a copy of the options the scan was called with, so the roots, the number of days and the
  // time can be checked after Compose returns.
  elsewhere::Options seen;
  scanBranches = [&](const elsewhere::Options& o) {
    seen = o;
    elsewhere::Report r;
    r.Entries.push_back({"x", "feature", elsewhere::ChangeAdded, "", ".dornic/issues/x.md"});
    r.warn("branch {}: gone", "f1");
    r.warn("branch {}: gone", "f2");
    return r;
  };
  Briefing b = Compose(repo.dir.Path(), kNow);
  // The warning's text is the failure's; it begins "elsewhere: " itself.
  EXPECT_EQ(failures(b), (V{"check: cannot load", "elsewhere: elsewhere: branch f1: gone",
                            "elsewhere: elsewhere: branch f2: gone"}));
  EXPECT_FALSE(b.Health);
  ASSERT_EQ(b.Elsewhere.size(), 1u);
  EXPECT_EQ(b.Elsewhere[0].ID, "x");
  EXPECT_EQ(seen.Roots.Open, ".dornic/issues");
  EXPECT_EQ(seen.Roots.Closed, ".dornic/issues-closed");
  EXPECT_EQ(seen.Days, 30);
  EXPECT_TRUE(seen.Now == kNow);
}

// The Ready and lock failures are recorded before the check throws, so they survive, followed by
// one for the exception. Sections filled by then are dropped, and the scan's warning must not
// appear.
TEST(Compose, InternalFailureKeepsOnlyTheFailuresSoFar) {
  slots s;
  Repo repo;
  auto st = repo.Open();
  // An unreadable lock record of this worktree, and a Ready list that fails.
  testutil::WriteFile(lock::ForWorktree(st).RecordPath(), "{not json");
  readyList = [](index::Index&, const config::Config&, const ReadyOptions&)
      -> platform::Result<std::vector<ReadyItem>> { return platform::Fail(platform::New("ready failed")); };
  runCheck = [](const store::Store&) -> platform::Result<std::vector<diagnose::Finding>> {
    throw std::runtime_error("boom");
  };
  scanBranches = [](const elsewhere::Options&) {
    elsewhere::Report r;
    r.warn("never shown");
    return r;
  };
  Briefing b = Compose(repo.dir.Path(), kNow);
  auto got = failures(b);
  ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "ready: ready failed");
  EXPECT_EQ(b.Failures[1].Section, "locks");
  EXPECT_EQ(got[2], "prime: internal error: boom");
  EXPECT_FALSE(b.Work || b.LockOverview || b.Health);
  EXPECT_FALSE(b.HasDoingStatus);
  EXPECT_TRUE(b.Elsewhere.empty());
  EXPECT_TRUE(b.AgentsFileWithoutBlock.empty());
}

TEST(Compose, UnknownThrownValue) {
  slots s;
  Repo repo;
  // An int is not a std::exception and carries no message, so a fixed text stands in for it.
  runCheck = [](const store::Store&) -> platform::Result<std::vector<diagnose::Finding>> { throw 42; };
  Briefing b = Compose(repo.dir.Path(), kNow);
  EXPECT_EQ(failures(b), V{"prime: internal error: unknown failure"});
}

}  // namespace
}  // namespace dornic::briefing
