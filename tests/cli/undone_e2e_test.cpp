// Writes that placed a file and took it back, and output that cannot be
// written, run as the built program. A change undone whole says what did
// not happen and why, without sending the user to dornic check, and leaves
// the store as it was; a run whose output fails says on standard error
// whether its change was made.

#include <unistd.h>

#include <filesystem>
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

using testutil::Outcome;

// Two top Issues, and a Note whose Refs name the second, so that its close
// moves the Issue and rewrites the Note. Every run that a trace numbers
// runs on a fresh copy of the same template as the trace.
class UndoneRun : public ::testing::Test {
 protected:
  UndoneRun() {
    testutil::NewStoreRepo(templ);
    nodefiles::issue(templ, "a-one");
    nodefiles::issue(templ, "o-one");
    nodefiles::note(templ, "n-plan", "refs: [.dornic/issues/o-one.md]\n");
    nodefiles::write(templ, "batch.yaml",
                     "- op: create\n  id: fresh\n  title: Fresh work\n  body: b\n"
                     "- op: log\n  id: a-one\n  text: noted\n");
    testutil::Git(templ, {"add", "-A"});
    testutil::Git(templ, {"commit", "-qm", "store"});
    Fresh();
  }

  // Makes repo a fresh copy of the template.
  void Fresh() { repo = copyOfTemplate("repo"); }
  std::string copyOfTemplate(const std::string& name) {
    const std::string at = dir.Path() + "/" + name;
    std::filesystem::remove_all(at);
    auto copied = platform::Run({{"cp", "-a", templ, at}, "", {}, {}});
    EXPECT_TRUE(copied && copied->exitCode == 0);
    return at;
  }

  // The built program's run in repo (or in at), as the crash helper: with
  // extra in its environment, and standard output sent to stdoutPath when
  // it is given.
  Outcome Helper(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                 const std::string& stdoutPath = "", const std::string& at = "") {
    platform::Command cmd;
    cmd.argv = {DORNIC_CRASH_HELPER};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    cmd.dir = at.empty() ? repo : at;
    std::vector<std::string> env = testutil::FixedEnvironment(home.Path());
    env.insert(env.end(), extra.begin(), extra.end());
    cmd.env = env;
    if (!stdoutPath.empty()) {
      cmd.argv.insert(cmd.argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" > " + stdoutPath});
      cmd.program = "/bin/sh";
    }
    auto run = platform::Run(cmd);
    EXPECT_TRUE(run.has_value());
    if (!run) return {};
    return {run->out, run->err, run->exitCode};
  }
  Outcome Dornic(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }

  // The number of the first file operation name, numbered above after,
  // whose last path ends with suffix, in an unfailed run of args on a copy
  // of the template.
  long OperationOf(const std::vector<std::string>& args, std::string_view name, std::string_view suffix,
                   long after = 0) {
    const std::string trace = dir.Path() + "/trace";
    std::filesystem::remove(trace);
    Outcome traced = Helper(args, {"DORNIC_CRASH_TRACE=" + trace}, "", copyOfTemplate("traced"));
    EXPECT_EQ(traced.code, 0) << traced.err;
    const long n = FirstOpOf(ReadTrace(trace), name, [&](std::string_view p) { return p.ends_with(suffix); }, after);
    if (n == 0) ADD_FAILURE() << "no " << name << " of " << suffix;
    return n;
  }

  testutil::TempDir dir, home;
  std::string templ = dir.Path() + "/template", repo;
};

// A create whose file was placed and then taken back, since its
// directory's sync failed: it says the Issue was not created and why, with
// no hint, in text and JSON, and the store is as it was.
TEST_F(UndoneRun, ACreateTakenBackSaysItCreatedNothing) {
  const std::vector<std::string> create = {"create", "--id", "n-new", "--title", "N", "--body", "b"};
  const std::string message =
      ".dornic/issues/n-new.md: not created: syncing the directory failed: input/output error";
  struct Case {
    std::string format;
    Outcome want;
  };
  const Case cases[] = {
      {"", {"", "dornic: " + message + "\n", 1}},
      {"--json",
       {R"({"schema":1,"kind":"error","error":{"code":"invalid","message":")" + message +
            R"("},"elsewhere":[],"warnings":[]})" + "\n",
        "", 1}},
  };
  const testutil::Snapshot before = testutil::TakeSnapshot(repo, {".git/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> args = create;
    if (!c.format.empty()) args.push_back(c.format);
    const long sync = OperationOf(args, "sync-dir", "/.dornic/issues");
    Fresh();
    testutil::ExpectOutcome(Helper(args, {fmt::format("DORNIC_CRASH_AT={}", sync), "DORNIC_CRASH_MODE=fail"}),
                            c.want);
    EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo, {".git/"})), "");
    EXPECT_EQ(Dornic({"show", "n-new"}).code, 3);
    EXPECT_EQ(Dornic({"check"}).code, 0);
  }
  EXPECT_EQ(Dornic(create).code, 0);
}

// A close whose journal, moved Issue or rewritten Note was placed and then
// restored, since the directory's sync failed: the rollback undid the whole
// change, so it says the Issue was not closed and why, never that
// something was written, and does not send the user to dornic check; the
// Issue is still open and the store checks clean.
TEST_F(UndoneRun, ACloseUndoneSaysItClosedNothing) {
  const std::vector<std::string> close = {"close", "o-one", "--reason", "done"};
  struct Case {
    std::string name, directory, cause;
  };
  const Case cases[] = {
      {"the journal", "/.git/dornic", ".git/dornic/journal"},
      {"the moved Issue", "/.dornic/issues-closed", ".dornic/issues-closed/o-one.md"},
      {"the Note", "/.dornic/knowledge", ".dornic/knowledge/n-plan.md"},
  };
  const testutil::Snapshot before = testutil::TakeSnapshot(repo, {".git/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long sync = OperationOf(close, "sync-dir", c.directory);
    Fresh();
    Outcome run = Helper(close, {fmt::format("DORNIC_CRASH_AT={}", sync), "DORNIC_CRASH_MODE=fail"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("dornic: .dornic/issues/o-one.md: not closed: " + c.cause +
                                    ": syncing the directory failed: input/output error\n"))
        << run.err;
    EXPECT_EQ(run.err.find("written"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("dornic check"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("hint:"), std::string::npos) << run.err;
    EXPECT_FALSE(testutil::Exists(repo + "/.git/dornic/journal"));
    EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo, {".git/"})), "");
    EXPECT_EQ(Dornic({"check"}).code, 0);
  }
  Outcome closed = Dornic(close);
  EXPECT_EQ(closed.code, 0) << closed.err;
  EXPECT_EQ(closed.out, "o-one  closed\n");
}

// A batch whose new Issue was placed and taken back as it landed: the
// whole batch is rolled back, and the failure says the Issue was not
// created.
TEST_F(UndoneRun, ABatchWhoseCreateWasTakenBackSaysItCreatedNothing) {
  const std::vector<std::string> apply = {"apply", "batch.yaml"};
  // The sync of the directory after the new file's link.
  const long link = OperationOf(apply, "link", "/.dornic/issues/fresh.md");
  const long sync = OperationOf(apply, "sync-dir", "/.dornic/issues", link);
  const testutil::Snapshot before = testutil::TakeSnapshot(repo, {".git/"});
  Outcome run = Helper(apply, {fmt::format("DORNIC_CRASH_AT={}", sync), "DORNIC_CRASH_MODE=fail"});
  testutil::ExpectOutcome(
      run, {"", "dornic: .dornic/issues/fresh.md: not created: syncing the directory failed: input/output error\n", 1});
  EXPECT_EQ(testutil::SnapshotDiff(before, testutil::TakeSnapshot(repo, {".git/"})), "");
  EXPECT_EQ(Dornic({"check"}).code, 0);
}

// Output that cannot be written, in each form: one plain line on standard
// error says the change was made after a run that changed a file, and is
// the failure itself after one that changed nothing (a move to where the
// Issue is); the exit code is 1 either way.
TEST_F(UndoneRun, OutputThatFailsTellsWhetherTheChangeWasMade) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::string full = "write standard output: no space left on device";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"a log entry", {"log", "a-one", "entry"}, "dornic: the change was made; writing its output failed: " + full},
      {"a move that moves nothing", {"mv", "a-one", "--parent", "."}, "dornic: " + full},
  };
  for (const Case& c : cases) {
    for (const std::string format : {"", "--json", "--kv"}) {
      SCOPED_TRACE(c.name + " " + format);
      std::vector<std::string> args = c.args;
      if (!format.empty()) args.push_back(format);
      const std::string before = testutil::ReadFile(repo + "/.dornic/issues/a-one.md");
      testutil::ExpectOutcome(Helper(args, {}, "/dev/full"), {"", c.line + "\n", 1});
      const std::string after = testutil::ReadFile(repo + "/.dornic/issues/a-one.md");
      EXPECT_EQ(after != before, c.args[0] == "log");
    }
  }
}

}  // namespace
}  // namespace dornic::cli
