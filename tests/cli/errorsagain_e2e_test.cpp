// Failures told again by the command line, run as the built program (or the
// crash helper, for a disk that fails): a failed or full device keeps its
// mark through every layer and gets no usage hint, a close of several names
// each Issue it left open, and the hints of a split Issue, of an index row
// that cannot be read and of a children directory whose status fails lead
// somewhere when followed.

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cli/nodefiles.h"
#include "cli/processes.h"
#include "index/sqlite.h"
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
using V = std::vector<std::string>;

class ErrorsAgain : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::NewStoreRepo(repo);
    issue(repo, "a-one");
    issue(repo, "a-one/k-kid");
    issue(repo, "b-two");
    issue(repo, "c-three");
    write(repo, "batch.yaml",
          "- op: create\n  id: fresh\n  title: Fresh work\n"
          "- op: update\n  id: b-two\n  add-label: [x]\n");
    // Files older than the index's own stamps, so that a refresh finds
    // them unchanged by their status alone and reads none of them.
    for (const auto& e : fs::recursive_directory_iterator(repo + "/.dornic"))
      fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(24));
    testutil::Git(repo, {"add", "-A"});
    testutil::Git(repo, {"commit", "-qm", "store"});
    ASSERT_EQ(Dornic({"list"}).code, 0);
  }

  Outcome Dornic(V args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }

  // The crash helper's run of args in at, with the seams of extra.
  Outcome Helper(const V& args, const V& extra, const std::string& at = "") {
    return testutil::RunProgram(DORNIC_CRASH_HELPER, {args, at.empty() ? repo : at, "", home.Path(), extra});
  }

  // A copy of the repository at to, made anew.
  void Copy(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    auto cp = platform::Run({{"cp", "-a", from, to}, "", {}, {}});
    ASSERT_TRUE(cp && cp->exitCode == 0);
  }

  // The number of the first operation of a run of args, on a copy of the
  // repository, that removes the journal.
  long FirstJournalRemoval(const V& args) {
    const std::string copy = dir / "copy", trace = dir / "trace";
    Copy(repo, copy);
    EXPECT_EQ(Helper(args, {"DORNIC_CRASH_TRACE=" + trace}, copy).code, 0);
    const std::string journal = copy + "/.git/dornic/journal";
    const long n = FirstOpOf(ReadTrace(trace), "unlink", [&](std::string_view p) { return p == journal; });
    if (n == 0) ADD_FAILURE() << "no removal of the journal";
    return n;
  }

  testutil::Snapshot Files() { return testutil::TakeSnapshot(repo, {".git/"}); }

  testutil::TempDir dir, home;
  std::string repo = dir / "repo";
};

// A failed or full device under apply, a single write and a close: the
// failure keeps the device's mark, so it carries neither the command's
// --help nor dornic check, and nothing was changed.
TEST_F(ErrorsAgain, ADeviceFailureToldAgainHasNoUsageHint) {
  const V node = {"DORNIC_CRASH_FAIL_FROM=1", "DORNIC_CRASH_SPARE=/.git/"};
  auto with = [](V env, const std::string& more) {
    env.push_back(more);
    return env;
  };
  struct Case {
    std::string name;
    V args, env;
    std::string err;
  };
  const Case cases[] = {
      {"apply landing on a failed disk",
       {"apply", "batch.yaml"},
       node,
       "dornic: .dornic/issues/b-two.md: open .dornic/issues/.b-two.md.tmp-*: input/output error\n"},
      {"an update on a full disk",
       {"update", "b-two", "--title", "New"},
       with(node, "DORNIC_CRASH_ERRNO=28"),
       "dornic: .dornic/issues/b-two.md: open .dornic/issues/.b-two.md.tmp-*: no space left on device\n"},
      {"a close undone on a full disk",
       {"close", "b-two", "--reason", "done"},
       with(with(node, "DORNIC_CRASH_ERRNO=28"), "DORNIC_CRASH_ONLY=create-temp"),
       "dornic: .dornic/issues/b-two.md: .dornic/issues-closed/b-two.md: open "
       ".dornic/issues-closed/.b-two.md.tmp-*: no space left on device\n"},
  };
  const auto before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ExpectOutcome(Helper(c.args, c.env), {"", c.err, 1});
    EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
    testutil::ExpectOutcome(Dornic({"check"}), {"", "", 0});
  }
}

// Every read of an Issue file that fails under apply, whichever layer
// meets it (the refresh, an operation, the landing), is told without the
// --help of apply, and one of them fails the operation that reads it.
TEST_F(ErrorsAgain, EveryFailedReadUnderApplyHasNoUsageHint) {
  const std::string snap = dir / "snap", count = dir / "count";
  const V path = {"DORNIC_CRASH_READ_PATH=.dornic/issues/b-two.md"};
  Copy(repo, snap);
  V counting = path;
  counting.push_back("DORNIC_CRASH_READ_COUNT=" + count);
  ASSERT_EQ(Helper({"apply", "batch.yaml"}, counting, snap).code, 0);
  const long reads = std::stol(testutil::ReadFile(count));
  Copy(repo, snap);
  int operationFailures = 0;
  for (long k = 1; k <= reads; ++k) {
    SCOPED_TRACE(fmt::format("read {} of {}", k, reads));
    Copy(snap, repo);
    V failing = path;
    failing.push_back(fmt::format("DORNIC_CRASH_READ_AT={}", k));
    const Outcome got = Helper({"apply", "batch.yaml"}, failing);
    if (got.code == 0) continue;
    EXPECT_EQ(got.code, 1);
    EXPECT_TRUE(got.err.ends_with(": input/output error\n") ||
                got.err.ends_with("; make the file readable or move it out of the store, then run the command again\n"))
        << got.err;
    EXPECT_EQ(got.err.find("hint:"), std::string::npos) << got.err;
    operationFailures += got.err.starts_with("dornic: batch.yaml:4: operation 2 (update): .dornic/issues/b-two.md: ");
  }
  EXPECT_GT(operationFailures, 0);
}

// Closing three Issues where the first close's journal cannot be removed:
// the other two are named, the recovery's own text is told once, and its
// hint, followed, clears the way for closing them.
TEST_F(ErrorsAgain, ACloseOfSeveralNamesEachIssueItLeftOpen) {
  const V args = {"close", "a-one", "b-two", "c-three", "--reason", "done"};
  const long removal = FirstJournalRemoval(args);
  ASSERT_GT(removal, 0);
  testutil::ExpectOutcome(
      Helper(args, {fmt::format("DORNIC_CRASH_FAIL_FROM={}", removal), "DORNIC_CRASH_ONLY=unlink"}),
      {"warning: the change stands, but its journal was not removed: remove .git/dornic/journal: input/output error; "
       "the next dornic command removes it\n"
       "a-one  closed\n",
       "dornic: b-two, c-three not closed: cannot roll back an interrupted close of a-one: remove "
       ".git/dornic/journal: input/output error\n"
       "hint: dornic check\n",
       1});
  const Outcome checked = Dornic({"check"});
  EXPECT_EQ(checked.code, 0) << checked.err;
  EXPECT_FALSE(fs::exists(repo + "/.git/dornic/journal"));
  testutil::ExpectOutcome(Dornic({"close", "b-two", "c-three", "--reason", "done"}),
                          {"b-two  closed\nc-three  closed\n", "", 0});
  testutil::ExpectOutcome(Dornic({"check"}), {"", "", 0});
}

// An Issue split by a merge of its close with an edit: every command that
// names it points at check, which rejoins it, and then it shows.
TEST_F(ErrorsAgain, ASplitIssueHintsCheckWhichRejoinsIt) {
  auto git = [&](const V& args) { return testutil::Git(repo, args); };
  git({"checkout", "-q", "-b", "close"});
  fs::remove(repo + "/.dornic/issues/c-three.md");
  // The close adds enough to the file that git sees no rename.
  write(repo, ".dornic/issues-closed/c-three.md",
        "---\ntitle: c-three\nstatus: done\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n"
        "closed: 2026-10-12T09:30:00Z\nreason: r\n---\n\n## Log\n\n- 2026-10-12 ana: " +
            std::string(400, 'x') + "\n");
  git({"add", "-A"});
  git({"commit", "-q", "-m", "close"});
  git({"checkout", "-q", "main"});
  issue(repo, "c-three", "labels: [edited]\n");
  git({"commit", "-q", "-am", "edit"});
  ASSERT_EQ(git({"-c", "alias.try=!git merge -q --no-edit close >/dev/null 2>&1; echo $?", "try"}), "1\n");

  const std::string split =
      "dornic: .dornic/issues/c-three.md: duplicate id \"c-three\", also at .dornic/issues-closed/c-three.md\n"
      "hint: dornic check\n";
  for (const V& args : {V{"show", "c-three"}, V{"log", "c-three", "entry"}, V{"close", "c-three", "--reason", "r"},
                        V{"reopen", "c-three", "--reason", "r"}, V{"mv", "c-three", "c-moved"}}) {
    SCOPED_TRACE(args.front());
    testutil::ExpectOutcome(Dornic(args), {"", split, 1});
  }
  const Outcome checked = Dornic({"check"});
  EXPECT_EQ(checked.code, 0) << checked.err;
  EXPECT_TRUE(checked.out.starts_with("merged: c-three -> .dornic/issues-closed/c-three.md\n")) << checked.out;
  const Outcome shown = Dornic({"show", "c-three", "--kv"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(shown.out.find("LABELS=edited\n"), std::string::npos) << shown.out;
}

// A row of the index whose problems do not decode fails the refresh with
// the hint to rebuild, and the rebuild mends it.
TEST_F(ErrorsAgain, AnIndexRowThatCannotBeReadHintsReindex) {
  {
    auto db = index::sqlite::Conn::Open(repo + "/.git/dornic/index.db");
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->Exec("UPDATE files SET problems = ? WHERE path = ?", "{\"not\": \"a list\"}",
                         ".dornic/issues/b-two.md"));
  }
  const Outcome listed = Dornic({"list"});
  EXPECT_EQ(listed.code, 1);
  EXPECT_EQ(listed.out, "");
  EXPECT_TRUE(listed.err.starts_with(fmt::format(
      "dornic: {}/.git/dornic/index.db: index holds bad problems for .dornic/issues/b-two.md: ", repo)))
      << listed.err;
  EXPECT_TRUE(listed.err.ends_with("\nhint: dornic reindex\n")) << listed.err;
  ASSERT_EQ(Dornic({"reindex"}).code, 0);
  const Outcome again = Dornic({"list"});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("b-two"), std::string::npos) << again.out;
}

// A move or removal whose children directory's status fails changes
// nothing: a failed device has no hint, any other failure names the
// directory; check finds nothing to mend either way.
TEST_F(ErrorsAgain, AChildrenDirectoryWhoseStatusFailsIsNamedUnlessTheDeviceFailed) {
  struct Case {
    V args;
    std::string dir;
    int code;
    std::string err;
  };
  const std::string mvHint = "hint: make .dornic/issues/a-one a directory dornic can read, or move it out of the store\n";
  const std::string rmHint = "hint: make .dornic/issues/c-three a directory dornic can read, or move it out of the store\n";
  const Case cases[] = {
      {{"mv", "a-one", "--parent", "b-two"}, ".dornic/issues/a-one", 5,
       "dornic: .dornic/issues/a-one.md: stat .dornic/issues/a-one: input/output error\n"},
      {{"mv", "a-one", "--parent", "b-two"}, ".dornic/issues/a-one", 13,
       "dornic: .dornic/issues/a-one.md: stat .dornic/issues/a-one: permission denied\n" + mvHint},
      {{"rm", "c-three"}, ".dornic/issues/c-three", 5,
       "dornic: .dornic/issues/c-three: stat .dornic/issues/c-three: input/output error\n"},
      {{"rm", "c-three"}, ".dornic/issues/c-three", 13,
       "dornic: .dornic/issues/c-three: stat .dornic/issues/c-three: permission denied\n" + rmHint},
  };
  const auto before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.args.front(), c.code));
    testutil::ExpectOutcome(
        Helper(c.args, {"DORNIC_CRASH_READ_FAIL=stat " + c.dir, fmt::format("DORNIC_CRASH_READ_ERRNO={}", c.code)}),
        {"", c.err, 1});
    EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
    testutil::ExpectOutcome(Dornic({"check"}), {"", "", 0});
  }
}

}  // namespace
}  // namespace dornic::cli
