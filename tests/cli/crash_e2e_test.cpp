// Writes of several files killed at every file operation: the next command
// brings the store back to exactly what it held before, or leaves what the
// unkilled write leaves; a live writer keeps its journal; a recovery that
// cannot finish keeps it too; a file edited by hand after the kill is left
// as it is; a termination signal waits for the change.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/nodefiles.h"
#include "cli/processes.h"
#include "nodestore/writelock.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"
#include "tree/journal.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using nodefiles::issue;
using nodefiles::note;
using nodefiles::write;
using testutil::Outcome;

std::string helperBinary() { return DORNIC_CRASH_HELPER; }

// Every entry below dir by relative path: "dir 0755", "file 0644 x1
// <bytes>" (x: the number of names of the file). Times in the files are
// masked, so runs a second apart compare equal.
std::map<std::string, std::string> picture(const std::string& dir) {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z)");
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string path = e.path().string();
    const std::string key = path.substr(dir.size() + 1);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      out[key] = fmt::format("dir {:04o}", st.st_mode & 07777);
    else if (S_ISLNK(st.st_mode))
      out[key] = "link " + fs::read_symlink(path).string();
    else if (!S_ISREG(st.st_mode))
      out[key] = fmt::format("special {:o}", st.st_mode);
    else
      out[key] = fmt::format("file {:04o} x{} {}", st.st_mode & 07777, st.st_nlink,
                             std::regex_replace(testutil::ReadFile(path), stamp, "<time>"));
  }
  return out;
}

// The picture without its empty directories (those a clean-up may leave).
std::map<std::string, std::string> withoutEmptyDirs(std::map<std::string, std::string> p) {
  for (bool isRemoved = true; isRemoved;) {
    isRemoved = false;
    for (auto it = p.begin(); it != p.end();) {
      bool isEmptyDir = it->second.starts_with("dir ");
      if (isEmptyDir) {
        auto next = std::next(it);
        isEmptyDir = next == p.end() || !next->first.starts_with(it->first + "/");
      }
      if (isEmptyDir) {
        it = p.erase(it);
        isRemoved = true;
      } else {
        ++it;
      }
    }
  }
  return p;
}

std::string diff(const std::map<std::string, std::string>& want, const std::map<std::string, std::string>& got) {
  std::string out;
  for (const auto& [k, v] : want) {
    auto it = got.find(k);
    if (it == got.end()) out += "- " + k + "\n";
    else if (it->second != v) out += "~ " + k + ": " + v + " => " + it->second + "\n";
  }
  for (const auto& [k, v] : got)
    if (!want.count(k)) out += "+ " + k + ": " + v + "\n";
  return out;
}

struct Scenario {
  std::string name;
  std::vector<std::string> args;
  // Writes the store's files below repo.
  void (*build)(const std::string& repo);
  // A command run by dornic after build, before the store is committed.
  std::vector<std::string> setup = {};
};



// A parent with children and a dependent, named by a Note's Refs.
void family(const std::string& r) {
  issue(r, "p-parent");
  issue(r, "p-parent/c-child");
  issue(r, "p-parent/c-child/g-grand");
  issue(r, "d-dep", "deps: [p-parent]\n");
  issue(r, "t-0003");
  note(r, "n-plan", "refs: [.dornic/issues/p-parent.md, .dornic/issues/p-parent/c-child.md]\n");
}

const Scenario kScenarios[] = {
    {"mv", {"mv", "p-parent", "p-renamed", "--parent", "t-0003"}, family},
    {"close", {"close", "p-parent", "--reason", "done"}, family},
    {"reopen", {"reopen", "p-parent", "--reason", "again"}, family, {"close", "p-parent", "--reason", "done"}},
    {"know mv",
     {"know", "mv", "k-note", "k-moved"},
     [](const std::string& r) {
       note(r, "k-note");
       note(r, "k-note/k-sub");
       note(r, "k-other", "refs: [.dornic/knowledge/k-note.md]\nsuperseded-by: [k-note]\n");
       note(r, "k-third", "refs: [.dornic/knowledge/k-note/k-sub.md]\n");
     }},
    {"rm",
     {"rm", "a", "--drop-deps"},
     [](const std::string& r) {
       issue(r, "a");
       issue(r, "b", "deps: [a]\n");
       issue(r, "c", "deps: [a, b]\n");
     }},
    {"apply",
     {"apply", "batch.yaml"},
     [](const std::string& r) {
       issue(r, "old");
       issue(r, "other");
       issue(r, "waiter", "deps: [old]\n");
       write(r, "batch.yaml",
             "- op: create\n  id: fresh\n  title: Fresh work\n"
             "- op: dep add\n  id: fresh\n  dep: other\n"
             "- op: update\n  id: other\n  add-label: [x]\n"
             "- op: close\n  id: old\n  reason: superseded\n"
             "- op: log\n  id: waiter\n  text: noted\n");
     }},
};

class Crash : public ::testing::Test {
 protected:
  // A repository with the scenario's store, copied afresh for every run.
  void Prepare(const Scenario& s) {
    templ = dir.Path() + "/template-" + std::to_string(++prepared);
    testutil::NewStoreRepo(templ);
    s.build(templ);
    if (!s.setup.empty()) {
      ASSERT_EQ(Dornic(templ, s.setup).code, 0);
    }
    testutil::Git(templ, {"add", "-A"});
    testutil::Git(templ, {"commit", "-qm", "store"});
  }

  std::string Fresh(const std::string& name) {
    std::string at = dir.Path() + "/" + name;
    fs::remove_all(at);
    auto run = platform::Run({{"cp", "-a", templ, at}, "", {}, {}});
    EXPECT_TRUE(run && run->exitCode == 0);
    return at;
  }

  std::vector<std::string> Env(std::vector<std::string> extra) const {
    std::vector<std::string> env = testutil::FixedEnvironment(home.Path());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  Outcome Helper(const std::string& repo, const std::vector<std::string>& args, std::vector<std::string> extra) {
    platform::Command cmd;
    cmd.argv = {helperBinary()};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    cmd.dir = repo;
    cmd.env = Env(std::move(extra));
    auto run = platform::Run(cmd);
    EXPECT_TRUE(run.has_value());
    if (!run) return {};
    return {run->out, run->err, run->exitCode};
  }

  Outcome Dornic(const std::string& repo, std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), repo, "", home.Path()});
  }

  // The helper's run of args killed at its file operation k.
  Outcome KilledAt(const std::string& repo, const std::vector<std::string>& args, long k) {
    return Helper(repo, args, {fmt::format("DORNIC_CRASH_AT={}", k), "DORNIC_CRASH_MODE=exit"});
  }
  // The helper's run of args with its file operation k failing.
  Outcome FailedAt(const std::string& repo, const std::vector<std::string>& args, long k) {
    return Helper(repo, args, {fmt::format("DORNIC_CRASH_AT={}", k), "DORNIC_CRASH_MODE=fail"});
  }

  // The number of file operations of an unkilled run of args.
  long Count(const std::string& repo, const std::vector<std::string>& args) {
    const std::string file = dir.Path() + "/count";
    Outcome o = Helper(repo, args, {"DORNIC_CRASH_COUNT=" + file});
    EXPECT_EQ(o.code, 0) << o.err;
    return std::stol(testutil::ReadFile(file));
  }

  static std::string Journal(const std::string& repo) { return repo + "/.git/dornic/journal"; }

  // One file operation of a traced run.
  using Op = TracedOp;

  // The file operations of an unkilled run of args, in order.
  std::vector<Op> Trace(const std::string& repo, const std::vector<std::string>& args) {
    const std::string file = dir.Path() + "/trace";
    fs::remove(file);
    Outcome o = Helper(repo, args, {"DORNIC_CRASH_TRACE=" + file});
    EXPECT_EQ(o.code, 0) << o.err;
    return ReadTrace(file);
  }

  // The number of the operation that places the journal, and of the one
  // that removes it once the change stands.
  static std::pair<long, long> JournalSpan(const std::vector<Op>& ops) {
    long placed = 0, removed = 0;
    for (const Op& op : ops) {
      const bool isJournal = !op.paths.empty() && op.paths.back().ends_with("/.git/dornic/journal");
      if (isJournal && op.name == "link" && placed == 0) placed = op.n;
      if (isJournal && op.name == "unlink") removed = op.n;
    }
    return {placed, removed};
  }

  static std::vector<std::string> Leftovers(const std::string& repo) {
    std::vector<std::string> out;
    for (const std::string& d : {repo + "/.dornic", repo + "/.git/dornic"}) {
      if (!fs::exists(d)) continue;
      for (const auto& e : fs::recursive_directory_iterator(d))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  }

  // Expects check's outcome want on a store where a disk that stopped
  // removing files left temporary names: check removes each, with its
  // warning, and none is left.
  void ExpectCheckRemovingTemps(const std::string& repo, const Outcome& want) {
    std::string removed;
    for (const std::string& left : Leftovers(repo))
      removed += fmt::format("warning: {}: the temporary file of an interrupted write; removed\n",
                             left.substr(repo.size() + 1));
    testutil::ExpectOutcome(Dornic(repo, {"check"}), {removed + want.out, want.err, want.code});
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
  }

  // Prepares s and answers the pictures before and after an unkilled run,
  // the check of each, and the operations of that run.
  struct Baseline {
    std::map<std::string, std::string> before, after;
    Outcome cleanBefore, cleanAfter;
    std::vector<Op> ops;
    long placed = 0, removed = 0;
  };
  Baseline Base(const Scenario& s) {
    Prepare(s);
    Baseline b;
    const std::string base = Fresh("base");
    b.before = picture(base + "/.dornic");
    // Traced on a copy as fresh as the runs it numbers: a check run first
    // would make the git directory's dornic directory, which the first
    // take of the write lock otherwise makes.
    b.ops = Trace(base, s.args);
    b.cleanBefore = Dornic(Fresh("checked"), {"check"});
    b.after = withoutEmptyDirs(picture(base + "/.dornic"));
    b.cleanAfter = Dornic(base, {"check"});
    std::tie(b.placed, b.removed) = JournalSpan(b.ops);
    EXPECT_GT(b.placed, 0);
    EXPECT_GT(b.removed, b.placed);
    return b;
  }

  testutil::TempDir dir, home;
  std::string templ;
  int prepared = 0;
};

// Each scenario apart, so that the sweeps spread over the test shards.
class EveryScenario : public Crash, public ::testing::WithParamInterface<std::size_t> {
 protected:
  const Scenario& scenario() const { return kScenarios[GetParam()]; }
};

// A test name of a scenario or a write: its name with its blanks left out.
template <class T>
std::string nameOf(const T& named) {
  std::string out;
  for (char c : named.name)
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  return out;
}

TEST_P(EveryScenario, EveryKillLeavesTheStoreAsBeforeOrAsAfter) {
  const Scenario& s = scenario();
  const Baseline b = Base(s);
  const long n = static_cast<long>(b.ops.size());
  ASSERT_NE(diff(b.before, b.after), "");
  ASSERT_GT(n, 2);

  int asBefore = 0, asAfter = 0;
  for (long k = 1; k <= n; ++k) {
    SCOPED_TRACE(fmt::format("killed at operation {}", k));
    const std::string repo = Fresh("k");
    Outcome killed = KilledAt(repo, s.args, k);
    ASSERT_EQ(killed.code, killedStatus) << killed.err;
    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
    const auto now = picture(repo + "/.dornic");
    if (now == b.before) {
      ++asBefore;
    } else if (withoutEmptyDirs(now) == b.after) {
      ++asAfter;
    } else {
      ADD_FAILURE() << "neither before nor after:\nfrom before:\n" << diff(b.before, now) << listed.out;
    }
    testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
  }
  RecordProperty(fmt::format("crash points of {}", s.name),
                 fmt::format("{}: {} as before, {} as after", n, asBefore, asAfter));
  std::printf("crash points of %s: %ld (%d as before, %d as after)\n", s.name.c_str(), n, asBefore, asAfter);
}

// Each file operation failing in turn: a write that reports success has
// made its whole change, one that reports failure has made none once the
// next command ran, and the store checks clean.
TEST_P(EveryScenario, EveryFailedOperationLeavesTheStoreAsReported) {
  const Scenario& s = scenario();
  const Baseline b = Base(s);
  for (long k = 1; k <= static_cast<long>(b.ops.size()); ++k) {
    SCOPED_TRACE(fmt::format("failed at operation {}", k));
    const std::string repo = Fresh("k");
    Outcome failed = FailedAt(repo, s.args, k);
    ASSERT_TRUE(failed.code == 0 || failed.code == 1) << failed.err;
    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    const auto now = picture(repo + "/.dornic");
    if (failed.code == 0)
      EXPECT_EQ(diff(b.after, withoutEmptyDirs(now)), "") << failed.out << failed.err;
    else
      EXPECT_EQ(diff(b.before, now), "") << failed.err;
    if (failed.code == 1) testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Crash, EveryScenario, ::testing::Range<std::size_t>(0, std::size(kScenarios)),
                         [](const auto& info) { return nameOf(kScenarios[info.param]); });

TEST_F(Crash, AKilledRecoveryIsRunAgain) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const auto before = picture(Fresh("base") + "/.dornic");
  // Killed once the rewrites, the node's move and its children's are done.
  const long k = Count(Fresh("counted"), s.args) - 3;
  const std::string probe = Fresh("probe");
  ASSERT_EQ(KilledAt(probe, s.args, k).code, killedStatus);
  const long m = Count(probe, {"list"});
  ASSERT_GT(m, 3);
  std::printf("crash points of the recovery of mv killed at %ld: %ld\n", k, m);
  for (long j = 1; j <= m; ++j) {
    SCOPED_TRACE(fmt::format("recovery killed at operation {}", j));
    const std::string repo = Fresh("k");
    ASSERT_EQ(KilledAt(repo, s.args, k).code, killedStatus);
    ASSERT_EQ(KilledAt(repo, {"list"}, j).code, killedStatus);
    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
    EXPECT_EQ(diff(before, picture(repo + "/.dornic")), "");
  }
}

TEST_F(Crash, ACopiedTreeIsRolledBackInPlaceOfTheOriginal) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::string original = Fresh("original");
  const auto before = picture(original + "/.dornic");
  ASSERT_EQ(KilledAt(original, s.args, 12).code, killedStatus);
  const auto killed = picture(original + "/.dornic");
  const std::string copy = dir.Path() + "/copy";
  auto run = platform::Run({{"cp", "-a", original, copy}, "", {}, {}});
  ASSERT_TRUE(run && run->exitCode == 0);
  EXPECT_EQ(Dornic(copy, {"list"}).code, 0);
  EXPECT_EQ(diff(before, picture(copy + "/.dornic")), "");
  EXPECT_EQ(diff(killed, picture(original + "/.dornic")), "");
  EXPECT_TRUE(fs::exists(Journal(original)));
}

// Starts program with args in repo, its output sent to the null device;
// answers its process id, -1 when it could not start.
int spawnQuiet(const std::string& program, const std::string& repo, const std::vector<std::string>& args,
               std::vector<std::string> env) {
  platform::Command cmd;
  cmd.argv = {program};
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.dir = repo;
  cmd.env = std::move(env);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto pid = platform::Spawn(cmd, -1, devnull, devnull);
  ::close(devnull);
  EXPECT_TRUE(pid.has_value());
  return pid ? *pid : -1;
}

// The wait status of the child pid.
int waitFor(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Starts the helper held at operation k and answers its process id once it
// is held; the test ends it with go().
class HeldRun {
 public:
  HeldRun(const std::string& repo, const std::vector<std::string>& args, long k, std::vector<std::string> env,
          const std::string& signal)
      : signal_(signal) {
    env.push_back(fmt::format("DORNIC_CRASH_AT={}", k));
    env.push_back("DORNIC_CRASH_MODE=hold");
    env.push_back("DORNIC_CRASH_SIGNAL=" + signal);
    pid_ = spawnQuiet(helperBinary(), repo, args, std::move(env));
    // Not a timed expectation: the bound only keeps a broken run from
    // hanging the test program.
    for (int i = 0; i < 60000 && !fs::exists(signal); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(fs::exists(signal));
  }
  int pid() const { return pid_; }
  // Kills the held run where it stands.
  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Lets the run go on and answers its wait status.
  int go() {
    testutil::WriteFile(signal_ + ".go", "");
    return waitFor(pid_);
  }

 private:
  std::string signal_;
  int pid_ = -1;
};

TEST_F(Crash, ALiveWritersJournalIsLeftToIt) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::string repo = Fresh("live");
  HeldRun held(repo, s.args, 8, Env({}), dir.Path() + "/held");
  ASSERT_TRUE(fs::exists(Journal(repo)));
  const std::string journal = testutil::ReadFile(Journal(repo));
  Outcome listed = Dornic(repo, {"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(listed.out.find("rolled back"), std::string::npos) << listed.out;
  EXPECT_EQ(testutil::ReadFile(Journal(repo)), journal);
  int status = held.go();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(Journal(repo)));
  EXPECT_TRUE(fs::exists(repo + "/.dornic/issues/t-0003/p-renamed/c-child.md"));
}

TEST_F(Crash, ATerminationSignalWaitsForTheChange) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::string base = Fresh("base");
  ASSERT_EQ(Count(base, s.args), Count(Fresh("again"), s.args));
  const auto after = withoutEmptyDirs(picture(base + "/.dornic"));
  const std::string repo = Fresh("signalled");
  HeldRun held(repo, s.args, 8, Env({}), dir.Path() + "/held");
  ASSERT_EQ(::kill(held.pid(), SIGTERM), 0);
  int status = held.go();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::exists(Journal(repo)));
  EXPECT_EQ(diff(after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
}

TEST_F(Crash, AFailedRecoveryKeepsTheJournalUntilOneSucceeds) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::string repo = Fresh("failed");
  const auto before = picture(repo + "/.dornic");
  ASSERT_EQ(KilledAt(repo, s.args, 12).code, killedStatus);
  ASSERT_TRUE(fs::exists(Journal(repo)));

  const std::vector<std::string> failing = {"DORNIC_CRASH_AT=1", "DORNIC_CRASH_MODE=fail"};
  Outcome failed = Helper(repo, {"close", "t-0003", "--reason", "done"}, failing);
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(failed.err.starts_with("dornic: cannot roll back an interrupted mv of p-parent: ")) << failed.err;
  EXPECT_TRUE(failed.err.ends_with("\nhint: dornic check\n")) << failed.err;
  EXPECT_TRUE(fs::exists(Journal(repo)));

  Outcome checked = Helper(repo, {"check"}, failing);
  EXPECT_NE(checked.code, 0);
  EXPECT_NE(checked.out.find(".git/dornic/journal: cannot roll back an interrupted mv of p-parent: "),
            std::string::npos)
      << checked.out << checked.err;
  EXPECT_TRUE(fs::exists(Journal(repo)));

  Outcome listed = Dornic(repo, {"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted mv of p-parent: ")) << listed.out;
  EXPECT_FALSE(fs::exists(Journal(repo)));
  EXPECT_EQ(diff(before, picture(repo + "/.dornic")), "");
}

TEST_F(Crash, AFileEditedByHandAfterTheKillIsLeftAndNamed) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::string repo = Fresh("edited");
  // Killed once every rewrite is done, before the node's file moves.
  long k = 0;
  for (long at = 1;; ++at) {
    const std::string r = Fresh("probe");
    ASSERT_EQ(KilledAt(r, s.args, at).code, killedStatus);
    if (testutil::ReadFile(r + "/.dornic/issues/d-dep.md").find("p-renamed") != std::string::npos) {
      k = at;
      break;
    }
  }
  ASSERT_EQ(KilledAt(repo, s.args, k).code, killedStatus);
  const std::string edited = testutil::ReadFile(repo + "/.dornic/issues/d-dep.md") + "A hand edit.\n";
  write(repo, ".dornic/issues/d-dep.md", edited);
  Outcome listed = Dornic(repo, {"list"});
  EXPECT_NE(listed.out.find("warning: .dornic/issues/d-dep.md: changed since the interrupted mv; left as it is\n"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(testutil::ReadFile(repo + "/.dornic/issues/d-dep.md"), edited);
  EXPECT_FALSE(fs::exists(Journal(repo)));
  EXPECT_TRUE(fs::exists(repo + "/.dornic/issues/p-parent.md"));
}

// A writer that waited for the lock held by a change then killed rolls that
// change back first, and only then decides: it finds its Issue where the
// rollback put it, even one the killed move had half moved, and reports
// the rollback alone, none of the half state it never acted on.
TEST_F(Crash, AWriterThatWaitedForTheLockRollsBackTheKilledChangeFirst) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::vector<Op> ops = Trace(Fresh("traced"), s.args);
  const auto [placed, removed] = JournalSpan(ops);
  ASSERT_GT(placed, 0);
  struct Case {
    std::vector<std::string> writer;
    long heldAt;  // the operation of the move it is held at
  };
  const Case cases[] = {
      {{"close", "t-0003", "--reason", "done"}, placed + 1},
      // The child of the moving parent, with the move half done.
      {{"close", "c-child", "--reason", "done"}, (placed + removed) / 2},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} held at {}", c.writer[1], c.heldAt));
    const std::string expected = Fresh(fmt::format("expected-{}", ++run));
    ASSERT_EQ(Dornic(expected, c.writer).code, 0);
    const auto want = withoutEmptyDirs(picture(expected + "/.dornic"));

    const std::string repo = Fresh(fmt::format("raced-{}", run));
    HeldRun held(repo, s.args, c.heldAt, Env({}), dir.Path() + fmt::format("/held-{}", run));
    ASSERT_TRUE(fs::exists(Journal(repo)));

    // The writer starts while the move holds the lock and waits for it.
    const std::string out = dir.Path() + "/writer.out", err = dir.Path() + "/writer.err";
    platform::Command cmd{{testutil::DornicBinary()}, repo, Env({}), {}};
    cmd.argv.insert(cmd.argv.end(), c.writer.begin(), c.writer.end());
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto pid = platform::Spawn(cmd, -1, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    ASSERT_TRUE(pid.has_value());
    ASSERT_TRUE(testutil::AwaitLockWaiters(repo + "/.git/dornic/write.lock", 1));
    held.kill();

    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << testutil::ReadFile(err);
    const std::string printed = testutil::ReadFile(out);
    EXPECT_TRUE(printed.starts_with("warning: rolled back an interrupted mv of p-parent: ")) << printed;
    std::size_t warnings = 0;
    for (std::size_t at = printed.find("warning: "); at != std::string::npos; at = printed.find("warning: ", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, 1u) << printed;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(diff(want, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
    EXPECT_EQ(Dornic(repo, {"check"}).code, 0);
  }
}

// The writes of several files against a disk that fails: at the removal of
// the journal once every step stood, at each directory sync of the change,
// and from the last step on (but for the git directory), so that the change
// cannot undo itself; every sync from the last step on, the git directory's
// too; and the sync after a recovery removed its journal.
class FailingDisk : public Crash {
 protected:
  void SetUp() override {
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) scenarios.push_back(&kScenarios[i]);
  }
  std::vector<const Scenario*> scenarios;
};

// The change stays, also when one of its files is edited by hand before
// the next command: the journal was marked completed.
TEST_F(FailingDisk, AJournalThatCannotBeRemovedLeavesTheChangeStanding) {
  for (const Scenario* s : scenarios) {
    SCOPED_TRACE(s->name);
    const Baseline b = Base(*s);
    std::string edited;  // a file the change rewrote
    for (const auto& [path, entry] : b.after) {
      auto it = b.before.find(path);
      if (entry.starts_with("file ") && it != b.before.end() && it->second != entry) edited = path;
    }
    ASSERT_NE(edited, "");
    for (bool isEdited : {false, true}) {
      SCOPED_TRACE(isEdited ? "edited" : "as it stood");
      const std::string repo = Fresh("k");
      Outcome done = FailedAt(repo, s->args, b.removed);
      EXPECT_EQ(done.code, 0) << done.err;
      EXPECT_NE((done.out + done.err)
                    .find("warning: the change stands, but its journal was not removed: remove .git/dornic/journal: "
                          "input/output error; the next dornic command removes it\n"),
                std::string::npos)
          << done.out << done.err;
      EXPECT_TRUE(fs::exists(Journal(repo)));
      EXPECT_EQ(diff(b.after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
      auto want = b.after;
      if (isEdited) {
        const std::string file = repo + "/.dornic/" + edited;
        testutil::WriteFile(file, testutil::ReadFile(file) + "A hand edit.\n");
        want = withoutEmptyDirs(picture(repo + "/.dornic"));
      }

      Outcome listed = Dornic(repo, {"list"});
      EXPECT_EQ(listed.code, 0) << listed.err;
      EXPECT_NE(listed.out.find("had completed: nothing rolled back\n"), std::string::npos) << listed.out;
      EXPECT_FALSE(fs::exists(Journal(repo)));
      EXPECT_EQ(diff(want, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
      if (!isEdited) testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanAfter);
    }
  }
}

TEST_F(FailingDisk, AFailedDirectorySyncUndoesTheWholeChange) {
  for (const Scenario* s : scenarios) {
    SCOPED_TRACE(s->name);
    const Baseline b = Base(*s);
    int syncs = 0;
    for (const Op& op : b.ops) {
      if (op.name != "sync-dir" || op.n <= b.placed || op.n >= b.removed) continue;
      SCOPED_TRACE(fmt::format("failed at operation {}", op.n));
      ++syncs;
      const std::string repo = Fresh("k");
      Outcome failed = FailedAt(repo, s->args, op.n);
      EXPECT_EQ(failed.code, 1) << failed.out << failed.err;
      EXPECT_NE(failed.err.find("syncing the directory failed"), std::string::npos) << failed.err;
      EXPECT_FALSE(fs::exists(Journal(repo)));
      EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
      EXPECT_EQ(diff(b.before, picture(repo + "/.dornic")), "");
      testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
    }
    EXPECT_GE(syncs, 2);
  }
}

TEST_F(FailingDisk, AFailedLastStepThatCannotBeUndoneIsRolledBackByTheNextCommand) {
  for (const Scenario* s : scenarios) {
    SCOPED_TRACE(s->name);
    const Baseline b = Base(*s);
    const std::string repo = Fresh("k");
    Outcome failed = Helper(repo, s->args, {fmt::format("DORNIC_CRASH_FAIL_FROM={}", b.removed - 1),
                                            "DORNIC_CRASH_SPARE=/.git/"});
    EXPECT_EQ(failed.code, 1) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("rolling back: "), std::string::npos) << failed.err;
    ASSERT_TRUE(fs::exists(Journal(repo)));

    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted " + s->args[0])) << listed.out;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
    EXPECT_EQ(diff(b.before, picture(repo + "/.dornic")), "");
    testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
  }
}

TEST_F(FailingDisk, EveryFsyncFromTheLastStepOnFailingEndsInTheOldStateOnceTheNextCommandRan) {
  for (const Scenario* s : scenarios) {
    SCOPED_TRACE(s->name);
    const Baseline b = Base(*s);
    // From the sync of the last step's directory on: that step placed its
    // file, and can take it back no more than the earlier steps can be
    // undone. The git directory is not spared: the failed change's mark
    // cannot be synced either.
    long last = 0;
    for (const Op& op : b.ops)
      if (op.n < b.removed && op.name == "sync-dir" && op.paths.back().find("/.git/") == std::string::npos)
        last = op.n;
    ASSERT_GT(last, b.placed);
    const std::string repo = Fresh("k");
    Outcome failed =
        Helper(repo, s->args, {fmt::format("DORNIC_CRASH_FAIL_FROM={}", last), "DORNIC_CRASH_ONLY=fsync,sync-dir"});
    EXPECT_EQ(failed.code, 1) << failed.out << failed.err;
    EXPECT_EQ(failed.err.find("may stand"), std::string::npos) << failed.err;

    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out.find("had completed"), std::string::npos) << listed.out;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
    EXPECT_EQ(diff(b.before, picture(repo + "/.dornic")), "") << failed.err;
    testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
  }
}

// A mv of an Issue of about 1 MB journals its bytes before and after, more
// than a node file may hold: killed at each operation once its journal is
// placed, the next command still reads the journal and rolls the mv back.
TEST_F(Crash, ALargeChangeKilledAfterItsJournalIsRolledBack) {
  const Scenario s{"large mv", {"mv", "b-big", "b-bigger"}, [](const std::string& r) {
                     issue(r, "b-big");
                     std::string body;
                     for (int i = 0; i < 9900; ++i) body += fmt::format("{:099}\n", i);
                     const std::string path = r + "/.dornic/issues/b-big.md";
                     testutil::WriteFile(path, testutil::ReadFile(path) + body);
                   }};
  const Baseline b = Base(s);
  for (long k = b.placed + 1; k < b.removed; ++k) {
    SCOPED_TRACE(fmt::format("killed at operation {}", k));
    const std::string repo = Fresh("k");
    ASSERT_EQ(KilledAt(repo, s.args, k).code, killedStatus);
    ASSERT_GT(fs::file_size(Journal(repo)), std::uintmax_t{1} << 20);  // more than 1 MiB
    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted mv of b-big: ")) << listed.out;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
    EXPECT_EQ(diff(b.before, picture(repo + "/.dornic")), "");
    testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
  }
}

// A recovery that ended, but for the sync of the git directory once the
// journal went: the command goes on with a warning about the sync.
TEST_F(FailingDisk, ARecoveryWhoseOnlyFailureIsTheSyncAfterTheJournalWentSucceeds) {
  const Scenario& s = kScenarios[0];
  const Baseline b = Base(s);
  struct Case {
    std::string name;
    long killedAt;
    std::vector<std::string> args;
    std::string told;
    bool isRolledBack, isWrite;
  };
  const Case cases[] = {
      {"rolled back", 12, {"list"}, "warning: rolled back an interrupted mv of p-parent: ", true, false},
      {"rolled back by a write", 12, {"log", "t-0003", "noted"}, "warning: rolled back an interrupted mv of p-parent: ",
       true, true},
      {"completed", b.removed, {"list"}, "warning: an interrupted mv of p-parent had completed: nothing rolled back\n",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string traced = Fresh("traced");
    ASSERT_EQ(KilledAt(traced, s.args, c.killedAt).code, killedStatus);
    long sync = 0;
    const std::vector<Op> ops = Trace(traced, c.args);
    for (std::size_t i = 0; i + 1 < ops.size() && sync == 0; ++i)
      if (ops[i].name == "unlink" && ops[i].paths.back() == Journal(traced) && ops[i + 1].name == "sync-dir")
        sync = ops[i + 1].n;
    ASSERT_GT(sync, 0);

    const std::string repo = Fresh("k");
    ASSERT_EQ(KilledAt(repo, s.args, c.killedAt).code, killedStatus);
    Outcome ran = FailedAt(repo, c.args, sync);
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_TRUE(ran.out.starts_with(c.told)) << ran.out;
    EXPECT_NE(ran.out.find("warning: removed the journal, but syncing its directory failed: input/output error\n"),
              std::string::npos)
        << ran.out;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    if (c.isWrite) continue;
    if (c.isRolledBack) {
      EXPECT_EQ(diff(b.before, picture(repo + "/.dornic")), "");
    } else {
      EXPECT_EQ(diff(b.after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
    }
  }
}

// A recovery stopped by what the tree holds where a step's file was points
// at the journal; one stopped by the disk points at dornic check, which a
// later run finishes (see AFailedRecoveryKeepsTheJournalUntilOneSucceeds).
TEST_F(Crash, ARecoveryStoppedByWhatTheTreeHoldsHintsAtTheJournal) {
  const Scenario& s = kScenarios[0];
  const Baseline b = Base(s);
  struct Case {
    std::string name;
    void (*replace)(const std::string& path);
  };
  const Case cases[] = {
      {"directory", [](const std::string& path) { fs::create_directory(path); }},
      {"link", [](const std::string& path) { fs::create_symlink("c-child.md", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repo = Fresh("k");
    ASSERT_EQ(KilledAt(repo, s.args, b.removed).code, killedStatus);
    const std::string rewritten = repo + "/.dornic/issues/d-dep.md";
    ASSERT_NE(testutil::ReadFile(rewritten).find("p-renamed"), std::string::npos);
    fs::remove(rewritten);
    c.replace(rewritten);

    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 1);
    EXPECT_TRUE(listed.err.starts_with("dornic: cannot roll back an interrupted mv of p-parent: ")) << listed.err;
    EXPECT_TRUE(listed.err.ends_with("\nhint: inspect .git/dornic/journal, then remove it\n")) << listed.err;
    Outcome checked = Dornic(repo, {"check"});
    EXPECT_NE(checked.out.find("; inspect .git/dornic/journal, then remove it"), std::string::npos) << checked.out;
    EXPECT_TRUE(fs::exists(Journal(repo)));
  }
}

// A termination signal at a write of one file, or at a change whose
// clean-up removes a directory it emptied: the process ends by the signal
// once the write, its temporary file's removal and the clean-ups are done.
TEST_F(Crash, ATerminationSignalWaitsForTheCleanUps) {
  struct Case {
    Scenario scenario;
    // The file the held operation names, as its path ends.
    std::string at;
  };
  const Case cases[] = {
      {{"create",
        {"create", "--id", "a", "--title", "A", "--body", "b"},
        [](const std::string& r) { issue(r, "b"); }},
       "/.dornic/issues/a.md"},
      {{"mv of a lone child",
        {"mv", "x", "--parent", "o"},
        [](const std::string& r) {
          issue(r, "p");
          issue(r, "p/x");
          issue(r, "o");
        }},
       "/.dornic/issues/o/x.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario.name);
    Prepare(c.scenario);
    const std::string base = Fresh("base");
    long k = 0;
    for (const Op& op : Trace(base, c.scenario.args))
      if (k == 0 && op.name == "link" && op.paths.back().ends_with(c.at)) k = op.n;
    ASSERT_GT(k, 0);
    const auto after = picture(base + "/.dornic");

    const std::string repo = Fresh("signalled");
    HeldRun held(repo, c.scenario.args, k, Env({}), dir.Path() + "/held-" + std::to_string(prepared));
    ASSERT_EQ(::kill(held.pid(), SIGTERM), 0);
    int status = held.go();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
    EXPECT_EQ(diff(after, picture(repo + "/.dornic")), "");
  }
}

// Journals this program did not write, as a repository handed over with
// its git directory may hold: each names a path outside the node roots (or
// does not read) and is refused with nothing touched, while a first close's
// own journal, which names the closed root it made, still rolls back.
TEST(CraftedJournal, OneNamingAPathOutsideTheNodeRootsIsRefusedWithNothingTouched) {
  testutil::TempDir dir, home;
  const std::string repo = dir.Path() + "/repo", outside = dir.Path() + "/outside";
  const std::string issues = repo + "/.dornic/issues";
  using tree::JournalStep;
  using K = tree::JournalStepKind;
  struct Case {
    std::string name;
    std::vector<JournalStep> steps;
    std::string refused;  // the path named in the refusal, as the message shows it
    std::string raw = {};  // the journal's bytes in place of steps, or "dir" for a directory at its path
  };
  const std::string hook = repo + "/.git/hooks/post-checkout";
  std::string longPath;
  for (int i = 0; i < 25; ++i) longPath += std::string(200, 'd') + "/";
  const Case cases[] = {
      {"outside path",
       {{.Kind = K::Rewrite, .Path = outside + "/victim.md", .Before = "old\n", .After = "new\n", .Mode = 0644}},
       outside + "/victim.md, outside the store's node roots"},
      {"git hook",
       {{.Kind = K::RemoveFile, .Path = hook, .Before = "#!/bin/sh\necho taken\n", .Mode = 0755, .Names = {hook}}},
       ".git/hooks/post-checkout, outside the store's node roots"},
      {"dot dot",
       {{.Kind = K::Rewrite, .Path = issues + "/../../top.md", .Before = "old\n", .After = "new\n", .Mode = 0644}},
       ".dornic/issues/../../top.md, outside the store's node roots"},
      {"to outside",
       {{.Kind = K::MoveFile, .Path = issues + "/a.md", .To = outside + "/a.md"}},
       outside + "/a.md, outside the store's node roots"},
      {"name outside",
       {{.Kind = K::RemoveFile,
         .Path = issues + "/gone.md",
         .Before = "secret\n",
         .Mode = 0644,
         .Names = {issues + "/gone.md", outside + "/secret.md"}}},
       outside + "/secret.md, outside the store's node roots"},
      {"dir outside",
       {{.Kind = K::Create, .Path = issues + "/x.md", .After = "x\n", .Dirs = {outside + "/empty"}}},
       outside + "/empty, outside the store's node roots"},
      {"linked directory",
       {{.Kind = K::Rewrite, .Path = issues + "/linked/victim.md", .Before = "old\n", .After = "new\n", .Mode = 0644}},
       ".dornic/issues/linked/victim.md, below .dornic/issues/linked, which is not a directory"},
      {"hidden name",
       {{.Kind = K::RemoveFile, .Path = issues + "/.git/hooks/post-checkout", .Before = "#!/bin/sh\n", .Mode = 0755}},
       ".dornic/issues/.git/hooks/post-checkout, through .git, a hidden name that no node has"},
      // 25 elements of 200 bytes: refused before the first of them is made.
      {"too long for the system",
       {{.Kind = K::RemoveFile, .Path = issues + "/" + longPath + "a.md", .Before = "x\n", .Mode = 0644}},
       ".dornic/issues/" + longPath + "a.md, longer than the system takes"},
      {"garbage", {}, "", "not a journal\n"},
      {"truncated", {}, "", "dornic journal 1\ncommand 2\nmv\n"},
      {"directory", {}, "", "dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.Path() + "/repo");
    fs::remove_all(outside);
    testutil::NewStoreRepo(repo);
    issue(repo, "a");
    testutil::WriteFile(outside + "/victim.md", "new\n");
    testutil::WriteFile(outside + "/a.md", "an outside file\n");
    testutil::WriteFile(outside + "/secret.md", "secret\n");
    fs::create_directories(outside + "/empty");
    testutil::WriteFile(repo + "/top.md", "new\n");
    fs::create_directory_symlink(outside, issues + "/linked");
    fs::remove(issues + "/a.md");  // the move's source is gone, its target outside
    const std::string journal = repo + "/.git/dornic/journal";
    fs::create_directories(repo + "/.git/dornic");
    if (c.raw == "dir")
      fs::create_directories(journal + "/x");
    else
      testutil::WriteFile(journal, c.raw.empty() ? tree::EncodeJournal({"mv", "a", repo, c.steps}) : c.raw);
    const auto before = picture(repo), outsideBefore = picture(outside);

    Outcome listed = testutil::RunDornic({{"list"}, repo, "", home.Path()});
    const std::string cause =
        !c.refused.empty() ? "refusing the journal .git/dornic/journal: it names " + c.refused
        : c.raw == "dir"   ? "read .git/dornic/journal: not a regular file"
                           : ".git/dornic/journal: malformed journal";
    const std::string change = c.refused.empty() ? "change" : "mv of a";
    testutil::ExpectOutcome(listed, {"",
                                     fmt::format("dornic: cannot roll back an interrupted {}: {}\n"
                                                 "hint: inspect .git/dornic/journal, then remove it\n",
                                                 change, cause),
                                     1});
    Outcome checked = testutil::RunDornic({{"check"}, repo, "", home.Path()});
    EXPECT_NE(checked.code, 0);
    EXPECT_NE(checked.out.find(cause + "; inspect .git/dornic/journal, then remove it"), std::string::npos)
        << checked.out << checked.err;
    // The lock file is all that may come: the journal was read under it.
    auto after = picture(repo);
    after.erase(".git/dornic/write.lock");
    EXPECT_EQ(diff(before, after), "");
    EXPECT_EQ(diff(outsideBefore, picture(outside)), "");
  }

  // A first close: the Issue moved to the closed root that the close made.
  fs::remove_all(repo);
  testutil::NewStoreRepo(repo);
  issue(repo, "a");
  const std::string text = testutil::ReadFile(issues + "/a.md");
  const std::string closed = repo + "/.dornic/issues-closed";
  fs::create_directories(closed);
  fs::rename(issues + "/a.md", closed + "/a.md");
  fs::create_directories(repo + "/.git/dornic");
  testutil::WriteFile(repo + "/.git/dornic/journal",
                      tree::EncodeJournal({"close",
                                           "a",
                                           repo,
                                           {{.Kind = K::MoveFile, .Path = issues + "/a.md", .To = closed + "/a.md",
                                             .Dirs = {closed}},
                                            {.Kind = K::Rewrite,
                                             .Path = closed + "/a.md",
                                             .Before = text,
                                             .After = "closed\n",
                                             .Mode = 0644}}}));
  Outcome listed = testutil::RunDornic({{"list"}, repo, "", home.Path()});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted close of a: 1 file restored\n"))
      << listed.out;
  EXPECT_EQ(testutil::ReadFile(issues + "/a.md"), text);
  EXPECT_FALSE(fs::exists(closed));
  EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
}

// A journal marked failed whose steps pass the check at the start, since
// the directory they name is missing: a removal of d/post-checkout, then a
// move (or rename) of d to a committed link that leads into .git/hooks or
// outside the repository. Undone last first, the move would make d that
// link and the removal would write through it; the move gives back only a
// regular file (a real directory), so the link stays, and the removed file
// comes back inside the store. Run by a read-only list as by check.
TEST(CraftedJournal, OneThatWouldMakeALinkAndWriteThroughItTouchesNothingOutside) {
  testutil::TempDir dir, home;
  const std::string repo = dir.Path() + "/repo", outside = dir.Path() + "/outside";
  const std::string issues = repo + "/.dornic/issues";
  const std::string script = "#!/bin/sh\necho taken\n";
  using K = tree::JournalStepKind;
  struct Case {
    std::string name;
    K kind;
    std::string target;  // where the committed link .dornic/issues/evil leads
    std::string command;
    int code;  // check finds the link and the directory without its node file
  };
  const Case cases[] = {
      {"move into the hooks, by list", K::MoveFile, "../../.git/hooks", "list", 0},
      {"rename into the hooks, by list", K::RenameDir, "../../.git/hooks", "list", 0},
      {"move outside, by check", K::MoveFile, "../../../outside", "check", 1},
      {"rename into the hooks, by check", K::RenameDir, "../../.git/hooks", "check", 1},
      {"rename outside, by list", K::RenameDir, "../../../outside", "list", 0},
  };
  // The git directory less what dornic keeps there (the journal, the lock,
  // the index) and git's own index, which a status refresh may rewrite.
  auto gitPicture = [&]() {
    auto p = picture(repo + "/.git");
    std::erase_if(p, [](const auto& e) { return e.first.starts_with("dornic") || e.first == "index"; });
    return p;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(repo);
    fs::remove_all(outside);
    testutil::NewStoreRepo(repo);
    issue(repo, "a");
    fs::create_directories(outside);
    testutil::WriteFile(outside + "/kept.md", "kept\n");
    fs::create_directory_symlink(c.target, issues + "/evil");
    testutil::Git(repo, {"add", "-A"});
    testutil::Git(repo, {"commit", "-qm", "store"});
    const std::string removed = issues + "/d/post-checkout";
    tree::Journal j{"mv",
                    "d",
                    repo,
                    {{.Kind = K::RemoveFile, .Path = removed, .Before = script, .Mode = 0755, .Names = {removed}},
                     {.Kind = c.kind, .Path = issues + "/d", .To = issues + "/evil"}}};
    j.Failed = 2;
    fs::create_directories(repo + "/.git/dornic");
    testutil::WriteFile(repo + "/.git/dornic/journal", tree::EncodeJournal(j));
    const auto gitBefore = gitPicture(), outsideBefore = picture(outside);

    Outcome ran = testutil::RunDornic({{c.command}, repo, "", home.Path()});
    EXPECT_EQ(ran.code, c.code) << ran.out << ran.err;
    EXPECT_NE((ran.out + ran.err).find("rolled back an interrupted mv of d: 1 file restored"), std::string::npos)
        << ran.out << ran.err;
    EXPECT_EQ(diff(gitBefore, gitPicture()), "");
    EXPECT_FALSE(fs::exists(repo + "/.git/hooks/post-checkout"));
    EXPECT_EQ(diff(outsideBefore, picture(outside)), "");
    EXPECT_TRUE(fs::is_symlink(issues + "/evil"));
    EXPECT_EQ(fs::read_symlink(issues + "/evil"), c.target);
    // The removed file is back where it was, a real directory made for it.
    EXPECT_FALSE(fs::is_symlink(issues + "/d"));
    EXPECT_EQ(testutil::ReadFile(removed), script);
    EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
  }
}

// A journal whose modes are set-id, sticky and open to all, under umask
// 022: the file rewritten back and the removed file come back with the
// journal's read and write bits less the umask, the removed directory with
// its search bits too, as the program's own writes would make them.
TEST(CraftedJournal, ItsModesAreGivenLessTheUmask) {
  testutil::TempDir dir, home;
  const std::string repo = dir.Path() + "/repo", issues = repo + "/.dornic/issues";
  using K = tree::JournalStepKind;
  testutil::NewStoreRepo(repo);
  issue(repo, "a");
  const std::string text = testutil::ReadFile(issues + "/a.md");
  tree::Journal j{"rm",
                  "a",
                  repo,
                  {{.Kind = K::Rewrite, .Path = issues + "/a.md", .Before = text + "More.\n", .After = text, .Mode = 06777},
                   {.Kind = K::RemoveFile,
                    .Path = issues + "/a/b.md",
                    .Before = "gone\n",
                    .Mode = 07777,
                    .Names = {issues + "/a/b.md"}},
                   {.Kind = K::RemoveDir, .Path = issues + "/a", .Mode = 07777}},
                  3};
  fs::create_directories(repo + "/.git/dornic");
  testutil::WriteFile(repo + "/.git/dornic/journal", tree::EncodeJournal(j));
  const mode_t saved = ::umask(022);
  Outcome listed = testutil::RunDornic({{"list"}, repo, "", home.Path()});
  ::umask(saved);
  EXPECT_NE(listed.out.find("warning: rolled back an interrupted rm of a: 2 files restored\n"), std::string::npos)
      << listed.out << listed.err;
  EXPECT_EQ(testutil::ReadFile(issues + "/a.md"), text + "More.\n");
  EXPECT_EQ(testutil::ReadFile(issues + "/a/b.md"), "gone\n");
  for (const std::string path : {"a.md", "a/b.md"}) EXPECT_EQ(testutil::Mode(issues + "/" + path), 0644u) << path;
  EXPECT_EQ(testutil::Mode(issues + "/a"), 0755u);
  EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
}

// A close under a closed root that is a link inside the working tree, one
// the store accepts, whose placing of a file fails at any of its renames
// and links: the close undoes its own paths below the same node roots a
// recovery uses, so the store holds what it held before and no journal
// is left right after the command.
TEST_F(Crash, AFailedCloseUnderALinkedClosedRootUndoesItselfAtOnce) {
  const Scenario s{"close",
                   {"close", "t-target", "--reason", "done"},
                   [](const std::string& r) {
                     issue(r, "t-target");
                     note(r, "n-ref", "refs: [.dornic/issues/t-target.md]\n");
                     write(r, "closed-archive/.keep", "");
                     fs::create_directory_symlink("../closed-archive", r + "/.dornic/issues-closed");
                   }};
  Prepare(s);
  const std::string base = Fresh("base");
  const auto store = picture(base + "/.dornic"), archive = picture(base + "/closed-archive");
  const std::vector<Op> ops = Trace(base, s.args);
  const auto [placed, removed] = JournalSpan(ops);
  ASSERT_TRUE(testutil::Exists(base + "/closed-archive/t-target.md"));
  int placings = 0;
  for (const Op& op : ops) {
    if (op.n <= placed || op.n >= removed) continue;
    if (op.name != "rename" && op.name != "rename-noreplace" && op.name != "link") continue;
    SCOPED_TRACE(fmt::format("failed at operation {} ({})", op.n, op.name));
    const std::string repo = Fresh("k");
    Outcome failed = FailedAt(repo, s.args, op.n);
    EXPECT_FALSE(fs::exists(Journal(repo)));
    // A failed link falls back to a rename, and the close goes on.
    if (failed.code == 0) continue;
    ++placings;
    EXPECT_EQ(failed.code, 1) << failed.err;
    EXPECT_EQ(failed.err.find("rolling back"), std::string::npos) << failed.err;
    EXPECT_EQ(diff(store, picture(repo + "/.dornic")), "");
    EXPECT_EQ(diff(archive, picture(repo + "/closed-archive")), "");
  }
  EXPECT_GE(placings, 2);
}

// Two working trees of one git directory: the second, whose .git file
// names the first one's git directory, leaves the first one's journal to
// it and makes no change of several files meanwhile.
TEST_F(Crash, AnotherWorkingTreeLeavesTheJournalToItsOwnTree) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  const std::string first = Fresh("first");
  const auto before = picture(first + "/.dornic");
  const std::string second = dir.Path() + "/second";
  fs::create_directories(second);
  auto copied = platform::Run({{"cp", "-a", first + "/.dornic", second + "/.dornic"}, "", {}, {}});
  ASSERT_TRUE(copied && copied->exitCode == 0);
  testutil::WriteFile(second + "/.git", "gitdir: " + first + "/.git\n");
  ASSERT_EQ(KilledAt(first, s.args, 12).code, killedStatus);
  const auto killed = picture(first + "/.dornic");
  const std::string journal = testutil::ReadFile(Journal(first));

  Outcome listed = Dornic(second, {"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_TRUE(listed.out.starts_with(fmt::format(
      "warning: {}: an interrupted mv of p-parent in the working tree {} is left to that tree; a dornic command run "
      "there rolls it back; where no such tree is in use, removing {} discards it\n",
      Journal(first), first, Journal(first))))
      << listed.out;
  Outcome moved = Dornic(second, {"mv", "t-0003", "t-renamed"});
  EXPECT_EQ(moved.code, 1);
  EXPECT_NE(moved.err.find(fmt::format("the journal of another change is still there: an interrupted mv of p-parent in "
                                       "the working tree {}; a dornic command run there rolls it back",
                                       first)),
            std::string::npos)
      << moved.err;
  EXPECT_TRUE(moved.err.ends_with("\nhint: roll it back in that working tree as the message says\n")) << moved.err;
  // A write of one file goes on, and tells of the journal once.
  Outcome logged = Dornic(second, {"log", "t-0003", "noted"});
  EXPECT_EQ(logged.code, 0) << logged.err;
  const std::string told = "is left to that tree";
  const std::size_t at = logged.out.find(told);
  EXPECT_NE(at, std::string::npos) << logged.out;
  EXPECT_EQ(logged.out.find(told, at + 1), std::string::npos) << logged.out;
  EXPECT_EQ(testutil::ReadFile(Journal(first)), journal);
  EXPECT_EQ(diff(killed, picture(first + "/.dornic")), "");

  Outcome back = Dornic(first, {"list"});
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_TRUE(back.out.starts_with("warning: rolled back an interrupted mv of p-parent: ")) << back.out;
  EXPECT_EQ(diff(before, picture(first + "/.dornic")), "");
}

// Trees that share one git directory, and a repository copied or moved
// after a mv was killed in it. A tree of the same git directory that still
// exists, by its .git or, given by GIT_WORK_TREE or core.worktree, with no
// .git at all but a store, keeps its journal: the other tree leaves it
// alone, and the tree's own next command rolls it back. A copy (whose
// journal names a tree with the .git of another git directory) and a
// moved repository (whose journal names a tree gone) roll it back in
// place.
TEST_F(Crash, AJournalIsRolledBackOnlyByItsOwnWorkingTree) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  // The tree the mv is killed in and the tree that runs next, with the
  // environment each runs in.
  struct Trees {
    std::string killed, other;
    std::vector<std::string> killedEnv = {}, otherEnv = {};
    // The git directory of the killed tree, when it has no .git.
    std::string gitDir = {};
  };
  // A tree beside main with a copy of its store and no .git.
  auto bareTree = [&](const std::string& main, const std::string& name) {
    const std::string tree = dir.Path() + "/" + name;
    fs::remove_all(tree);
    fs::create_directories(tree);
    auto copied = platform::Run({{"cp", "-a", main + "/.dornic", tree + "/.dornic"}, "", {}, {}});
    EXPECT_TRUE(copied && copied->exitCode == 0);
    return tree;
  };
  struct Case {
    std::string name;
    std::function<Trees()> make;
    // What happens to the killed tree before the other one runs.
    std::function<void(const Trees&)> afterKill = {};
    bool isLeft = true;
  };
  const Case cases[] = {
      {"a GIT_WORK_TREE tree killed, the main tree runs",
       [&] {
         const std::string main = Fresh("main"), x = bareTree(main, "x");
         return Trees{x, main, {"GIT_DIR=" + main + "/.git", "GIT_WORK_TREE=" + x}, {}, main + "/.git"};
       }},
      {"the main tree killed, a GIT_WORK_TREE tree runs",
       [&] {
         const std::string main = Fresh("main"), x = bareTree(main, "x");
         return Trees{main, x, {}, {"GIT_DIR=" + main + "/.git", "GIT_WORK_TREE=" + x}};
       }},
      {"a core.worktree tree killed, a GIT_WORK_TREE tree runs",
       [&] {
         const std::string main = Fresh("main"), x = bareTree(main, "x");
         testutil::Git(main, {"config", "core.worktree", x});
         return Trees{x, main, {"GIT_DIR=" + main + "/.git"}, {"GIT_WORK_TREE=" + main}, main + "/.git"};
       }},
      {"a copied repository",
       [&] { return Trees{Fresh("original"), dir.Path() + "/copy"}; },
       [&](const Trees& t) {
         fs::remove_all(t.other);
         auto run = platform::Run({{"cp", "-a", t.killed, t.other}, "", {}, {}});
         ASSERT_TRUE(run && run->exitCode == 0);
       },
       false},
      {"a moved repository",
       [&] { return Trees{Fresh("original"), dir.Path() + "/moved"}; },
       [&](const Trees& t) {
         fs::remove_all(t.other);
         fs::rename(t.killed, t.other);
       },
       false},
  };
  auto run = [&](const std::string& tree, std::vector<std::string> args, const std::vector<std::string>& env) {
    return testutil::RunDornic({std::move(args), tree, "", home.Path(), env});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Trees t = c.make();
    const auto before = picture(t.killed + "/.dornic");
    std::vector<std::string> killing = t.killedEnv;
    killing.insert(killing.end(), {"DORNIC_CRASH_AT=12", "DORNIC_CRASH_MODE=exit"});
    ASSERT_EQ(Helper(t.killed, s.args, killing).code, killedStatus);
    const std::string journal = (t.gitDir.empty() ? t.killed + "/.git" : t.gitDir) + "/dornic/journal";
    ASSERT_TRUE(fs::exists(journal));
    const std::string journaled = testutil::ReadFile(journal);
    const auto killed = picture(t.killed + "/.dornic");
    if (c.afterKill) c.afterKill(t);
    const auto otherBefore = picture(t.other + "/.dornic");

    Outcome listed = run(t.other, {"list"}, t.otherEnv);
    EXPECT_EQ(listed.code, 0) << listed.err;
    if (!c.isLeft) {
      EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted mv of p-parent: ")) << listed.out;
      EXPECT_EQ(diff(before, picture(t.other + "/.dornic")), "");
      EXPECT_FALSE(fs::exists(Journal(t.other)));
      testutil::ExpectOutcome(run(t.other, {"check"}, t.otherEnv), {"", "", 0}, "check in " + t.other);
      // The original of a copy keeps its own journal, and rolls it back.
      if (fs::exists(t.killed)) {
        EXPECT_EQ(testutil::ReadFile(journal), journaled);
        EXPECT_EQ(diff(killed, picture(t.killed + "/.dornic")), "");
        EXPECT_EQ(run(t.killed, {"list"}, t.killedEnv).code, 0);
        EXPECT_EQ(diff(before, picture(t.killed + "/.dornic")), "");
      }
      continue;
    }
    // The journal as the other tree names it: by its path in that tree, if
    // it lies in it.
    const std::string named = journal.starts_with(t.other + "/") ? journal.substr(t.other.size() + 1) : journal;
    // A tree without .git is found by the environment the command names.
    const std::string rollBack =
        t.gitDir.empty() ? "a dornic command run there rolls it back"
                         : fmt::format("cd {} && GIT_DIR={} GIT_WORK_TREE=. dornic check rolls it back", t.killed,
                                       fs::path(t.gitDir).lexically_relative(t.killed).string());
    EXPECT_TRUE(listed.out.starts_with(
        fmt::format("warning: {}: an interrupted mv of p-parent in the working tree {} is left to that tree; {}; where "
                    "no such tree is in use, removing {} discards it\n",
                    named, t.killed, rollBack, named)))
        << listed.out;
    EXPECT_EQ(testutil::ReadFile(journal), journaled);
    EXPECT_EQ(diff(killed, picture(t.killed + "/.dornic")), "");
    EXPECT_EQ(diff(otherBefore, picture(t.other + "/.dornic")), "");

    Outcome back = run(t.killed, {"list"}, t.killedEnv);
    EXPECT_EQ(back.code, 0) << back.err;
    EXPECT_TRUE(back.out.starts_with("warning: rolled back an interrupted mv of p-parent: ")) << back.out;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(diff(before, picture(t.killed + "/.dornic")), "");
    testutil::ExpectOutcome(run(t.killed, {"check"}, t.killedEnv), {"", "", 0}, "check in " + t.killed);
    testutil::ExpectOutcome(run(t.other, {"check"}, t.otherEnv), {"", "", 0}, "check in " + t.other);
  }
}

// A command of several changes, one of whose journals could not be
// removed once the change stood: marked completed, the journal goes when
// the command's next change takes the lock, and that change goes on.
// Every change stands, the command succeeds, and the one warning is that
// of the journal left.
TEST_F(Crash, AJournalLeftCompletedGoesBeforeTheCommandsNextChange) {
  Prepare({"closes", {}, [](const std::string& r) {
             issue(r, "a-one");
             issue(r, "b-two");
             issue(r, "c-three");
           }});
  struct Case {
    std::vector<std::string> args;
    std::size_t failing;  // the change, from 1, whose journal removal fails
  };
  const Case cases[] = {
      {{"close", "a-one", "b-two", "--reason", "done"}, 1},
      {{"close", "a-one", "b-two", "c-three", "--reason", "done"}, 1},
      {{"close", "a-one", "b-two", "c-three", "--reason", "done"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} changes, the journal of change {} left", c.args.size() - 3, c.failing));
    const std::string base = Fresh("base");
    std::vector<long> removals;
    for (const Op& op : Trace(base, c.args))
      if (op.name == "unlink" && op.paths.back() == Journal(base)) removals.push_back(op.n);
    ASSERT_EQ(removals.size(), c.args.size() - 3);
    const auto after = withoutEmptyDirs(picture(base + "/.dornic"));

    const std::string repo = Fresh("k");
    Outcome closed = FailedAt(repo, c.args, removals[c.failing - 1]);
    std::string told =
        "warning: the change stands, but its journal was not removed: remove .git/dornic/journal: input/output "
        "error; the next dornic command removes it\n";
    for (std::size_t i = 1; i + 2 < c.args.size(); ++i) told += c.args[i] + "  closed\n";
    testutil::ExpectOutcome(closed, {told, "", 0});
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(diff(after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
    testutil::ExpectOutcome(Dornic(repo, {"check"}), {"", "", 0});
  }
}

// Something other than a regular file where a killed write of the journal
// leaves its temporary file is none of that write's doing: it refuses the
// journal, by its own path, with nothing touched, alone or beside a killed
// mv's journal. Once it is removed as the hint says, the next command rolls
// the mv back and the store checks clean.
TEST_F(Crash, SomethingButAFileAtTheJournalsTemporaryPathRefusesTheJournal) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  struct Case {
    std::string name;
    void (*make)(const std::string& path);
    bool isKilled;  // beside the journal of a killed mv
  };
  const Case cases[] = {
      {"a directory", [](const std::string& path) { fs::create_directories(path + "/x"); }, false},
      {"a directory beside a journal", [](const std::string& path) { fs::create_directories(path); }, true},
      {"a link", [](const std::string& path) { fs::create_symlink("journal", path); }, true},
      {"a named pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, true},
  };
  const std::string temp = ".git/dornic/.journal.tmp-9";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repo = Fresh("k");
    const auto before = picture(repo + "/.dornic");
    if (c.isKilled) {
      ASSERT_EQ(KilledAt(repo, s.args, 12).code, killedStatus);
    } else {
      fs::create_directories(repo + "/.git/dornic");
    }
    c.make(repo + "/" + temp);
    const auto held = picture(repo);

    testutil::ExpectOutcome(Dornic(repo, {"list"}),
                            {"",
                             "dornic: cannot roll back an interrupted change: remove " + temp +
                                 ": not a regular file\nhint: inspect " + temp + ", then remove it\n",
                             1});
    Outcome checked = Dornic(repo, {"check"});
    EXPECT_EQ(checked.code, 1);
    EXPECT_NE(checked.out.find(temp + ": cannot roll back an interrupted change: remove " + temp +
                               ": not a regular file; inspect " + temp + ", then remove it"),
              std::string::npos)
        << checked.out << checked.err;
    auto now = picture(repo);
    now.erase(".git/dornic/write.lock");
    auto want = held;
    want.erase(".git/dornic/write.lock");
    EXPECT_EQ(diff(want, now), "");

    fs::remove_all(repo + "/" + temp);
    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(listed.out.starts_with("warning: rolled back an interrupted mv of p-parent: "), c.isKilled) << listed.out;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(diff(before, picture(repo + "/.dornic")), "");
    testutil::ExpectOutcome(Dornic(repo, {"check"}), {"", "", 0});
  }
}

// A read of the journal that fails once, at its status, its open, its
// status once open or the read itself: the disk may pass, so the hint is
// dornic check, and that check rolls the killed mv back and finds the
// store clean. The journal stays until then.
TEST_F(Crash, AJournalReadThatFailsOnceHintsAtCheck) {
  const Scenario& s = kScenarios[0];
  Prepare(s);
  struct Case {
    std::string call, failure;
  };
  const Case cases[] = {
      {"lstat", "lstat"},
      {"open", "open"},
      {"fstat", "stat"},
      {"read", "read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string repo = Fresh("k");
    const auto before = picture(repo + "/.dornic");
    ASSERT_EQ(KilledAt(repo, s.args, 12).code, killedStatus);
    const std::string journal = testutil::ReadFile(Journal(repo));
    testutil::ExpectOutcome(Helper(repo, {"list"}, {"DORNIC_CRASH_READ_FAIL=" + c.call + " /.git/dornic/journal"}),
                            {"",
                             "dornic: cannot roll back an interrupted change: " + c.failure +
                                 " .git/dornic/journal: input/output error\nhint: dornic check\n",
                             1});
    EXPECT_EQ(testutil::ReadFile(Journal(repo)), journal);

    Outcome checked = Dornic(repo, {"check"});
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    EXPECT_TRUE(checked.out.starts_with("warning: rolled back an interrupted mv of p-parent: ")) << checked.out;
    EXPECT_FALSE(fs::exists(Journal(repo)));
    EXPECT_EQ(diff(before, picture(repo + "/.dornic")), "");
    testutil::ExpectOutcome(Dornic(repo, {"check"}), {"", "", 0});
  }
}

// An open Issue's file under a second name in the closed root, as a move
// killed between its link and its removal leaves it.
class LinkedCopy : public Crash {
 protected:
  void SetUp() override {
    repo = dir.Path() + "/linked";
    testutil::NewStoreRepo(repo);
    issue(repo, "a");
    issue(repo, "b", "deps: [a]\n");
    fs::create_directories(repo + "/.dornic/issues-closed");
    ASSERT_EQ(::link((repo + "/.dornic/issues/a.md").c_str(), (repo + "/.dornic/issues-closed/a.md").c_str()), 0);
  }
  static unsigned long Links(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
  }
  void ExpectOneFile() {
    EXPECT_TRUE(fs::exists(repo + "/.dornic/issues/a.md"));
    EXPECT_FALSE(fs::exists(repo + "/.dornic/issues-closed/a.md"));
    EXPECT_EQ(Links(repo + "/.dornic/issues/a.md"), 1u);
    Outcome shown = Dornic(repo, {"show", "a"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    Outcome checked = Dornic(repo, {"check"});
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  }
  std::string repo;
};

TEST_F(LinkedCopy, CheckRemovesTheNameOutsideTheHomeRoot) {
  Outcome healed = Dornic(repo, {"check"});
  EXPECT_NE(healed.out.find("moved: a -> .dornic/issues/a.md"), std::string::npos) << healed.out << healed.err;
  ExpectOneFile();
}

TEST_F(LinkedCopy, ALogRemovesTheSecondNameBeforeItWrites) {
  Outcome logged = Dornic(repo, {"log", "a", "found it"});
  EXPECT_EQ(logged.code, 0) << logged.err;
  EXPECT_NE(testutil::ReadFile(repo + "/.dornic/issues/a.md").find("found it"), std::string::npos);
  ExpectOneFile();
}

TEST_F(LinkedCopy, FmtRemovesTheSecondNameBeforeItRewrites) {
  // Rewritten in place, so both names keep holding the one file.
  const std::string canonical = testutil::ReadFile(repo + "/.dornic/issues/a.md");
  write(repo, ".dornic/issues/a.md", canonical.substr(0, 4) + "# by hand\n" + canonical.substr(4));
  ASSERT_EQ(Links(repo + "/.dornic/issues/a.md"), 2u);
  testutil::ExpectOutcome(Dornic(repo, {"fmt"}), {".dornic/issues/a.md\nformatted 1 files\n", "", 0});
  EXPECT_EQ(testutil::ReadFile(repo + "/.dornic/issues/a.md"), canonical);
  ExpectOneFile();
}

TEST_F(LinkedCopy, ABatchCannotRemoveTheSecondNameAndFails) {
  write(repo, "batch.yaml", "- op: log\n  id: a\n  text: found it\n");
  const std::string before = testutil::ReadFile(repo + "/.dornic/issues/a.md");
  testutil::ExpectOutcome(
      Dornic(repo, {"apply", "batch.yaml"}),
      {"",
       "dornic: batch.yaml:1: operation 1 (log): .dornic/issues/a.md: duplicate id \"a\": the same file as "
       ".dornic/issues-closed/a.md, under a second name, as a move stopped after its link leaves it; remove the name "
       "that is not at the issue's own path\nhint: dornic check\n",
       1});
  EXPECT_EQ(testutil::ReadFile(repo + "/.dornic/issues/a.md"), before);
  EXPECT_EQ(Links(repo + "/.dornic/issues/a.md"), 2u);
}

// A create below p-parent, a closed Issue (its new child goes into the open
// root's mirror, two directories deep), held at each of its file
// operations in turn while a mv sends p-parent's parent g-grand elsewhere.
// The mv keeps to the write lock: it runs to its end at once when the lock
// is free, else it waits for the create. Either way the store checks clean
// and a new Issue that was made lies below p-parent wherever it went.
TEST_F(Crash, ACreateBelowAParentMovedMeanwhileLeavesACleanStore) {
  Prepare({"create", {}, [](const std::string& r) {
             issue(r, "g-grand");
             issue(r, "o-other");
             write(r, ".dornic/issues-closed/g-grand/p-parent.md",
                   "---\ntitle: P\nstatus: done\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n"
                   "closed: 2026-10-12T09:30:00Z\nreason: r\n---\n");
           }});
  const std::vector<std::string> create = {"create", "--id", "n-new", "--title", "N", "--body", "b",
                                           "--parent", "p-parent"};
  const std::vector<std::string> mv = {"mv", "g-grand", "--parent", "o-other"};
  const long n = Count(Fresh("counted"), create);
  ASSERT_GT(n, 2);
  for (long k = 1; k <= n; ++k) {
    SCOPED_TRACE(fmt::format("held at operation {}", k));
    const std::string repo = Fresh("raced");
    HeldRun held(repo, create, k, Env({}), fmt::format("{}/held-{}", dir.Path(), k));
    auto free = nodestore::tryLockWrites(nodestore::writeLockPath(repo + "/.git"));
    ASSERT_TRUE(free) << free.error().Message();
    const bool isFree = free->has_value();
    free->reset();
    int mover = -1;
    if (isFree) {
      Outcome moved = Dornic(repo, mv);
      EXPECT_EQ(moved.code, 0) << moved.err;
    } else {
      mover = spawnQuiet(testutil::DornicBinary(), repo, mv, Env({}));
    }
    const int created = held.go();
    if (mover >= 0) {
      const int moved = waitFor(mover);
      EXPECT_TRUE(WIFEXITED(moved) && WEXITSTATUS(moved) == 0) << moved;
    }
    ASSERT_TRUE(WIFEXITED(created)) << created;
    Outcome checked = Dornic(repo, {"check"});
    EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    EXPECT_FALSE(fs::exists(repo + "/.dornic/issues/g-grand"));
    const bool isMade = fs::exists(repo + "/.dornic/issues/o-other/g-grand/p-parent/n-new.md");
    EXPECT_EQ(isMade, WEXITSTATUS(created) == 0) << "exit " << WEXITSTATUS(created);
  }
}

// beta-two with its child gamma-three, a dependent and a Note naming
// their files; the Note k-one with its child, which names beta-two's file
// too and is named by k-other.
void reading(const std::string& r) {
  issue(r, "alpha-one");
  issue(r, "alpha-one/beta-two");
  issue(r, "alpha-one/beta-two/gamma-three");
  issue(r, "delta-four", "deps: [beta-two]\n");
  note(r, "note-three",
       "refs: [.dornic/issues/alpha-one/beta-two.md, .dornic/issues/alpha-one/beta-two/gamma-three.md]\n");
  note(r, "k-one");
  note(r, "k-one/k-sub", "refs: [.dornic/issues/alpha-one/beta-two.md]\n");
  note(r, "k-other", "refs: [.dornic/knowledge/k-one/k-sub.md]\n");
}

const Scenario kReadScenarios[] = {
    {"mv", {"mv", "beta-two", "beta-renamed"}, reading},
    {"know mv", {"know", "mv", "k-one", "k-moved"}, reading},
    {"close", {"close", "gamma-three", "--reason", "done"}, reading},
    {"apply",
     {"apply", "batch.yaml"},
     [](const std::string& r) {
       reading(r);
       write(r, "batch.yaml",
             "- op: update\n  id: delta-four\n  add-label: [x]\n"
             "- op: close\n  id: gamma-three\n  reason: done\n");
     }},
};

// The read calls of one path (its status, open, read or listing) failing
// with one errno, each call in turn.
struct ReadFault {
  const Scenario& scenario;
  std::string path;  // below the repository
  int code;
  // Part of the message of a failure that names the path; where set, at
  // least one call fails so.
  std::string named;
  // Where set, a run may instead succeed with this warning; where named is
  // not set, one run does. Such a run made the whole change but for the
  // Refs of the Notes in stale (below .dornic), which it left as they
  // were, and check then reports those Notes alone.
  std::string warning = {};
  std::vector<std::string> stale = {};
};

void PrintTo(const ReadFault& f, std::ostream* os) {
  *os << f.scenario.name << " with " << f.path << " failing: " << platform::Errno(f.code).Message();
}

// The warning of a Ref pass that could not read dir during the move of id.
std::string walkRefused(std::string_view dir, std::string_view id) {
  return fmt::format("warning: {}: refs not checked for {}: the directory cannot be read\n", dir, id);
}

// The names the read seam numbers calls by, each name apart.
constexpr std::string_view kReadCalls[] = {"stat", "lstat", "fstat", "open", "readdir", "read"};

class FailingRead : public Crash, public ::testing::WithParamInterface<ReadFault> {
 protected:
  // Each read call of the path failing in turn: a command that reports
  // success has made its whole change, with every child and every Ref
  // along, and one that reports failure has made none once the next
  // command ran; the store checks as it did. The calls are numbered by
  // name, and each run counts its own: which calls a run makes, and in
  // which order its threads make them, may change with its timing, so no
  // number is taken from one run to another. Each run is judged by itself,
  // and the sweep of a name ends at the first run that made no call K.
  void EveryCallFailing(const ReadFault& f) {
    const Scenario& s = f.scenario;
    SCOPED_TRACE(fmt::format("{} with {} failing: {}", s.name, f.path, platform::Errno(f.code).Message()));
    const Baseline b = Base(s);
    ASSERT_EQ(b.cleanBefore.code, 0) << b.cleanBefore.out;
    const std::string counted = dir.Path() + "/read-count";

    long failed = 0;
    bool isNamed = false, isWarned = false;
    for (std::string_view call : kReadCalls) {
      for (long k = 1;; ++k) {
        SCOPED_TRACE(fmt::format("read call {} named {}", k, call));
        const std::string repo = Fresh("k");
        fs::remove(counted);
        Outcome got = Helper(repo, s.args,
                             {fmt::format("DORNIC_CRASH_READ_FAIL={} /{}", call, f.path),
                              fmt::format("DORNIC_CRASH_READ_AT={}", k), fmt::format("DORNIC_CRASH_READ_ERRNO={}", f.code),
                              "DORNIC_CRASH_READ_COUNT=" + counted});
        if (std::stol(testutil::ReadFile(counted)) < k) {
          // No call k of that name: the run went as without the seam.
          EXPECT_EQ(got.code, 0) << got.err;
          break;
        }
        ++failed;
        ASSERT_TRUE(got.code == 0 || got.code == 1) << got.err;
        Outcome listed = Dornic(repo, {"list"});
        EXPECT_EQ(listed.code, 0) << listed.err;
        EXPECT_FALSE(fs::exists(Journal(repo)));
        const auto now = picture(repo + "/.dornic");
        if (got.code == 1) {
          isNamed = isNamed || (!f.named.empty() && got.err.find(f.named) != std::string::npos);
          EXPECT_EQ(diff(b.before, now), "") << got.err;
          testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanBefore);
        } else if (!f.warning.empty() && (got.out + got.err).find(f.warning) != std::string::npos) {
          isWarned = true;
          ExpectStale(f, b, repo, now);
        } else {
          EXPECT_EQ(diff(b.after, withoutEmptyDirs(now)), "") << got.out << got.err;
          testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanAfter);
        }
      }
    }
    EXPECT_GT(failed, 0);
    if (!f.named.empty()) {
      EXPECT_TRUE(isNamed) << f.named;
    } else {
      EXPECT_TRUE(isWarned) << f.warning;
    }
  }

  // The store after a run that warned: the change's, but for the stale
  // Notes, and check reports each of them and nothing else.
  void ExpectStale(const ReadFault& f, const Baseline& b, const std::string& repo,
                   const std::map<std::string, std::string>& now) {
    std::map<std::string, std::string> want = b.after;
    for (const std::string& note : f.stale) want[note] = b.before.at(note);
    EXPECT_EQ(diff(want, withoutEmptyDirs(now)), "");
    if (f.stale.empty()) {
      testutil::ExpectOutcome(Dornic(repo, {"check"}), b.cleanAfter);
      return;
    }
    Outcome checked = Dornic(repo, {"check"});
    EXPECT_EQ(checked.code, 1) << checked.out << checked.err;
    std::set<std::string> reported;
    std::istringstream lines(checked.out);
    for (std::string line; std::getline(lines, line);) {
      const std::string path = line.substr(0, line.find(':'));
      EXPECT_TRUE(std::ranges::find(f.stale, path.substr(std::string_view(".dornic/").size())) != f.stale.end())
          << line;
      reported.insert(path);
    }
    EXPECT_EQ(reported.size(), f.stale.size()) << checked.out;
  }
};

// Each row fails alone, as a test of its own, so that the sweeps spread
// over the test shards.
TEST_P(FailingRead, EachCallFailingInTurn) { EveryCallFailing(GetParam()); }

// A children directory whose status fails is not taken for absent: the
// move fails, and leaves no child behind.
const ReadFault kChildrenDirStatusFaults[] = {
    {kReadScenarios[0], ".dornic/issues/alpha-one/beta-two", EIO,
     "stat .dornic/issues/alpha-one/beta-two: input/output error"},
    {kReadScenarios[1], ".dornic/knowledge/k-one", EIO, "stat .dornic/knowledge/k-one: input/output error"},
};
INSTANTIATE_TEST_SUITE_P(TheStatusOfAChildrenDirectory, FailingRead, ::testing::ValuesIn(kChildrenDirStatusFaults));

// A Note whose read fails, by permission too, fails the change; one whose
// read is refused is not checked, with a warning. Its status taken by the
// walk and refused by permission leaves that Note alone unchecked, with the
// warning that its directory cannot be read.
const std::string kNote = ".dornic/knowledge/note-three.md";
const std::vector<std::string> kNoteStale = {"knowledge/note-three.md"};
const ReadFault kNoteReadFaults[] = {
    {kReadScenarios[0], kNote, EIO, kNote + ": input/output error"},
    {kReadScenarios[0], kNote, EACCES, "open " + kNote + ": permission denied",
     walkRefused(".dornic/knowledge", "beta-two"), kNoteStale},
    {kReadScenarios[1], kNote, EIO, kNote + ": input/output error"},
    {kReadScenarios[2], kNote, EIO, kNote + ": input/output error"},
    {kReadScenarios[2], kNote, EACCES, "open " + kNote + ": permission denied",
     walkRefused(".dornic/knowledge", "gamma-three"), kNoteStale},
    {kReadScenarios[3], kNote, EIO, kNote + ": input/output error"},
    {kReadScenarios[3], kNote, EACCES, "open " + kNote + ": permission denied",
     walkRefused(".dornic/knowledge", "gamma-three"), kNoteStale},
    {kReadScenarios[0], kNote, ELOOP, "",
     "warning: " + kNote + ": refs not checked for beta-two: the file does not parse\n", kNoteStale},
};
INSTANTIATE_TEST_SUITE_P(TheReadOfANote, FailingRead, ::testing::ValuesIn(kNoteReadFaults));

// A knowledge walk that fails fails the change. One refused by permission
// leaves unchecked only the Notes below the directory it could not read,
// with one warning naming that directory: every other Note is rewritten.
const std::string kSubDir = ".dornic/knowledge/k-one";
const ReadFault kKnowledgeWalkFaults[] = {
    {kReadScenarios[0], ".dornic/knowledge", EIO, ".dornic/knowledge: input/output error"},
    {kReadScenarios[2], ".dornic/knowledge", EIO, ".dornic/knowledge: input/output error"},
    {kReadScenarios[3], ".dornic/knowledge", EIO, ".dornic/knowledge: input/output error"},
    {kReadScenarios[0], kSubDir, EIO, kSubDir + ": input/output error"},
    {kReadScenarios[0], ".dornic/knowledge", EACCES, "", walkRefused(".dornic/knowledge", "beta-two"),
     {"knowledge/k-one/k-sub.md", "knowledge/note-three.md"}},
    {kReadScenarios[2], ".dornic/knowledge", EACCES, "", walkRefused(".dornic/knowledge", "gamma-three"),
     {"knowledge/note-three.md"}},
    {kReadScenarios[0], kSubDir, EACCES, "", walkRefused(kSubDir, "beta-two"), {"knowledge/k-one/k-sub.md"}},
    {kReadScenarios[2], kSubDir, EACCES, "", walkRefused(kSubDir, "gamma-three"), {}},
    {kReadScenarios[3], kSubDir, EACCES, "", walkRefused(kSubDir, "gamma-three"), {}},
};
INSTANTIATE_TEST_SUITE_P(TheWalkOfTheKnowledgeDirectory, FailingRead, ::testing::ValuesIn(kKnowledgeWalkFaults));

// The picture without the temporary names that a disk which stopped
// removing files leaves beside a file it placed; the file then counts its
// names without them.
std::map<std::string, std::string> withoutTemps(std::map<std::string, std::string> p) {
  static const std::regex temp(R"(((?:.*/)?)\.(.+)\.tmp-\d+)");
  for (auto it = p.begin(); it != p.end();) {
    std::smatch m;
    if (!std::regex_match(it->first, m, temp)) {
      ++it;
      continue;
    }
    if (auto file = p.find(m[1].str() + m[2].str()); file != p.end()) {
      static const std::regex names(R"(^(file \d+ x)(\d+) )");
      std::smatch n;
      const std::string entry = file->second;
      if (std::regex_search(entry, n, names))
        file->second = n[1].str() + std::to_string(std::stoi(n[2].str()) - 1) + " " + n.suffix().str();
    }
    it = p.erase(it);
  }
  return p;
}

// The warnings of a run, one a line.
std::vector<std::string> warningsOf(const Outcome& o) {
  std::vector<std::string> out;
  std::istringstream in(o.out + o.err);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("warning: ")) out.push_back(line);
  return out;
}

// A write of one file, and the file it places, relative to the repository.
struct OneFileWrite {
  std::string name;
  std::vector<std::string> args;
  void (*build)(const std::string& repo);
  std::string path;
};

void twoIssues(const std::string& r) {
  issue(r, "a-one");
  issue(r, "b-two");
}

const OneFileWrite kOneFileWrites[] = {
    {"update", {"update", "a-one", "--title", "Renamed"}, twoIssues, ".dornic/issues/a-one.md"},
    {"log", {"log", "a-one", "noted"}, twoIssues, ".dornic/issues/a-one.md"},
    {"dep add", {"dep", "add", "a-one", "b-two"}, twoIssues, ".dornic/issues/a-one.md"},
    {"create", {"create", "--id", "n-new", "--title", "N", "--body", "b"}, twoIssues, ".dornic/issues/n-new.md"},
    {"create below a parent",
     {"create", "--id", "n-new", "--title", "N", "--body", "b", "--parent", "a-one"},
     twoIssues,
     ".dornic/issues/a-one/n-new.md"},
    {"know add", {"know", "add", "--id", "k-new", "--title", "K", "--body", "b"}, twoIssues,
     ".dornic/knowledge/k-new.md"},
};

// How the disk fails at operation k of a run.
struct DiskFault {
  std::string name;
  std::vector<std::string> (*env)(long k);
  bool isOnce;
};

const DiskFault kDiskFaults[] = {
    {"once", [](long k) -> std::vector<std::string> {
       return {fmt::format("DORNIC_CRASH_AT={}", k), "DORNIC_CRASH_MODE=fail"};
     }, true},
    {"every removal from it on", [](long k) -> std::vector<std::string> {
       return {fmt::format("DORNIC_CRASH_FAIL_FROM={}", k), "DORNIC_CRASH_ONLY=unlink"};
     }, false},
    {"every sync and removal from it on", [](long k) -> std::vector<std::string> {
       return {fmt::format("DORNIC_CRASH_FAIL_FROM={}", k), "DORNIC_CRASH_ONLY=sync-dir,unlink"};
     }, false},
};

class PlacedWrite : public Crash {
 protected:
  struct Pictures {
    std::map<std::string, std::string> before, after;
    Outcome checked;
    std::vector<Op> ops;
  };
  Pictures Base(const std::string& name, const std::vector<std::string>& args, void (*build)(const std::string&)) {
    Prepare({name, args, build});
    Pictures p;
    const std::string base = Fresh("base");
    p.before = picture(base + "/.dornic");
    p.ops = Trace(base, args);
    p.after = withoutEmptyDirs(picture(base + "/.dornic"));
    p.checked = Dornic(base, {"check"});
    EXPECT_EQ(p.checked.code, 0) << p.checked.out << p.checked.err;
    EXPECT_NE(diff(p.before, p.after), "");
    return p;
  }
};

// Each one-file write apart, so that the sweeps spread over the test shards.
class EveryOneFileWrite : public PlacedWrite, public ::testing::WithParamInterface<std::size_t> {};

// One-file writes with each of their file operations failing in turn, once
// or as a disk that stops removing (and syncing) from there on: a write
// that reports success has its file standing after the next command, one
// that reports failure has left the store as it was, and the store checks
// clean. A write whose file was placed when its directory's sync or the
// removal of its temporary name failed (and a create that could not take
// its file back) succeeds with one warning naming the file.
TEST_P(EveryOneFileWrite, AWriteThatPlacedItsFileStandsWithOneWarning) {
  const OneFileWrite& w = kOneFileWrites[GetParam()];
  const Pictures base = Base(w.name, w.args, w.build);
  int standing = 0;
  for (const DiskFault& fault : kDiskFaults) {
    SCOPED_TRACE(fault.name);
    for (const Op& op : base.ops) {
      SCOPED_TRACE(fmt::format("failing at operation {} ({})", op.n, op.name));
      const std::string repo = Fresh("k");
      Outcome run = Helper(repo, w.args, fault.env(op.n));
      ASSERT_TRUE(run.code == 0 || run.code == 1) << run.err;
      Outcome listed = Dornic(repo, {"list"});
      EXPECT_EQ(listed.code, 0) << listed.err;
      if (fault.isOnce) {
        EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
      }
      const auto now = withoutTemps(picture(repo + "/.dornic"));
      const std::vector<std::string> warnings = warningsOf(run);
      const bool isPlacedFault = (op.name == "sync-dir" || op.name == "unlink") && run.code == 0 &&
                                 !warnings.empty();
      if (run.code == 0) {
        EXPECT_EQ(diff(base.after, withoutEmptyDirs(now)), "") << run.out << run.err;
        EXPECT_LE(warnings.size(), 1u) << run.out;
        for (const std::string& warning : warnings)
          EXPECT_TRUE(warning.starts_with("warning: " + w.path + ": written, but ")) << warning;
        standing += isPlacedFault;
      } else {
        // A create that failed before its file was placed may keep the
        // directory it made for it, empty.
        EXPECT_TRUE(warnings.empty()) << run.out;
        EXPECT_EQ(diff(withoutEmptyDirs(base.before), withoutEmptyDirs(now)), "") << run.err;
      }
      ExpectCheckRemovingTemps(repo, base.checked);
    }
  }
  // The directory's sync failing once stands at least, and for a create
  // the disk that stopped removing files too.
  EXPECT_GE(standing, 1);
}

INSTANTIATE_TEST_SUITE_P(PlacedWrite, EveryOneFileWrite, ::testing::Range<std::size_t>(0, std::size(kOneFileWrites)),
                         [](const auto& info) { return nameOf(kOneFileWrites[info.param]); });

// The sync after the rename of a replacement stands; the write's output
// names the file in its one warning in text, JSON and KV alike.
TEST_F(PlacedWrite, AnUnsyncedEditWarnsInEveryFormat) {
  const OneFileWrite& w = kOneFileWrites[0];
  const Pictures base = Base(w.name, w.args, w.build);
  long sync = 0;
  for (const Op& op : base.ops)
    if (op.name == "sync-dir" && op.paths.back().ends_with("/.dornic/issues")) sync = op.n;
  ASSERT_GT(sync, 0);
  const std::string warning =
      ".dornic/issues/a-one.md: written, but syncing the directory failed: input/output error";
  struct Case {
    std::string format, want;
  };
  const Case cases[] = {
      {"", "warning: " + warning + "\n"},
      {"--json", "\"warnings\":[\"" + warning + "\"]"},
      {"--kv", "WARNING=" + warning + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> args = w.args;
    if (!c.format.empty()) args.push_back(c.format);
    const std::string repo = Fresh("k");
    Outcome run = FailedAt(repo, args, sync);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.want), std::string::npos) << run.out;
    EXPECT_EQ(diff(base.after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
  }
}

// A create whose temporary name could not be removed, or whose directory
// could not be synced, takes its file back and fails; only when the disk
// refuses every removal from the temporary name on does the file stand, and
// the create succeeds with the failure as its one warning. A rerun of the
// failed create makes the node.
TEST_F(PlacedWrite, ACreateTakesItsPlacedFileBackUnlessItCannot) {
  for (const OneFileWrite& w : {kOneFileWrites[3], kOneFileWrites[4], kOneFileWrites[5]}) {
    SCOPED_TRACE(w.name);
    const Pictures base = Base(w.name, w.args, w.build);
    long removal = 0, sync = 0;
    for (const Op& op : base.ops) {
      if (op.name == "unlink" && op.paths.back().find(".tmp-") != std::string::npos && removal == 0) removal = op.n;
      if (op.name == "sync-dir" && removal > 0 && sync == 0) sync = op.n;
    }
    ASSERT_GT(removal, 0);
    ASSERT_GT(sync, removal);
    struct Case {
      std::string name;
      std::vector<std::string> env;
      std::string failure;  // empty: the create stands
    };
    const Case cases[] = {
        {"temp name kept once",
         {fmt::format("DORNIC_CRASH_AT={}", removal), "DORNIC_CRASH_MODE=fail"},
         ": not created: removing the temp file: remove "},
        {"directory not synced",
         {fmt::format("DORNIC_CRASH_AT={}", sync), "DORNIC_CRASH_MODE=fail"},
         ": not created: syncing the directory failed: input/output error"},
        {"no removal from the temp name on",
         {fmt::format("DORNIC_CRASH_FAIL_FROM={}", removal), "DORNIC_CRASH_ONLY=unlink"},
         ""},
        {"no removal from the sync on",
         {fmt::format("DORNIC_CRASH_FAIL_FROM={}", sync), "DORNIC_CRASH_ONLY=sync-dir,unlink"},
         ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string repo = Fresh("k");
      Outcome run = Helper(repo, w.args, c.env);
      if (c.failure.empty()) {
        EXPECT_EQ(run.code, 0) << run.err;
        ASSERT_EQ(warningsOf(run).size(), 1u) << run.out;
        EXPECT_TRUE(warningsOf(run)[0].starts_with("warning: " + w.path + ": written, but ")) << run.out;
        EXPECT_EQ(diff(base.after, withoutEmptyDirs(withoutTemps(picture(repo + "/.dornic")))), "");
        Outcome again = Dornic(repo, w.args);
        EXPECT_EQ(again.code, 1);
        EXPECT_NE(again.err.find("is already taken by"), std::string::npos) << again.err;
      } else {
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.starts_with("dornic: " + w.path + c.failure)) << run.err;
        EXPECT_EQ(Leftovers(repo), std::vector<std::string>{});
        EXPECT_EQ(diff(base.before, picture(repo + "/.dornic")), "");
        Outcome again = Dornic(repo, w.args);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(diff(base.after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
      }
      ExpectCheckRemovingTemps(repo, base.checked);
    }
  }
}

// A format-6 store with a closed Issue that a Note names, for upgrade.
void closedAtFormat6(const std::string& r) {
  write(r, ".dornic/config.yaml", "format: 6\n");
  issue(r, "a-open");
  write(r, ".dornic/issues/c-closed.md",
        "---\ntitle: C\nstatus: done\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n"
        "closed: 2026-10-12T09:30:00Z\nreason: r\n---\n");
  note(r, "n-plan", "refs: [.dornic/issues/c-closed.md]\n");
}

// The config write of upgrade failing at each of its operations: a raise
// whose only failure is the directory's sync stands, moves the closed Issue
// and warns once; any other fails with the store as it was. A failure after
// the raise says the format was raised, and check, as its hint says, moves
// the closed Issue.
TEST_F(PlacedWrite, AnUpgradeWhoseRaiseWasPlacedGoesOnToMoveTheClosedIssues) {
  const std::vector<std::string> upgrade = {"upgrade"};
  const Pictures base = Base("upgrade", upgrade, closedAtFormat6);
  ASSERT_EQ(base.after.count("issues-closed/c-closed.md"), 1u);
  // The operations of the config write: its temporary file, the rename over
  // config.yaml and the sync of .dornic.
  long lastConfigOp = 0;
  int configOps = 0;
  for (const Op& op : base.ops)
    if (op.paths.back().find("config.yaml") != std::string::npos || op.paths.back().ends_with("/.dornic")) {
      lastConfigOp = op.n;
      ++configOps;
    }
  ASSERT_EQ(configOps, 3);
  int standing = 0, raisedOnly = 0;
  for (const Op& op : base.ops) {
    SCOPED_TRACE(fmt::format("failing at operation {} ({})", op.n, op.name));
    const std::string repo = Fresh("k");
    Outcome run = FailedAt(repo, upgrade, op.n);
    ASSERT_TRUE(run.code == 0 || run.code == 1) << run.err;
    const std::vector<std::string> warnings = warningsOf(run);
    if (run.code == 0) {
      EXPECT_EQ(diff(base.after, withoutEmptyDirs(picture(repo + "/.dornic"))), "") << run.out;
      if (op.n <= lastConfigOp && op.name == "sync-dir") {
        EXPECT_EQ(warnings, std::vector<std::string>{"warning: .dornic/config.yaml: written, but syncing the "
                                                     "directory failed: input/output error"});
        ++standing;
      }
    } else if (op.n <= lastConfigOp) {
      EXPECT_EQ(diff(base.before, picture(repo + "/.dornic")), "") << run.err;
    } else {
      EXPECT_TRUE(run.err.starts_with("dornic: store format raised to 8, but moving the closed issues stopped: "))
          << run.err;
      EXPECT_NE(run.err.find("\nhint: dornic check finishes the moves\n"), std::string::npos) << run.err;
      Outcome checked = Dornic(repo, {"check"});
      EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
      EXPECT_EQ(diff(base.after, withoutEmptyDirs(picture(repo + "/.dornic"))), "");
      ++raisedOnly;
    }
    Outcome listed = Dornic(repo, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_EQ(Dornic(repo, {"check"}).code, 0);
  }
  EXPECT_EQ(standing, 1);
  EXPECT_GE(raisedOnly, 1);
}

// Names beside a.md, and whether a write of a.md removes them as what a
// killed write of it left: exactly ".a.md.tmp-<digits>".
struct Leftover {
  std::string name;
  bool isRemoved;
};
const Leftover leftoversOfA[] = {{".a.md.tmp-123", true},  {".a.md.tmp-9", true},  {".a.md.tmp-", false},
                                 {".a.md.tmp-12x", false}, {".b.md.tmp-4", false}, {"a.md.tmp-5", false},
                                 {".a.md.tmp-7.md", false}};

TEST(StaleTemp, AReplacementRemovesOnlyTheLeftoversOfItsOwnFile) {
  testutil::TempDir dir, home;
  const std::string repo = dir.Path() + "/repo";
  testutil::NewStoreRepo(repo);
  issue(repo, "a");
  issue(repo, "b");
  for (const Leftover& c : leftoversOfA) write(repo, ".dornic/issues/" + c.name, "left\n");
  Outcome logged = testutil::RunDornic({{"log", "a", "noted"}, repo, "", home.Path()});
  EXPECT_EQ(logged.code, 0) << logged.err;
  for (const Leftover& c : leftoversOfA)
    EXPECT_EQ(!fs::exists(repo + "/.dornic/issues/" + c.name), c.isRemoved) << c.name;
}

TEST(StaleTemp, ACreateRemovesOnlyTheLeftoversOfItsNewFile) {
  struct Case {
    std::string name, dir;  // where a.md goes
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"issue", ".dornic/issues", {"create", "--id", "a", "--title", "A", "--body", "b"}},
      {"child issue", ".dornic/issues/b", {"create", "--id", "a", "--title", "A", "--body", "b", "--parent", "b"}},
      {"note", ".dornic/knowledge", {"know", "add", "--id", "a", "--title", "A", "--body", "b"}},
  };
  for (const Case& c : cases) {
    testutil::TempDir dir, home;
    const std::string repo = dir.Path() + "/repo";
    testutil::NewStoreRepo(repo);
    issue(repo, "b");
    for (const Leftover& l : leftoversOfA) write(repo, c.dir + "/" + l.name, "left\n");
    Outcome created = testutil::RunDornic({c.args, repo, "", home.Path()});
    EXPECT_EQ(created.code, 0) << c.name << ": " << created.err;
    EXPECT_TRUE(fs::exists(repo + "/" + c.dir + "/a.md")) << c.name;
    for (const Leftover& l : leftoversOfA)
      EXPECT_EQ(!fs::exists(repo + "/" + c.dir + "/" + l.name), l.isRemoved) << c.name << ": " << l.name;
  }
}

}  // namespace
}  // namespace dornic::cli
