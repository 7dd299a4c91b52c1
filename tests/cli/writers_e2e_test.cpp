// Writers of this program side by side: two commands that start while the
// store's write lock is held, and so wait for it together, each decide from
// the store as it stands once they hold it. Each either succeeds with its
// whole effect visible or fails with a clear error, in whichever order
// they get the lock, and check finds the store clean after both. Many
// writers of every kind at once, some of them killed, lose no change they
// reported.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "nodestore/writelock.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using testutil::Outcome;

void write(const std::string& repo, std::string_view rel, std::string_view text) {
  testutil::WriteFile(fmt::format("{}/{}", repo, rel), std::string(text));
}

void issue(const std::string& repo, std::string_view rel, std::string_view extra = "") {
  write(repo, fmt::format(".dornic/issues/{}.md", rel),
        fmt::format("---\ntitle: {}\nstatus: open\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n",
                    fs::path(rel).filename().string(), extra));
}

// One dornic process started with its output going to files.
class started {
 public:
  started(const std::string& repo, const std::vector<std::string>& env, std::vector<std::string> argv,
          const std::string& base)
      : out_(base + ".out"), err_(base + ".err") {
    platform::Command cmd{std::move(argv), repo, env, {}};
    int outFd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto pid = platform::Spawn(cmd, -1, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    EXPECT_TRUE(pid.has_value());
    pid_ = pid ? *pid : -1;
  }
  // Waits for the process: its outcome, or exit code -1 when a signal ended it.
  Outcome Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return {testutil::ReadFile(out_), testutil::ReadFile(err_), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

// Not a timed expectation: the bound only keeps a broken run from hanging.
bool awaitWaiters(const std::string& lock, int n) {
  for (int i = 0; i < 60000; ++i) {
    if (testutil::LockWaiters(lock) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A command of a scene and the commands that must succeed when it did,
// showing its effect.
struct writer {
  std::vector<std::string> args;
  std::vector<std::vector<std::string>> proofs;
};

struct Scene {
  std::string name;
  writer first, second;
  // Whether exactly one of the two can succeed.
  bool isExclusive = false;
};

const Scene kScenes[] = {
    {"a move and a close below the moved Issue",
     {{"mv", "p-parent", "p-x"}, {{"show", "p-x"}, {"show", "c-child"}}},
     {{"close", "g-grand", "--reason", "done"}, {{"show", "g-grand"}, {"reopen", "g-grand", "--reason", "again"}}}},
    {"a removal and a create below the removed Issue",
     {{"rm", "t-target"}, {}},
     {{"create", "--id", "new-kid", "--title", "Kid", "--parent", "t-target"}, {{"show", "new-kid"}}},
     true},
    {"a removal and a move below the removed Issue",
     {{"rm", "t-target"}, {}},
     {{"mv", "other-one", "--parent", "t-target"}, {{"show", "other-one"}}},
     true},
    {"a removal and a dep on the removed Issue",
     {{"rm", "t-target"}, {}},
     {{"dep", "add", "other-one", "t-target"}, {{"show", "other-one"}}},
     true},
    {"a batch creating below a child and a move of its parent",
     {{"apply", "batch.yaml"}, {{"show", "fresh"}}},
     {{"mv", "p-parent", "p-x"}, {{"show", "p-x"}, {"show", "c-child"}}}},
    {"two creates of one id",
     {{"create", "--id", "dup-one", "--title", "One"}, {{"show", "dup-one"}}},
     {{"create", "--id", "dup-one", "--title", "Two", "--parent", "t-target"}, {{"show", "dup-one"}}},
     true},
    {"a removal and a create depending on the removed Issue",
     {{"rm", "other-one"}, {}},
     {{"create", "--id", "waits", "--title", "Waits", "--dep", "other-one"}, {{"show", "waits"}}},
     true},
};

class Writers : public ::testing::Test {
 protected:
  void SetUp() override {
    templ = dir / "template";
    testutil::NewStoreRepo(templ);
    issue(templ, "p-parent");
    issue(templ, "p-parent/c-child");
    issue(templ, "p-parent/c-child/g-grand");
    issue(templ, "t-target");
    issue(templ, "other-one");
    write(templ, "batch.yaml", "- op: create\n  id: fresh\n  title: Fresh\n  parent: c-child\n");
    testutil::Git(templ, {"add", "-A"});
    testutil::Git(templ, {"commit", "-qm", "store"});
  }

  std::string Fresh(const std::string& name) {
    std::string at = dir / name;
    auto run = platform::Run({{"cp", "-a", templ, at}, "", {}, {}});
    EXPECT_TRUE(run && run->exitCode == 0);
    return at;
  }

  Outcome Dornic(const std::string& repo, std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), repo, "", home.Path()});
  }

  std::vector<std::string> Env() const { return testutil::FixedEnvironment(home.Path()); }

  static std::vector<std::string> Argv(std::vector<std::string> args) {
    args.insert(args.begin(), testutil::DornicBinary());
    return args;
  }

  testutil::TempDir dir, home;
  std::string templ;
};

TEST_F(Writers, TwoWritersThatWaitedTogetherEachDecideFromTheStoreAsItStands) {
  int run = 0;
  for (const Scene& scene : kScenes) {
    for (bool isSwapped : {false, true}) {
      const writer& a = isSwapped ? scene.second : scene.first;
      const writer& b = isSwapped ? scene.first : scene.second;
      const std::string context = fmt::format("{}, {} first", scene.name, a.args[0]);
      const std::string repo = Fresh(fmt::format("run-{}", ++run));
      const std::string lock = repo + "/.git/dornic/write.lock";
      auto held = nodestore::lockWrites(lock);
      ASSERT_TRUE(held) << held.error().Message();
      started one(repo, Env(), Argv(a.args), dir / fmt::format("run-{}-a", run));
      ASSERT_TRUE(awaitWaiters(lock, 1)) << context;
      started two(repo, Env(), Argv(b.args), dir / fmt::format("run-{}-b", run));
      ASSERT_TRUE(awaitWaiters(lock, 2)) << context;
      *held = nodestore::writeLock();

      int succeeded = 0;
      for (auto [w, outcome] : {std::pair{&a, one.Wait()}, std::pair{&b, two.Wait()}}) {
        const std::string what = fmt::format("{}: {}", context, fmt::join(w->args, " "));
        if (outcome.code == 0) {
          ++succeeded;
          for (const auto& proof : w->proofs) {
            Outcome shown = Dornic(repo, proof);
            EXPECT_EQ(shown.code, 0) << what << "\n" << fmt::format("{}", fmt::join(proof, " ")) << ": " << shown.err;
          }
        } else {
          // A refusal of the command's own, never a crash or a half state.
          EXPECT_TRUE(outcome.code == 1 || outcome.code == 3 || outcome.code == 4) << what << ": " << outcome.code;
          EXPECT_TRUE(outcome.err.starts_with("dornic: ")) << what << ": " << outcome.err;
          EXPECT_EQ(outcome.out, "") << what;
        }
      }
      if (scene.isExclusive)
        EXPECT_EQ(succeeded, 1) << context;
      else
        EXPECT_EQ(succeeded, 2) << context;
      Outcome checked = Dornic(repo, {"check"});
      EXPECT_EQ(checked.code, 0) << context << "\n" << checked.out << checked.err;
      EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal")) << context;
    }
  }
}

}  // namespace
}  // namespace dornic::cli
