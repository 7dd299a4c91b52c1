// Trees that share one git directory, and trees moved after a mv was killed
// in them: the journal of the killed change is rolled back by its own tree,
// wherever that tree stands now, and by no other. A tree that leaves it says
// what rolls it back, and doing so does; a status that fails while recovery
// tells whose the journal is keeps it for a later run.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/nodefiles.h"
#include "cli/processes.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using testutil::Outcome;

const std::vector<std::string> killedMv = {"mv", "b-two", "b-three"};

// Every entry below dir by relative path: a directory, a link with its
// target, or a file with its mode and bytes.
std::map<std::string, std::string> picture(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string path = e.path().string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string& at = out[path.substr(dir.size() + 1)];
    if (S_ISDIR(st.st_mode))
      at = "dir";
    else if (S_ISLNK(st.st_mode))
      at = "link " + fs::read_symlink(path).string();
    else
      at = fmt::format("file {:o} {}", st.st_mode & 07777, testutil::ReadFile(path));
  }
  return out;
}

// One working tree: its root, the environment its commands run with, and
// the directory its store really is.
struct Tree {
  std::string root;
  std::vector<std::string> env = {};
  std::string store = {};
  std::string Store() const { return store.empty() ? root + "/.dornic" : store; }
};

// The trees of one case once the mv was killed in the tree killed and what
// follows the kill happened: own is where the killed tree stands now, other
// the tree whose command runs first (own itself where the tree moved).
struct Trees {
  Tree killed, other;
  std::string journal;
  Tree own = {};
};

class JournalTree : public ::testing::Test {
 protected:
  void SetUp() override {
    templ = dir / "template";
    testutil::NewStoreRepo(templ);
    nodefiles::issue(templ, "a-one");
    nodefiles::issue(templ, "a-one/b-two");
    nodefiles::issue(templ, "a-one/b-two/c-one");
    testutil::Git(templ, {"add", "-A"});
    testutil::Git(templ, {"commit", "-qm", "store"});
  }

  void Copy(const std::string& from, const std::string& to) {
    auto run = platform::Run({{"cp", "-a", from, to}, "", {}, {}});
    ASSERT_TRUE(run && run->exitCode == 0) << from << " -> " << to;
  }

  // A fresh copy of the repository at name.
  std::string Main(const std::string& name) {
    const std::string at = dir / name;
    fs::remove_all(at);
    Copy(templ, at);
    return at;
  }

  // An empty directory at name, whatever stood there before.
  std::string Fresh(const std::string& name) {
    const std::string at = dir / name;
    fs::remove_all(at);
    fs::create_directories(at);
    return at;
  }

  // Moves the tree at from to name, whatever stood there before.
  std::string MoveTo(const std::string& from, const std::string& name) {
    const std::string at = dir / name;
    fs::remove_all(at);
    fs::rename(from, at);
    return at;
  }

  // A tree at name beside main with a copy of its store, no .git, given to
  // main's git directory by GIT_WORK_TREE.
  Tree WorkTree(const std::string& main, const std::string& name) {
    const std::string at = Fresh(name);
    Copy(main + "/.dornic", at + "/.dornic");
    return {at, {"GIT_DIR=" + main + "/.git", "GIT_WORK_TREE=" + at}};
  }

  // The fixed environment with the built dornic first on the PATH, for a
  // command line as a message gives it.
  std::vector<std::string> WithDornicOnPath() {
    std::vector<std::string> env = testutil::FixedEnvironment(home.Path());
    for (std::string& e : env)
      if (e.starts_with("PATH=")) e.insert(5, fs::path(testutil::DornicBinary()).parent_path().string() + ":");
    return env;
  }

  // A second tree beside main with a copy of its store, whose .git is a
  // link to main's git directory or a file that names it.
  std::string SecondTree(const std::string& main, bool isLink) {
    const std::string s = Fresh("s");
    Copy(main + "/.dornic", s + "/.dornic");
    if (isLink)
      fs::create_directory_symlink(main + "/.git", s + "/.git");
    else
      testutil::WriteFile(s + "/.git", "gitdir: " + main + "/.git\n");
    return s;
  }

  // WorkTree, with its .dornic a link to the directory data inside it.
  Tree LinkedStoreTree(const std::string& main, const std::string& name) {
    Tree w = WorkTree(main, name);
    fs::rename(w.root + "/.dornic", w.root + "/data");
    fs::create_directory_symlink("data", w.root + "/.dornic");
    w.store = w.root + "/data";
    return w;
  }

  Outcome Run(const Tree& t, std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), t.root, "", home.Path(), t.env});
  }

  Outcome Helper(const Tree& t, const std::vector<std::string>& args, std::vector<std::string> extra) {
    std::vector<std::string> env = t.env;
    env.insert(env.end(), extra.begin(), extra.end());
    return testutil::RunProgram(DORNIC_CRASH_HELPER, {args, t.root, "", home.Path(), std::move(env)});
  }

  // The number of the file operation of an unkilled mv in t that renames
  // the children directory of b-two: killed there, b-two's file has moved
  // and its child has not, the half move a rollback must undo.
  long RenameOfTheChildren(const Tree& t) {
    const std::string trace = dir / "trace";
    fs::remove(trace);
    EXPECT_EQ(Helper(t, killedMv, {"DORNIC_CRASH_TRACE=" + trace}).code, 0);
    const long n =
        FirstOpOf(ReadTrace(trace), "rename-noreplace", [](std::string_view p) { return p.ends_with("/b-two"); });
    if (n == 0) ADD_FAILURE() << "no rename of the children directory in\n" << testutil::ReadFile(trace);
    return n;
  }

  // Makes the trees twice, once to number the mv's operations and once to
  // kill it at the rename of the children directory; answers them with the
  // store of the killed tree as it was before.
  std::map<std::string, std::string> KillMv(const std::function<Trees()>& make, Trees& t) {
    const long k = RenameOfTheChildren(make().killed);
    t = make();
    const auto before = picture(t.killed.Store());
    EXPECT_EQ(Helper(t.killed, killedMv, {fmt::format("DORNIC_CRASH_AT={}", k), "DORNIC_CRASH_MODE=exit"}).code,
              killedStatus);
    EXPECT_TRUE(fs::exists(t.journal));
    EXPECT_NE(picture(t.killed.Store()), before);
    return before;
  }

  testutil::TempDir dir, home;
  std::string templ;
};

// What a left journal's warning names as the command that rolls it back,
// run from the root of the tree that printed it: "cd TREE && GIT_DIR=...
// dornic check" for a tree without .git; empty for a command run there.
std::string rollBackCommand(const std::string& warning) {
  const std::size_t from = warning.find("; cd "), to = warning.find(" rolls it back");
  if (from == std::string::npos || to == std::string::npos || to < from) return "";
  return warning.substr(from + 2, to - from - 2);
}

struct Case {
  std::string name;
  std::function<Trees()> make;
  // What happens after the kill, before a command runs; it tells where the
  // killed tree now stands (own), and which tree runs first.
  std::function<void(Trees&)> then = {};
};

// Each layout with a mv killed in one tree and commands in the other: the
// other tree's list leaves the journal and the killed tree's files as they
// are and says what rolls it back; following that rolls the change back in
// its own tree, which then checks clean, and no journal is left. A tree
// whose own journal names it at an old path rolls it back at once.
TEST_F(JournalTree, EachTreeRollsBackItsOwnJournalAndNoOther) {
  // The tree's docs directory with a copy of its store, given by
  // GIT_WORK_TREE, as a crafted journal may name it.
  auto docsTrees = [&] {
    const std::string m = Main("m");
    fs::create_directories(m + "/docs");
    Copy(m + "/.dornic", m + "/docs/.dornic");
    const Tree docs{m + "/docs", {"GIT_DIR=" + m + "/.git", "GIT_WORK_TREE=" + m + "/docs"}};
    return Trees{docs, {m}, m + "/.git/dornic/journal"};
  };
  const Case cases[] = {
      {"a second tree whose .git is a link to the git directory, killed; the first tree runs",
       [&] {
         const std::string m = Main("m");
         return Trees{{SecondTree(m, true)}, {m}, m + "/.git/dornic/journal"};
       }},
      {"the first tree killed; a second tree whose .git is a link to the git directory runs",
       [&] {
         const std::string m = Main("m");
         return Trees{{m}, {SecondTree(m, true)}, m + "/.git/dornic/journal"};
       }},
      {"a GIT_WORK_TREE tree whose .dornic is a link inside it, killed; the main tree runs",
       [&] {
         const std::string m = Main("m");
         return Trees{LinkedStoreTree(m, "w"), {m}, m + "/.git/dornic/journal"};
       }},
      {"a GIT_WORK_TREE tree whose .dornic is a link inside it, killed; another GIT_WORK_TREE tree runs",
       [&] {
         const std::string m = Main("m");
         return Trees{LinkedStoreTree(m, "w"), WorkTree(m, "x"), m + "/.git/dornic/journal"};
       }},
      {"a GIT_WORK_TREE tree moved after the kill; the main tree runs first",
       [&] {
         const std::string m = Main("m");
         return Trees{WorkTree(m, "w"), {m}, m + "/.git/dornic/journal"};
       },
       [&](Trees& t) {
         const std::string moved = MoveTo(t.killed.root, "w-moved");
         t.own = {moved, {t.killed.env[0], "GIT_WORK_TREE=" + moved}};
       }},
      {"a GIT_WORK_TREE tree moved after the kill, a link left at its old path; the main tree runs first",
       [&] {
         const std::string m = Main("m");
         return Trees{WorkTree(m, "w"), {m}, m + "/.git/dornic/journal"};
       },
       [&](Trees& t) {
         const std::string moved = MoveTo(t.killed.root, "w-moved");
         fs::create_directory_symlink(moved, t.killed.root);
         t.own = {moved, {t.killed.env[0], "GIT_WORK_TREE=" + moved}};
       }},
      {"the main tree moved after the kill, a link left at its old path",
       [&] {
         const std::string m = Main("m");
         return Trees{{m}, {m}, m + "/.git/dornic/journal"};
       },
       [&](Trees& t) {
         const std::string moved = MoveTo(t.killed.root, "m-moved");
         fs::create_directory_symlink(moved, t.killed.root);
         t.own = t.other = {moved};
         t.journal = moved + "/.git/dornic/journal";
       }},
      {"the main tree moved after the kill, a copy of its store left at its old path",
       [&] {
         const std::string m = Main("m");
         return Trees{{m}, {m}, m + "/.git/dornic/journal"};
       },
       [&](Trees& t) {
         const std::string moved = MoveTo(t.killed.root, "m-moved");
         fs::create_directories(t.killed.root);
         Copy(moved + "/.dornic", t.killed.root + "/.dornic");
         t.own = t.other = {moved};
         t.journal = moved + "/.git/dornic/journal";
       }},
      {"a journal of the tree's own docs, holding a store, killed there; the tree runs", docsTrees},
      {"a journal of the tree's own docs as an older dornic wrote it, naming neither its directory nor its .git",
       docsTrees,
       [&](Trees& t) {
         std::string text = testutil::ReadFile(t.journal);
         for (std::string_view field : {"root-dir ", "root-git "}) {
           const std::size_t at = text.find(fmt::format("\n{}", field)) + 1;
           ASSERT_NE(at, 0u) << text;
           const std::size_t value = text.find('\n', at) + 1;
           text.erase(at, value + std::stoul(text.substr(at + field.size())) + 1 - at);
         }
         testutil::WriteFile(t.journal, text);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trees t;
    const auto before = KillMv(c.make, t);
    if (HasFatalFailure()) return;
    t.own = t.killed;
    if (c.then) c.then(t);
    const std::string journaled = testutil::ReadFile(t.journal);
    const auto killed = picture(t.own.Store());
    const bool isOwn = t.other.root == t.own.root;
    const auto otherBefore = isOwn ? killed : picture(t.other.Store());

    Outcome listed = Run(t.other, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    bool isFollowed = false;
    if (!isOwn) {
      const std::size_t left = listed.out.find(" is left to that tree; ");
      if (left == std::string::npos) {
        ADD_FAILURE() << "not left:\n" << listed.out;
        continue;
      }
      const std::string warning = listed.out.substr(0, listed.out.find('\n'));
      EXPECT_NE(warning.find("; where no such tree is in use, removing "), std::string::npos) << warning;
      EXPECT_EQ(testutil::ReadFile(t.journal), journaled);
      EXPECT_EQ(picture(t.own.Store()), killed);
      EXPECT_EQ(picture(t.other.Store()), otherBefore);
      // Every change of several files waits for the journal's own tree, and
      // says so with the same remedy, its paths in the tree named relative
      // to it as in every failure.
      Outcome moved = Run(t.other, {"mv", "a-one", "a-first"});
      EXPECT_EQ(moved.code, 1) << moved.out;
      std::string remedy = warning.substr(left + 23);
      for (std::size_t at; (at = remedy.find(t.other.root + "/")) != std::string::npos;)
        remedy.erase(at, t.other.root.size() + 1);
      EXPECT_NE(moved.err.find(remedy), std::string::npos) << moved.err << "\nhas not the remedy of\n" << warning;

      // Followed as it says, the remedy rolls the change back; a tree moved
      // since is named where it stands now.
      const std::string command = rollBackCommand(warning);
      isFollowed = !command.empty() && fs::exists(t.killed.root);
      if (isFollowed) {
        platform::Command cmd{.argv = {"sh", "-c", command}, .dir = t.other.root, .env = WithDornicOnPath()};
        auto run = platform::Run(cmd);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->exitCode, 0) << command << "\n" << run->out << run->err;
        EXPECT_NE(run->out.find("warning: rolled back an interrupted mv of b-two: "), std::string::npos)
            << command << "\n" << run->out;
      } else {
        listed = Run(t.own, {"list"});
        EXPECT_EQ(listed.code, 0) << listed.err;
      }
    }
    if (!isFollowed) {
      EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted mv of b-two: ")) << listed.out;
    }
    EXPECT_FALSE(fs::exists(t.journal));
    EXPECT_EQ(picture(t.own.Store()), before);
    EXPECT_NE(Run(t.own, {"list"}).out.find("c-one"), std::string::npos);
    testutil::ExpectOutcome(Run(t.own, {"check"}), {"", "", 0}, "check in " + t.own.root);
    testutil::ExpectOutcome(Run(t.other, {"check"}), {"", "", 0}, "check in " + t.other.root);
  }
}

// Discarding the journal as a left journal's text says, where no such tree
// is in use, lets the tree that met it write again.
TEST_F(JournalTree, ALeftJournalDiscardedAsItsTextSaysLetsTheTreeWrite) {
  Trees t;
  KillMv(
      [&] {
        const std::string m = Main("m");
        return Trees{WorkTree(m, "w"), {m}, m + "/.git/dornic/journal"};
      },
      t);
  fs::remove_all(t.killed.root);
  Outcome listed = Run(t.other, {"list"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  const std::string said = "; where no such tree is in use, removing .git/dornic/journal discards it\n";
  EXPECT_NE(listed.out.find(said), std::string::npos) << listed.out;
  fs::remove(t.other.root + "/.git/dornic/journal");
  Outcome moved = Run(t.other, {"mv", "a-one", "a-first"});
  EXPECT_EQ(moved.code, 0) << moved.err;
  testutil::ExpectOutcome(Run(t.other, {"check"}), {"", "", 0});
}

// A status of the other tree that fails, for another reason than absence,
// while a command tells whose the journal is: the command stops with the
// hint dornic check and touches nothing; the next command decides, and
// the journal's own tree rolls it back.
TEST_F(JournalTree, AFailingStatusOfTheOtherTreeKeepsTheJournal) {
  struct Fault {
    std::string layout;
    std::string call;  // "CALL P": the read call that fails, P relative to the killed tree
    int code;
    std::string text;  // the failure's own words
  };
  const Fault faults[] = {
      {"link", "stat .git", EIO, "input/output error"},
      {"link", "stat .git", EACCES, "permission denied"},
      {"link", "stat .git", ESTALE, "stale file handle"},
      {"link", "stat ", ESTALE, "stale file handle"},
      {"file", "lstat .git", EIO, "input/output error"},
      {"file", "open .git", EACCES, "permission denied"},
      {"file", "read .git", EIO, "input/output error"},
      {"store", "stat .git", EACCES, "permission denied"},
      {"store", "stat .dornic", EIO, "input/output error"},
      {"store", "stat .dornic", ESTALE, "stale file handle"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(fmt::format("{} tree, {} failing with {}", f.layout, f.call, f.code));
    Trees t;
    const auto before = KillMv(
        [&] {
          const std::string m = Main("m");
          if (f.layout == "store") return Trees{WorkTree(m, "w"), {m}, m + "/.git/dornic/journal"};
          return Trees{{SecondTree(m, f.layout == "link")}, {m}, m + "/.git/dornic/journal"};
        },
        t);
    if (HasFatalFailure()) return;
    const std::string journaled = testutil::ReadFile(t.journal);
    const auto killed = picture(t.killed.Store());
    const auto otherBefore = picture(t.other.Store());
    const std::size_t sp = f.call.find(' ');
    const std::string path = f.call.substr(sp + 1);
    Outcome failed = Helper(t.other, {"list"},
                            {fmt::format("DORNIC_CRASH_READ_FAIL={} {}", f.call.substr(0, sp),
                                         path.empty() ? t.killed.root : t.killed.root + "/" + path),
                             fmt::format("DORNIC_CRASH_READ_ERRNO={}", f.code)});
    EXPECT_NE(failed.code, 0) << failed.out;
    EXPECT_NE(failed.err.find("cannot roll back an interrupted mv of b-two: find whose journal it is: "),
              std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find(f.text), std::string::npos) << failed.err;
    EXPECT_TRUE(failed.err.ends_with("\nhint: dornic check\n")) << failed.err;
    EXPECT_EQ(testutil::ReadFile(t.journal), journaled);
    EXPECT_EQ(picture(t.killed.Store()), killed);
    EXPECT_EQ(picture(t.other.Store()), otherBefore);

    Outcome listed = Run(t.other, {"list"});
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find(" is left to that tree; "), std::string::npos) << listed.out;
    EXPECT_EQ(testutil::ReadFile(t.journal), journaled);
    listed = Run(t.killed, {"list"});
    EXPECT_TRUE(listed.out.starts_with("warning: rolled back an interrupted mv of b-two: ")) << listed.out;
    EXPECT_FALSE(fs::exists(t.journal));
    EXPECT_EQ(picture(t.killed.Store()), before);
    testutil::ExpectOutcome(Run(t.killed, {"check"}), {"", "", 0}, "check in " + t.killed.root);
  }
}

}  // namespace
}  // namespace dornic::cli
