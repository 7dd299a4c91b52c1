// check looks at the store twice when the first look finds anything: beside
// a writer between the steps of its change it waits for the write lock and
// reports only what stands once the change is done; under that lock it
// removes what killed writes left under temporary names; where the lock
// cannot be taken it reports its first look and says so. A termination
// signal waits for a write of one file, which then leaves no temporary.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/nodefiles.h"
#include "cli/processes.h"
#include "nodestore/writelock.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using nodefiles::issue;
using nodefiles::write;
using testutil::Outcome;

// "PATH: the temporary file of an interrupted write; removed".
std::string removedText(std::string_view path) {
  return fmt::format("{}: the temporary file of an interrupted write; removed", path);
}

// The leftover temporary names below dir, relative to repo.
std::vector<std::string> temporaries(const std::string& repo, const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(repo + "/" + dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos)
      out.push_back(e.path().string().substr(repo.size() + 1));
  return out;
}

// A write of one file: the command, the node file it writes and a text the
// file holds once written.
struct OneFileWrite {
  std::string name;
  std::vector<std::string> args;
  std::string file;
  std::string made;
};

const OneFileWrite kOneFileWrites[] = {
    {"update", {"update", "c-one", "--title", "Renamed"}, ".dornic/issues/a-one/b-two/c-one.md", "Renamed"},
    {"log", {"log", "a-one", "a note"}, ".dornic/issues/a-one.md", "a note"},
    {"dep add", {"dep", "add", "c-one", "d-dep"}, ".dornic/issues/a-one/b-two/c-one.md", "d-dep"},
};

// What a temporary name of the write's file begins with.
std::string tempOf(const OneFileWrite& w) {
  const fs::path file(w.file);
  return fmt::format("/{}/.{}.tmp-", file.parent_path().string(), file.filename().string());
}

class CheckLooks : public ::testing::Test {
 protected:
  // A committed store: a-one holds b-two, which holds c-one; d-dep depends
  // on b-two.
  std::string Fresh(const std::string& name) {
    const std::string repo = dir / name;
    testutil::NewStoreRepo(repo);
    issue(repo, "a-one");
    issue(repo, "a-one/b-two");
    issue(repo, "a-one/b-two/c-one");
    issue(repo, "d-dep", "deps: [b-two]\n");
    testutil::Git(repo, {"add", "-A"});
    testutil::Git(repo, {"commit", "-qm", "store"});
    return repo;
  }

  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = testutil::FixedEnvironment(home.Path());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  Outcome Dornic(const std::string& repo, std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), repo, "", home.Path()});
  }

  Outcome Helper(const std::string& repo, const std::vector<std::string>& args, std::vector<std::string> extra) {
    std::vector<std::string> argv = {DORNIC_CRASH_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    return started(repo, Env(std::move(extra)), argv, dir / fmt::format("helper-{}", ++runs)).Wait();
  }

  // The file operations of an unkilled run of args, in order, on a fresh
  // store of its own.
  std::vector<TracedOp> Trace(const std::vector<std::string>& args) {
    const std::string file = dir / fmt::format("trace-{}", ++runs);
    Outcome o = Helper(Fresh(fmt::format("traced-{}", runs)), args, {"DORNIC_CRASH_TRACE=" + file});
    EXPECT_EQ(o.code, 0) << o.err;
    return ReadTrace(file);
  }

  // The number of the first operation named name with a path that holds
  // part; 0 for none.
  static long OpAt(const std::vector<TracedOp>& ops, std::string_view name, std::string_view part) {
    return FirstOpOf(ops, name, [&](std::string_view p) { return p.find(part) != std::string_view::npos; });
  }

  // The number of the rename that places the write's file.
  long RenameOf(const OneFileWrite& w) { return OpAt(Trace(w.args), "rename", tempOf(w)); }

  // Starts the helper's run of args held before its operation k, once it
  // is held.
  std::unique_ptr<started> Hold(const std::string& repo, const std::vector<std::string>& args, long k) {
    const std::string signal = dir / fmt::format("held-{}", ++runs);
    std::vector<std::string> argv = {DORNIC_CRASH_HELPER};
    argv.insert(argv.end(), args.begin(), args.end());
    auto held = std::make_unique<started>(
        repo, Env({fmt::format("DORNIC_CRASH_AT={}", k), "DORNIC_CRASH_MODE=hold", "DORNIC_CRASH_SIGNAL=" + signal}),
        argv, signal);
    // Not a timed expectation: the bound only keeps a broken run from
    // hanging the test program.
    for (int i = 0; i < 60000 && !fs::exists(signal); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(fs::exists(signal));
    signals[held.get()] = signal;
    return held;
  }
  // Lets a held run go on.
  void Go(started& held) { testutil::WriteFile(signals[&held] + ".go", ""); }

  testutil::TempDir dir, home;
  int runs = 0;
  std::map<const started*, std::string> signals;
};

// A check beside a move held at each of its steps waits for the write lock
// the move holds: it never reports the half moved store, and once the move
// is done it finds nothing.
TEST_F(CheckLooks, BesideAMoveHeldAtAnyStepItReportsNoProblem) {
  const std::vector<std::string> mv = {"mv", "b-two", "b-three"};
  const std::vector<TracedOp> ops = Trace(mv);
  const long placed = OpAt(ops, "link", "/.git/dornic/journal");
  long removed = 0;
  for (const TracedOp& op : ops)
    if (op.name == "unlink" && op.paths.back().ends_with("/.git/dornic/journal")) removed = op.n;
  ASSERT_GT(placed, 0);
  ASSERT_GT(removed, placed + 1);
  for (long k = placed + 1; k <= removed; ++k) {
    SCOPED_TRACE(fmt::format("held before operation {}", k));
    const std::string repo = Fresh(fmt::format("beside-{}", k));
    auto held = Hold(repo, mv, k);
    started check(repo, Env(), {testutil::DornicBinary(), "check"}, dir / fmt::format("check-{}", k));
    ASSERT_TRUE(testutil::AwaitLockWaiters(repo + "/.git/dornic/write.lock", 1));
    Go(*held);
    EXPECT_EQ(held->Wait().code, 0);
    testutil::ExpectOutcome(check.Wait(), {"", "", 0});
    EXPECT_TRUE(fs::exists(repo + "/.dornic/issues/a-one/b-three/c-one.md"));
  }
}

// A write of one file killed before its rename leaves its temporary file;
// check removes it and says so, after the heal lines and before the seed
// warnings, in text and in JSON. A file that only looks like one, one in a
// hidden directory and one reached through a link stay.
TEST_F(CheckLooks, ItRemovesTheTemporaryOfAKilledWrite) {
  for (const OneFileWrite& c : kOneFileWrites) {
    SCOPED_TRACE(c.name);
    const long rename = RenameOf(c);
    ASSERT_GT(rename, 0);
    for (bool isJSON : {false, true}) {
      SCOPED_TRACE(isJSON ? "json" : "text");
      const std::string repo = Fresh(fmt::format("killed-{}", ++runs));
      const Outcome killed =
          Helper(repo, c.args, {fmt::format("DORNIC_CRASH_AT={}", rename), "DORNIC_CRASH_MODE=exit"});
      ASSERT_EQ(killed.code, killedStatus) << killed.err;
      const std::vector<std::string> left = temporaries(repo, ".dornic");
      ASSERT_EQ(left.size(), 1u);
      if (!isJSON) {
        testutil::ExpectOutcome(Dornic(repo, {"check"}), {"warning: " + removedText(left[0]) + "\n", "", 0});
      } else {
        // A closed Issue a hand edit left in the open root is moved first.
        write(repo, ".dornic/issues/e-done.md",
              "---\ntitle: E\nstatus: done\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n"
              "closed: 2026-10-12T09:30:00Z\nreason: r\n---\n");
        const Outcome checked = Dornic(repo, {"check", "--json"});
        EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
        auto doc = nlohmann::ordered_json::parse(checked.out);
        EXPECT_EQ(doc["warnings"], (nlohmann::ordered_json{"moved: e-done -> .dornic/issues-closed/e-done.md",
                                                           removedText(left[0])}))
            << checked.out;
      }
      EXPECT_EQ(temporaries(repo, ".dornic"), std::vector<std::string>{});
      testutil::ExpectOutcome(Dornic(repo, {"check"}), {"", "", 0}, "once removed");
    }
  }

  const std::string repo = Fresh("lookalikes");
  const std::string outside = dir / "outside";
  fs::create_directories(outside);
  const std::vector<std::string> kept = {
      ".dornic/issues/.a-one.md.tmp-12x",  ".dornic/issues/.a-one.md.tmp-",  ".dornic/issues/a-one.md.tmp-12",
      ".dornic/issues/.hidden/.x.md.tmp-3", ".dornic/issues/linked/.y.md.tmp-4",
  };
  fs::create_directory_symlink(outside, repo + "/.dornic/issues/linked");
  for (const std::string& path : kept) write(repo, path, "kept\n");
  write(repo, ".dornic/.config.yaml.tmp-77", "left\n");
  write(repo, ".dornic/knowledge/deep/.n-two.md.tmp-5", "left\n");
  const Outcome checked = Dornic(repo, {"check"});
  EXPECT_NE(checked.out.find("warning: " + removedText(".dornic/.config.yaml.tmp-77") + "\nwarning: " +
                             removedText(".dornic/knowledge/deep/.n-two.md.tmp-5") + "\n"),
            std::string::npos)
      << checked.out;
  EXPECT_FALSE(fs::exists(repo + "/.dornic/.config.yaml.tmp-77"));
  EXPECT_FALSE(fs::exists(repo + "/.dornic/knowledge/deep/.n-two.md.tmp-5"));
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(repo + "/" + path)) << path;
}

// A directory under the temporary name of a file the rollback restores is
// no write's leftover: the rollback stops there, keeps the journal and
// names that directory to inspect; once it is gone the next command rolls
// back.
TEST_F(CheckLooks, ADirectoryAtATemporaryNameKeepsTheJournal) {
  const std::vector<std::string> mv = {"mv", "b-two", "b-three"};
  const long rewrite = OpAt(Trace(mv), "rename", "/.dornic/issues/.d-dep.md.tmp-");
  ASSERT_GT(rewrite, 0);
  const std::string repo = Fresh("stray");
  const auto before = testutil::TakeSnapshot(repo + "/.dornic");
  ASSERT_EQ(Helper(repo, mv, {fmt::format("DORNIC_CRASH_AT={}", rewrite), "DORNIC_CRASH_MODE=exit"}).code,
            killedStatus);
  const std::string stray = ".dornic/issues/.d-dep.md.tmp-7";
  fs::create_directories(repo + "/" + stray);
  const std::string refusal = "cannot roll back an interrupted mv of b-two: remove " + stray + ": not a regular file";
  const std::string hint = "inspect " + stray + ", then remove it";

  testutil::ExpectOutcome(Dornic(repo, {"list"}), {"", "dornic: " + refusal + "\nhint: " + hint + "\n", 1});
  const Outcome checked = Dornic(repo, {"check"});
  EXPECT_EQ(checked.code, 1);
  EXPECT_TRUE(checked.out.starts_with(".git/dornic/journal: " + refusal + "; " + hint + "\n")) << checked.out;
  EXPECT_TRUE(fs::exists(repo + "/.git/dornic/journal"));
  EXPECT_TRUE(fs::is_directory(repo + "/" + stray));

  fs::remove(repo + "/" + stray);
  const Outcome listed = Dornic(repo, {"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted mv of b-two: ")) << listed.out;
  EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
  EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo + "/.dornic")), "");
  testutil::ExpectOutcome(Dornic(repo, {"check"}), {"", "", 0});
}

// Where the write lock cannot be taken, check reports what its first look
// found, with a warning that says so, and removes nothing.
TEST_F(CheckLooks, WhereTheLockCannotBeTakenItReportsTheFirstLook) {
  struct Case {
    std::string name;
    std::string cause;
  };
  const Case cases[] = {{"a directory at the lock's path", "is a directory"},
                        {"an immutable lock directory", "operation not permitted"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repo = Fresh(fmt::format("unlocked-{}", ++runs));
    issue(repo, "f-lost", "deps: [nowhere]\n");
    write(repo, ".dornic/issues/.a-one.md.tmp-8", "left\n");
    const std::string lockDir = repo + "/.git/dornic";
    fs::create_directories(lockDir);
    std::optional<testutil::Immutable> frozen;
    if (c.cause == "is a directory") {
      fs::create_directory(lockDir + "/write.lock");
    } else {
      frozen.emplace(lockDir);
      if (!frozen->Held()) {
        std::cout << "skipped: the immutable attribute cannot be set here\n";
        continue;
      }
    }
    const Outcome checked = Dornic(repo, {"check"});
    frozen.reset();
    EXPECT_EQ(checked.code, 1);
    EXPECT_NE(checked.out.find(".dornic/issues/f-lost.md"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("warning: cannot take the write lock: lock .git/dornic/write.lock: " + c.cause +
                               "; these are the problems of the store as read, with nothing rolled back, "
                               "rejoined, healed or removed\n"),
              std::string::npos)
        << checked.out;
    EXPECT_TRUE(fs::exists(repo + "/.dornic/issues/.a-one.md.tmp-8"));
  }
}

// init makes the store under the write lock: while a writer holds it, init
// waits and writes nothing, so check never takes its temporary file for a
// leftover.
TEST_F(CheckLooks, InitMakesTheStoreUnderTheWriteLock) {
  const std::string repo = dir / "bare";
  fs::create_directories(repo);
  testutil::InitRepo(repo);
  const std::string lock = repo + "/.git/dornic/write.lock";
  auto held = nodestore::lockWrites(lock);
  ASSERT_TRUE(held.has_value()) << held.error().Message();
  started init(repo, Env(), {testutil::DornicBinary(), "init"}, dir / "init");
  ASSERT_TRUE(testutil::AwaitLockWaiters(lock, 1));
  EXPECT_FALSE(fs::exists(repo + "/.dornic"));
  *held = nodestore::writeLock();
  const Outcome made = init.Wait();
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_TRUE(fs::exists(repo + "/.dornic/config.yaml"));
}

// A termination signal that comes while a command writes one file waits
// until the file is placed: the command ends by the signal with its write
// made and no temporary file left.
TEST_F(CheckLooks, ATerminationSignalDuringAWriteOfOneFileLeavesNoTemporary) {
  for (const OneFileWrite& c : kOneFileWrites) {
    SCOPED_TRACE(c.name);
    const long rename = RenameOf(c);
    ASSERT_GT(rename, 0);
    const std::string repo = Fresh(fmt::format("signalled-{}", ++runs));
    auto held = Hold(repo, c.args, rename);
    ASSERT_EQ(::kill(held->Pid(), SIGTERM), 0);
    Go(*held);
    const int status = held->Status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(temporaries(repo, ".dornic"), std::vector<std::string>{});
    EXPECT_NE(testutil::ReadFile(repo + "/" + c.file).find(c.made), std::string::npos);
  }
}

}  // namespace
}  // namespace dornic::cli
