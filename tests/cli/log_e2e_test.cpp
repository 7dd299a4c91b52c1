// log run as the built program: the blank-text refusal, the entry and its
// section, multi-line texts, the KV form and the Tree-lock warning.

#include <chrono>
#include <functional>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lock/locks.h"
#include "nodefile/etag.h"
#include "proc/ancestry.h"
#include "store/store.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

constexpr std::string_view head = "---\ntitle: Login\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n";

class LogRun : public ::testing::Test {
 protected:
  LogRun() {
    testutil::NewStoreRepo(repo);
    testutil::WriteFile(repo + "/" + rel, std::string(head) + "\nThe statement.\n");
  }
  // Runs under TZ=JST-9 (UTC+9), so the entry's date is the local one.
  Outcome Run(std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), repo, "", home.Path(), {"TZ=JST-9"}});
  }
  std::string Read() const { return testutil::ReadFile(repo + "/" + rel); }
  // The local date of UTC+9 now.
  static std::string Today() {
    auto t = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + std::chrono::hours(9));
    return fmt::format("{:%Y-%m-%d}", std::chrono::sys_days(t));
  }
  std::string Written() const { return fmt::format("id: a\npath: {}\netag: {}\n", rel, nodefile::ETag(Read())); }

  testutil::TempDir dir, home;
  std::string repo = dir.Path() + "/repo";
  std::string rel = ".dornic/issues/a.md";
};

TEST_F(LogRun, BlankTextIsRefusedBeforeTheIssueIsResolved) {
  for (std::string blank : {"", "  \t\n "}) {
    Outcome got = Run({"log", "no-such-issue", blank});
    testutil::ExpectOutcome(got, {"", "dornic: the log text is empty\nhint: dornic log --help\n", 1}, blank);
  }
  EXPECT_EQ(Read(), std::string(head) + "\nThe statement.\n");
}

TEST_F(LogRun, TheFirstEntryOpensALogSectionAndTheNextGoesBelowIt) {
  std::string before = Today();
  Outcome first = Run({"log", "a", "  found it\r\nin the retry loop  "});
  Outcome second = Run({"log", "a", "fixed"});
  std::string after = Today();
  auto want = [](std::string_view first, std::string_view second) {
    return fmt::format("{}\nThe statement.\n\n## Log\n\n- {} Test: found it\n  in the retry loop\n- {} Test: fixed\n",
                       head, first, second);
  };
  // A run across local midnight dates its entries on either side of it.
  const std::string got = Read();
  EXPECT_TRUE(got == want(before, before) || got == want(before, after) || got == want(after, after)) << got;
  EXPECT_EQ(first.code, 0) << first.err;
  testutil::ExpectOutcome(second, {Written(), "", 0});
}

TEST_F(LogRun, KVPrintsTheWrittenFile) {
  Outcome got = Run({"log", "a", "note", "--kv"});
  testutil::ExpectOutcome(got, {fmt::format("ID=a\nPATH={}\nETAG={}\nSTATUS=ok\n", rel, nodefile::ETag(Read())), "", 0});
}

TEST_F(LogRun, AnIssueThatIsNotThereIsNotFound) {
  Outcome got = Run({"log", "b", "note"});
  EXPECT_EQ(got.code, 3);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.starts_with("dornic: ")) << got.err;
  EXPECT_EQ(Read(), std::string(head) + "\nThe statement.\n");
}

// Another session's Tree lock for a purpose: a Log entry on that Issue is
// its own work and draws no warning; one on any other Issue does.
TEST_F(LogRun, AnotherSessionsLockWarnsUnlessItsPurposeIsTheIssue) {
  testutil::WriteFile(repo + "/.dornic/issues/b.md", std::string(head));
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  // A holder process that is no ancestor of the runs below.
  lock::Claim claim{"a", "agent@host", "host", "agent", "main", proc::Process{4242, "1000", "claude"}};
  ASSERT_TRUE(lock::ForWorktree(*st).Acquire(claim, "", false).has_value());

  Outcome own = Run({"log", "a", "progress"});
  testutil::ExpectOutcome(own, {Written(), "", 0});

  Outcome other = Run({"log", "b", "progress"});
  EXPECT_EQ(other.code, 0);
  const std::string rec = lock::ForWorktree(*st).RecordPath();
  EXPECT_TRUE(other.out.starts_with("warning: " + rec + ": locked by agent@host (a) for ")) << other.out;
  EXPECT_TRUE(other.out.ends_with(fmt::format("id: b\npath: .dornic/issues/b.md\netag: {}\n",
                                              nodefile::ETag(testutil::ReadFile(repo + "/.dornic/issues/b.md")))))
      << other.out;
}

// Writers that name no etag wait for one another instead of failing: every
// run succeeds and every change is in the file.
TEST_F(LogRun, ParallelWritersWithoutAnEtagAllLand) {
  struct Case {
    std::string name;
    int perProcess;
    std::function<std::vector<std::string>(int process, int i)> args;
    std::function<std::string(int process, int i)> wanted;  // a line the file holds afterwards
  };
  const Case cases[] = {
      {"log", 10, [](int p, int i) { return std::vector<std::string>{"log", "a", fmt::format("entry p{}-{}", p, i)}; },
       [](int p, int i) { return fmt::format(": entry p{}-{}\n", p, i); }},
      {"update", 5,
       [](int p, int i) { return std::vector<std::string>{"update", "a", "--add-label", fmt::format("l{}x{}", p, i)}; },
       [](int p, int i) { return fmt::format("l{}x{}", p, i); }},
  };
  constexpr int processes = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<Outcome>> got(processes);
    std::vector<std::thread> workers;
    for (int p = 0; p < processes; ++p)
      workers.emplace_back([&, p] {
        for (int i = 0; i < c.perProcess; ++i) got[p].push_back(Run(c.args(p, i)));
      });
    for (std::thread& w : workers) w.join();
    const std::string file = Read();
    for (int p = 0; p < processes; ++p)
      for (int i = 0; i < c.perProcess; ++i) {
        EXPECT_EQ(got[p][i].code, 0) << got[p][i].err;
        EXPECT_EQ(got[p][i].err, "");
        EXPECT_NE(file.find(c.wanted(p, i)), std::string::npos) << c.wanted(p, i) << " is lost";
      }
  }
}

TEST_F(LogRun, TakesExactlyTwoArguments) {
  for (std::vector<std::string> args : {std::vector<std::string>{"log", "a"}, {"log", "a", "b", "c"}}) {
    Outcome got = Run(args);
    EXPECT_EQ(got.code, 2) << got.err;
  }
}

}  // namespace
}  // namespace dornic::cli
