// Writers of this program side by side: two commands that start while the
// store's write lock is held, and so wait for it together, each decide from
// the store as it stands once they hold it. Each either succeeds with its
// whole effect visible or fails with a clear error, in whichever order
// they get the lock, and check finds the store clean after both. Many
// writers of every kind at once, some of them killed, lose no change they
// reported.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/nodefiles.h"
#include "cli/processes.h"
#include "config/format.h"
#include "nodestore/writelock.h"
#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using nodefiles::issue;
using nodefiles::write;
using testutil::Outcome;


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
      ASSERT_TRUE(testutil::AwaitLockWaiters(lock, 1)) << context;
      started two(repo, Env(), Argv(b.args), dir / fmt::format("run-{}-b", run));
      ASSERT_TRUE(testutil::AwaitLockWaiters(lock, 2)) << context;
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

// Whether the process waits in a read of a pipe, as the kernel shows it.
bool isReadingPipe(pid_t pid) {
  std::string wchan = testutil::ReadFile(fmt::format("/proc/{}/wchan", pid));
  return wchan.find("pipe_read") != std::string::npos;
}

// A writer reads its input before it takes the write lock: while it waits
// for its standard input, every other writer goes on.
TEST_F(Writers, AWriterReadsItsInputBeforeItTakesTheLock) {
  const std::string repo = Fresh("piped");
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  started create(repo, Env(), Argv({"create", "--id", "piped", "--title", "Piped", "--body-file", "-"}),
                 dir / "piped", pipeFds[0]);
  ::close(pipeFds[0]);
  // Not a timed expectation: the bound only keeps a broken run from hanging.
  for (int i = 0; i < 60000 && !isReadingPipe(create.Pid()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(isReadingPipe(create.Pid()));
  auto tried = nodestore::tryLockWrites(repo + "/.git/dornic/write.lock");
  ASSERT_TRUE(tried.has_value()) << tried.error().Message();
  EXPECT_TRUE(tried->has_value()) << "the lock is held while the input is read";
  *tried = std::nullopt;
  EXPECT_EQ(Dornic(repo, {"log", "other-one", "meanwhile"}).code, 0);

  const std::string body = "The body, from a pipe.\n";
  ASSERT_EQ(::write(pipeFds[1], body.data(), body.size()), ssize_t(body.size()));
  ::close(pipeFds[1]);
  Outcome made = create.Wait();
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_NE(Dornic(repo, {"show", "piped"}).out.find("The body, from a pipe."), std::string::npos);
}

// Waits for a process that must neither wait for the write lock at lock nor
// read its standard input: the test fails as soon as it does either, and
// the process is killed, so no time is measured.
Outcome endsWithoutWaiting(started& p, const std::string& lock) {
  // The bound only keeps a broken run from hanging.
  for (int i = 0; i < 60000 && !p.HasEnded(); ++i) {
    if (testutil::LockWaiters(lock) > 0 || isReadingPipe(p.Pid())) {
      ADD_FAILURE() << (isReadingPipe(p.Pid()) ? "it reads its input" : "it waits for the write lock");
      ::kill(p.Pid(), SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!p.HasEnded()) ::kill(p.Pid(), SIGKILL);
  return p.Wait();
}

// A writer checks its command line before it reads its input or waits for
// the write lock: with the lock held and standard input a pipe that never
// ends, each usage error comes at once, as does a run that writes nothing.
TEST_F(Writers, AUsageErrorNeitherReadsTheInputNorWaitsForTheLock) {
  const std::string repo = Fresh("usage");
  write(repo, ".dornic/knowledge/n-one.md", "---\ntitle: N\n---\n");
  const std::string lock = repo + "/.git/dornic/write.lock";
  auto usage = [](std::string_view message, std::string_view command) {
    return Outcome{"", fmt::format("dornic: {}\nhint: dornic {} --help\n", message, command), 2};
  };
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  const Case kCases[] = {
      {{"create", "--title", "t", "--body-file", "-"}, usage("required flag(s) \"id\" not set", "create")},
      {{"create", "--id", "x", "--title", "t", "--body", "b", "--body-file", "-"},
       usage("if any flags in the group [body body-file] are set none of the others can be; [body body-file] were all "
             "set",
             "create")},
      {{"close", "t-target"}, usage("close needs --reason <text>", "close")},
      {{"reopen", "t-target"}, usage("reopen needs --reason <text>", "reopen")},
      {{"finish", "t-target"}, usage("finish needs --reason <text>", "finish")},
      {{"update", "t-target"}, usage("update needs at least one flag that changes the issue", "update")},
      {{"update", "t-target", "--body-append-file", "-", "--body-replace-old", "a", "--body-replace-old", "b",
        "--body-replace-new", "c"},
       usage("2 --body-replace-old and 1 --body-replace-new given; give them in pairs", "update")},
      {{"know", "update", "n-one"}, usage("know update needs at least one flag that changes the Note", "know update")},
      {{"mv", "t-target"}, usage("mv needs a new id, --parent, or both", "mv")},
      {{"mv", "t-target", "--parent", ""}, usage("--parent needs an id or \".\"", "mv")},
      {{"know", "mv", "n-one"}, usage("know mv needs a new id, --parent, or both", "know mv")},
      {{"log", "t-target", " "}, {"", "dornic: the log text is empty\nhint: dornic log --help\n", 1}},
  };
  auto held = nodestore::lockWrites(lock);
  ASSERT_TRUE(held) << held.error().Message();
  int run = 0;
  for (const Case& c : kCases) {
    const std::string context = fmt::format("{}", fmt::join(c.args, " "));
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    started p(repo, Env(), Argv(c.args), dir / fmt::format("usage-{}", ++run), pipeFds[0]);
    ::close(pipeFds[0]);
    testutil::ExpectOutcome(endsWithoutWaiting(p, lock), c.want, context);
    ::close(pipeFds[1]);
  }

  // --show prints a Note of the base set and writes nothing: it takes no lock.
  started shown(repo, Env(), Argv({"know", "seed", "--show", "baseline"}), dir / "seed-show");
  Outcome got = endsWithoutWaiting(shown, lock);
  EXPECT_EQ(got.code, 0) << got.err;
  EXPECT_TRUE(got.out.starts_with("id: baseline\n")) << got.out;
  *held = nodestore::writeLock();
  EXPECT_EQ(Dornic(repo, {"check"}).code, 0);
}

// One refusal as the run prints it: the text on standard error, or the
// JSON envelope on standard output.
struct refusal {
  std::string code;
  int exitCode;
  std::string message;
  std::string hint;
  std::vector<std::string> valid = {};
  std::string path = {};
  int line = 0;

  Outcome Text() const {
    std::string at = path.empty() ? "" : line ? fmt::format("{}:{}: ", path, line) : path + ": ";
    std::string uses = valid.empty() ? "" : fmt::format("; use one of: {}", fmt::join(valid, ", "));
    return {"", fmt::format("dornic: {}{}{}\nhint: {}\n", at, message, uses, hint), exitCode};
  }
  Outcome JSON() const {
    nlohmann::ordered_json e{{"code", code}, {"message", message}};
    if (!valid.empty()) e["valid"] = valid;
    if (!path.empty()) e["path"] = path;
    if (line) e["line"] = line;
    e["hint"] = hint;
    nlohmann::ordered_json envelope{{"schema", 1}, {"kind", "error"}, {"error", e},
                                    {"elsewhere", nlohmann::ordered_json::array()},
                                    {"warnings", nlohmann::ordered_json::array()}};
    return {envelope.dump() + "\n", "", exitCode};
  }
};

// A writer judges every value that needs no node file before it reads its
// input or waits for the write lock: with the lock held and standard input
// a pipe that never ends, each value error comes at once, in text and in
// JSON, and nothing is written. A body or apply file that cannot be read,
// and an apply file that does not parse, come as soon.
TEST_F(Writers, AValueErrorNeitherReadsTheInputNorWaitsForTheLock) {
  const std::string repo = Fresh("values");
  write(repo, ".dornic/knowledge/n-one.md", "---\ntitle: N\n---\n");
  write(repo, "bad.yaml", "- op: create\n  id: [x\n");
  testutil::Git(repo, {"add", "-A"});
  testutil::Git(repo, {"commit", "-qm", "note"});
  const std::string lock = repo + "/.git/dornic/write.lock";
  const std::string badID = "invalid id \"Bad_Id\": upper-case letter \"B\"; ids are lower-case";
  const std::vector<std::string> priorities = {"0", "1", "2", "3", "4"};
  const std::vector<std::string> statuses = {"open (todo)", "active (doing)", "parked (waiting)", "done (done)",
                                             "dropped (dropped)"};
  auto invalid = [](std::string message, std::string_view command, std::vector<std::string> valid = {}) {
    return refusal{"invalid", 1, std::move(message), fmt::format("dornic {} --help", command), std::move(valid)};
  };
  const std::string noStatus = "--status \"nosuch\": not a status declared in config.yaml";
  const std::string badExt = "--ext \"Bad\": not an ext key: a key must match [a-z0-9][a-z0-9_-]*";
  const std::string escapes = "ref \"../x\" escapes the working tree";
  struct Case {
    std::vector<std::string> args;
    refusal want;
  };
  const std::vector<std::string> create = {"create", "--id", "x-one", "--title", "t", "--body-file", "-"};
  auto creating = [&](std::vector<std::string> more) {
    std::vector<std::string> args = create;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case kCases[] = {
      {{"create", "--id", "Bad_Id", "--title", "t", "--body-file", "-"}, invalid(badID, "create")},
      {creating({"--priority", "9"}), invalid("--priority 9: out of range", "create", priorities)},
      {creating({"--ext", "nokey"}), invalid("--ext \"nokey\": give key=value, or key= to unset the key", "create")},
      {creating({"--ext", "Bad=1"}), invalid(badExt, "create")},
      {creating({"--plan", "a/b"}),
       invalid("--plan \"a/b\": not a plan basename: name a file in one of the plans directories [docs/plans "
               "docs/plans/archived] by its name alone, with or without .md",
               "create")},
      {creating({"--status", "nosuch"}), invalid(noStatus, "create", statuses)},
      {creating({"--type", "nosuch"}),
       invalid("--type \"nosuch\": not a type declared in config.yaml", "create", {"bug", "feature", "task", "chore"})},
      {creating({"--status", "done"}),
       {"invalid", 1, "status \"done\" is in the done category; an issue is created open and closed after",
        "dornic create --id x-one --title <title>, then dornic close x-one --reason <text>"}},
      {creating({"--status", "active", "--standing"}),
       invalid("status \"active\" is in the doing category; only an issue that is neither closed nor in the doing "
               "category can be marked standing",
               "create")},
      // The values come first, the id after them.
      {{"create", "--id", "Bad_Id", "--title", "t", "--status", "nosuch"}, invalid(noStatus, "create", statuses)},
      {{"create", "--id", "x-one", "--title", "t", "--body-file", "missing.md"},
       {"not_found", 3, "no such file", "dornic create --body-file -", {}, "missing.md"}},
      {{"update", "t-target", "--priority", "9", "--body-append-file", "-"},
       invalid("--priority 9: out of range", "update", priorities)},
      {{"update", "t-target", "--ext", "Bad=1"}, invalid(badExt, "update")},
      {{"update", "t-target", "--status", "nosuch", "--body-append-file", "-"}, invalid(noStatus, "update", statuses)},
      {{"close", "t-target", "--reason", "r", "--status", "nosuch"}, invalid(noStatus, "close", statuses)},
      {{"close", "t-target", "--reason", "r", "--status", "open"},
       invalid("status \"open\" is in the todo category; close takes a status in the [done dropped] categories",
               "close")},
      {{"reopen", "t-target", "--reason", "r", "--status", "nosuch"}, invalid(noStatus, "reopen", statuses)},
      {{"dep", "add", "t-target", "t-target"}, invalid("t-target cannot depend on itself", "dep add")},
      {{"related", "add", "t-target", "t-target"}, invalid("t-target cannot be related to itself", "related add")},
      {{"mv", "t-target", "Bad_Id"}, invalid(badID, "mv")},
      {{"know", "mv", "n-one", "Bad_Id"}, invalid(badID, "know mv")},
      {{"know", "add", "--id", "Bad_Id", "--title", "t", "--body-file", "-"}, invalid(badID, "know add")},
      {{"know", "add", "--id", "n-two", "--title", "t", "--ref", "../x", "--body-file", "-"},
       invalid(escapes, "know add")},
      {{"know", "update", "n-one", "--add-ref", "../x", "--body-append-file", "-"}, invalid(escapes, "know update")},
      {{"upgrade", "--format", "99"},
       {"invalid", 2,
        fmt::format("--format 99: must be from {} to {}", config::MissingFormat, config::FormatVersion),
        "dornic upgrade --help"}},
      {{"apply", "missing.yaml"}, {"not_found", 3, "no such file", "dornic apply - < <file>", {}, "missing.yaml"}},
      {{"apply", "bad.yaml"},
       {"invalid", 1, "invalid YAML: did not find expected ',' or ']'", "dornic apply --help", {}, "bad.yaml", 1}},
  };
  auto held = nodestore::lockWrites(lock);
  ASSERT_TRUE(held) << held.error().Message();
  int run = 0;
  for (const Case& c : kCases) {
    for (bool isJSON : {false, true}) {
      std::vector<std::string> args = c.args;
      if (isJSON) args.push_back("--json");
      const std::string context = fmt::format("{}", fmt::join(args, " "));
      int pipeFds[2];
      ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
      started p(repo, Env(), Argv(args), dir / fmt::format("value-{}", ++run), pipeFds[0]);
      ::close(pipeFds[0]);
      testutil::ExpectOutcome(endsWithoutWaiting(p, lock), isJSON ? c.want.JSON() : c.want.Text(), context);
      ::close(pipeFds[1]);
    }
  }
  *held = nodestore::writeLock();
  EXPECT_EQ(testutil::Git(repo, {"status", "--porcelain"}), "");
  EXPECT_EQ(Dornic(repo, {"check"}).code, 0);
}

// check of a store with nothing to rejoin takes no write lock: it answers
// while a writer holds the lock and where the lock file cannot be made. A
// split Issue is still rejoined, under the lock.
TEST_F(Writers, CheckTakesTheLockOnlyToRejoinASplitIssue) {
  const std::string repo = Fresh("check");
  const std::string lock = repo + "/.git/dornic/write.lock";
  {
    auto held = nodestore::lockWrites(lock);
    ASSERT_TRUE(held) << held.error().Message();
    started check(repo, Env(), Argv({"check"}), dir / "check-held");
    testutil::ExpectOutcome(endsWithoutWaiting(check, lock), {"", "", 0});
  }
  fs::remove(lock);
  fs::create_directory(lock);
  testutil::ExpectOutcome(Dornic(repo, {"check"}), {"", "", 0}, "no lock file can be made");
  fs::remove(lock);

  // One side closes the Issue, which moves it to the closed root; the other
  // logs on it in place.
  auto git = [&](const std::vector<std::string>& args) { return testutil::Git(repo, args); };
  git({"checkout", "-q", "-b", "side"});
  ASSERT_EQ(Dornic(repo, {"close", "t-target", "--reason", "done"}).code, 0);
  git({"add", "-A"});
  git({"commit", "-qm", "close"});
  git({"checkout", "-q", "main"});
  ASSERT_EQ(Dornic(repo, {"log", "t-target", "in place"}).code, 0);
  git({"commit", "-qam", "log"});
  git({"-c", "alias.trymerge=!git -c merge.renames=false merge -q -s recursive side >/dev/null 2>&1 || true",
       "trymerge"});
  ASSERT_NE(git({"ls-files", "-u", ".dornic/issues/t-target.md"}), "");

  auto held = nodestore::lockWrites(lock);
  ASSERT_TRUE(held) << held.error().Message();
  started check(repo, Env(), Argv({"check"}), dir / "check-split");
  ASSERT_TRUE(testutil::AwaitLockWaiters(lock, 1));
  *held = nodestore::writeLock();
  Outcome got = check.Wait();
  EXPECT_EQ(got.code, 0) << got.err;
  EXPECT_TRUE(got.out.starts_with("merged: t-target -> .dornic/issues-closed/t-target.md\n")) << got.out;
  EXPECT_FALSE(fs::exists(repo + "/.dornic/issues/t-target.md"));
  EXPECT_NE(testutil::ReadFile(repo + "/.dornic/issues-closed/t-target.md").find("in place"), std::string::npos);
}

// Outside a repository, a missing store is said at once, before the
// missing flag and before the input is read.
TEST_F(Writers, OutsideARepositoryTheMissingStoreComesBeforeTheInput) {
  const std::string outside = dir / "outside";
  fs::create_directories(outside);
  const std::string missing = fmt::format(
      "dornic: working directory {} is not inside a git repository\nhint: run dornic from inside the repository\n",
      outside);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"create", "--title", "t", "--body-file", "-"},
                                               {"create", "--id", "x", "--title", "t", "--body-file", "-"},
                                               {"update", "x", "--body-append-file", "-"}}) {
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    started p(outside, Env(), Argv(args), dir / "outside-run", pipeFds[0]);
    ::close(pipeFds[0]);
    testutil::ExpectOutcome(endsWithoutWaiting(p, outside + "/.git/dornic/write.lock"), {"", missing, 1},
                            fmt::format("{}", fmt::join(args, " ")));
    ::close(pipeFds[1]);
  }
}

// What one writer knows its own Issue ended as, from its reported results.
struct ownIssue {
  bool isRemoved = false;
  bool isKnown = true;  // false once a killed change may have closed it
  bool isClosed = false;
  std::string parent;
  std::vector<std::string> deps = {};
};

// The value of KEY in KV lines.
std::string kvValue(const std::string& kv, const std::string& key) {
  const std::string text = "\n" + kv, at = "\n" + key + "=";
  std::size_t i = text.find(at);
  if (i == std::string::npos) return "";
  i += at.size();
  return text.substr(i, text.find('\n', i) - i);
}

// Many writers of every kind at once: each works on Issues of its own
// below shared parents, which the writers also move below one another, and
// logs on the shared Issues; one change of each writer is killed. Every
// command on a writer's own Issues succeeds, every move of a shared parent
// succeeds or is refused, and at the end all that was reported stands,
// with the store clean.
TEST_F(Writers, ManyWritersAtOnceLoseNoChangeTheyReported) {
  constexpr int writers = 8, shared = 4;
  const std::string repo = dir / "many";
  testutil::NewStoreRepo(repo);
  for (int k = 0; k < shared; ++k) issue(repo, fmt::format("s{}", k));
  testutil::Git(repo, {"add", "-A"});
  testutil::Git(repo, {"commit", "-qm", "store"});

  std::vector<std::map<std::string, ownIssue>> owned(writers);
  auto work = [&](int w) {
    std::map<std::string, ownIssue>& mine = owned[w];
    unsigned seed = 7919u * unsigned(w + 1);
    auto pick = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % unsigned(n));
    };
    auto sharedID = [&](int k) { return fmt::format("s{}", k); };
    auto run = [&](const std::vector<std::string>& args) {
      Outcome o = Dornic(repo, args);
      EXPECT_EQ(o.code, 0) << fmt::format("{}", fmt::join(args, " ")) << ": " << o.err;
      return o.code == 0;
    };
    for (int n = 0; n < 3; ++n) {
      const std::string id = fmt::format("w{}-{}", w, n), parent = sharedID(pick(shared));
      if (run({"create", "--id", id, "--title", "Own", "--parent", parent})) mine[id] = {.parent = parent};
    }
    for (int step = 0; step < 9; ++step) {
      const std::string id = fmt::format("w{}-{}", w, pick(3));
      ownIssue& own = mine[id];
      if (own.isRemoved) continue;
      switch (step) {
        case 0:
        case 4: {
          const std::string parent = sharedID(pick(shared));
          if (run({"mv", id, "--parent", parent})) own.parent = parent;
          break;
        }
        case 1:
        case 6: {
          // A shared parent moved below another, or back to the top: a
          // cycle is refused, and nothing else may fail.
          const int k = pick(shared), to = pick(shared + 1);
          std::vector<std::string> args{"mv", sharedID(k), "--parent", to == shared ? "." : sharedID(to)};
          Outcome o = Dornic(repo, args);
          EXPECT_TRUE(o.code == 0 ||
                      o.err.find("cannot move an issue below itself or its own descendants") != std::string::npos)
              << fmt::format("{}", fmt::join(args, " ")) << ": " << o.err;
          break;
        }
        case 2: {
          const std::string dep = sharedID(pick(shared));
          if (std::find(own.deps.begin(), own.deps.end(), dep) == own.deps.end() && run({"dep", "add", id, dep}))
            own.deps.push_back(dep);
          break;
        }
        case 3: {
          std::vector<std::string> env = Env();
          env.push_back(fmt::format("DORNIC_CRASH_AT={}", 3 + w % 5));
          env.push_back("DORNIC_CRASH_MODE=exit");
          auto killed = platform::Run({{DORNIC_CRASH_HELPER, "close", id, "--reason", "killed"}, repo, env, {}});
          ASSERT_TRUE(killed.has_value());
          EXPECT_TRUE(killed->exitCode == 86 || killed->exitCode == 0) << killed->err;
          own.isKnown = false;
          break;
        }
        case 5:
          run({"log", sharedID(pick(shared)), fmt::format("entry of w{}", w)});
          break;
        case 7:
          if (own.isKnown && !own.isClosed && run({"close", id, "--reason", "done"})) own.isClosed = true;
          break;
        case 8:
          if (run({"rm", id})) own.isRemoved = true;
          break;
      }
    }
  };
  std::vector<std::thread> running;
  for (int w = 0; w < writers; ++w) running.emplace_back(work, w);
  for (std::thread& t : running) t.join();

  Outcome checked = Dornic(repo, {"check"});
  EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
  std::string logs;
  for (int k = 0; k < shared; ++k) logs += Dornic(repo, {"show", fmt::format("s{}", k)}).out;
  for (int w = 0; w < writers; ++w) {
    EXPECT_NE(logs.find(fmt::format(": entry of w{}\n", w)), std::string::npos) << "writer " << w;
    for (const auto& [id, own] : owned[w]) {
      SCOPED_TRACE(id);
      Outcome shown = Dornic(repo, {"show", id, "--kv"});
      if (own.isRemoved) {
        EXPECT_NE(shown.code, 0);
        continue;
      }
      ASSERT_EQ(shown.code, 0) << shown.err;
      EXPECT_EQ(kvValue(shown.out, "PARENT"), own.parent);
      const std::string deps = "," + kvValue(shown.out, "DEPS") + ",";
      for (const std::string& dep : own.deps) EXPECT_NE(deps.find("," + dep + ","), std::string::npos) << deps;
      if (own.isKnown) {
        EXPECT_EQ(kvValue(shown.out, "CATEGORY"), own.isClosed ? "done" : "todo");
      }
    }
  }
}

}  // namespace
}  // namespace dornic::cli
