// next, update, reopen, close, dep add, dep rm and related run as the built
// program: what each prints and exits with, and what it leaves in the files.

#include <filesystem>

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

// Plants issue files by hand in a fresh repository, runs the program there, and compares the
// outcome and the files left behind with exact text. A successful write is mostly checked in a
// fixed order: run the command, read the file, then build the expected output, because that output
// carries an etag computed from the file as it then stands. Refusals are bracketed by two
// snapshots, so a stray write shows up even when the message is right. The store and the home
// directory belong to one test, so no state passes between tests.
class WorkWrites : public ::testing::Test {
 protected:
  WorkWrites() { testutil::NewStoreRepo(repo); }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  // Takes an id and names its place among the open issues, while Read takes a path from the
  // repository root. A closed Issue lives under issues-closed, so this path does not find it.
  std::string Path(std::string_view rel) const { return fmt::format("{}/.dornic/issues/{}.md", repo, rel); }
  // Puts created before the extra lines, unlike canonical below, so a file with extra fields
  // changes visibly once the program rewrites it. extra must be whole lines, each with its own
  // newline, or the closing --- would join the last one.
  void Issue(std::string_view id, std::string_view status, std::string_view extra = "") {
    testutil::WriteFile(Path(id), fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\ncreated: "
                                              "2026-10-11T09:30:00Z\n{}---\n",
                                              id, status, extra));
  }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(fmt::format("{}/{}", repo, rel)); }
  // The standard result of a write of the Issue id at rel.
  std::string written(std::string_view id, std::string_view rel) const {
    // Reads the file at the moment of the call. Called before the command has run, it would give
    // the etag of the old content.
    return fmt::format("id: {}\npath: {}\netag: {}\n", id, rel, nodefile::ETag(Read(rel)));
  }
  // Leaves out .git/, so what a run writes there, such as its lock file, does not count as a
  // change.
  testutil::Snapshot Files() const { return testutil::TakeSnapshot(repo, {".git/"}); }

  testutil::TempDir dir, home;
  // Has to stay below dir: members are initialised in the order they are declared, and this one
  // uses dir's path.
  std::string repo = dir.Path() + "/repo";
};

// The file as the program writes it, for an Issue planted with the same id, status and extra. The
// extra fields come between priority and created: "deps: [c]\n" gives priority: 2, deps: [c],
// created. The title is the id, as in Issue.
std::string canonical(std::string_view id, std::string_view status, std::string_view extra = "") {
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n", id,
                     status, extra);
}

TEST_F(WorkWrites, NextShowsTheTopIssueOrNothing) {
  // Having nothing to show is told by exit code 4 alone: the sentence goes to standard output,
  // standard error stays empty, and --json still prints a full envelope with null data.
  testutil::ExpectOutcome(Run({"next"}), {"nothing is ready to work on\n", "", 4});
  testutil::ExpectOutcome(Run({"next", "--json"}),
                          {R"({"schema":1,"kind":"next","data":null,"elsewhere":[],"warnings":[]})"
                           "\n",
                           "", 4});
  testutil::ExpectOutcome(Run({"next", "--kv"}), {"", "", 4});
  Issue("first", "open");
  Issue("second", "open");
  // All four Issues share priority and creation time, and first precedes second both in id and in
  // order of writing. What sets second apart is that two Issues wait on it.
  Issue("waits", "open", "deps: [second]\n");
  Issue("also", "open", "deps: [second]\n");
  Outcome next = Run({"next"});
  Outcome show = Run({"show", "second"});
  EXPECT_EQ(next.code, 0);
  // Pins the id by itself, since the comparison with show below would also hold if both commands
  // failed in the same way.
  EXPECT_TRUE(next.out.starts_with("id: second\n")) << next.out;
  EXPECT_EQ(next, show);
  EXPECT_EQ(Run({"next", "--json"}), Run({"show", "second", "--json"}));
  EXPECT_EQ(Run({"next", "--kv"}), Run({"show", "second", "--kv"}));
  // A label that no Issue carries is a filter without matches, not an error, so the result is the
  // one of an empty store.
  testutil::ExpectOutcome(Run({"next", "--label", "nosuch"}), {"nothing is ready to work on\n", "", 4});
  EXPECT_EQ(Run({"next", "--limit", "1"}).code, 2);
}

TEST_F(WorkWrites, NextWhenReadyHideHidesEverything) {
  testutil::WriteFile(repo + "/.dornic/config.yaml", "format: 8\nready:\n  hide: [wip]\n");
  Issue("only", "open", "labels: [wip]\n");
  const std::string warning =
      "nothing shown: 1 Ready issue carries a ready.hide label (wip); --show-hidden lists them";
  // The hidden Issue still counts as nothing ready, so the code stays 4. The warning precedes the
  // result on standard output, and under --kv it becomes a WARNING line.
  testutil::ExpectOutcome(Run({"next"}), {"warning: " + warning + "\nnothing is ready to work on\n", "", 4});
  testutil::ExpectOutcome(Run({"next", "--kv"}), {"WARNING=" + warning + "\n", "", 4});
  EXPECT_EQ(Run({"next", "--show-hidden"}).code, 0);
}

TEST_F(WorkWrites, DepAddAndRm) {
  Issue("a", "open");
  Issue("b", "open", "deps: [a]\n");
  Issue("c", "open", "aliases: [cee]\n");
  testutil::Snapshot before = Files();
  // b already depends on a, so this link would close the loop. The message spells it out starting
  // from the Issue that was to be changed.
  testutil::ExpectOutcome(Run({"dep", "add", "a", "b"}),
                          {"", "dornic: .dornic/issues/a.md: a cannot depend on b: that would create the cycle a -> b -> a\n"
                               "hint: dornic dep add --help\n", 1});
  // The same text twice is refused before the store is read, so no file is
  // named; an Alias of the same Issue is refused where its file is read.
  testutil::ExpectOutcome(Run({"dep", "add", "a", "a"}),
                          {"", "dornic: a cannot depend on itself\nhint: dornic dep add --help\n", 1});
  testutil::ExpectOutcome(Run({"dep", "add", "c", "cee"}),
                          {"", "dornic: .dornic/issues/c.md: c cannot depend on itself\nhint: dornic dep add --help\n", 1});
  // One snapshot serves the three refusals above: a write by any of them would show here.
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");

  Outcome added = Run({"dep", "add", "a", "cee"});
  // The argument was the alias cee, but the file gets the id c, so the stored link does not hang
  // on the alias.
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open", "deps: [c]\n"));
  testutil::ExpectOutcome(added, {written("a", ".dornic/issues/a.md"), "", 0});
  // Already there under its Alias: left as it is.
  testutil::ExpectOutcome(Run({"dep", "add", "a", "c"}), {written("a", ".dornic/issues/a.md"), "", 0});
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open", "deps: [c]\n"));

  testutil::ExpectOutcome(Run({"dep", "rm", "a", "nosuch"}),
                          {"", "dornic: .dornic/issues/a.md: a does not depend on nosuch\nhint: dornic dep list a\n", 3});
  Outcome removed = Run({"dep", "rm", "a", "cee", "--kv"});
  // Removing the last dep drops the whole deps line rather than leaving an empty list.
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open"));
  testutil::ExpectOutcome(removed, {fmt::format("ID=a\nPATH=.dornic/issues/a.md\nETAG={}\nSTATUS=ok\n",
                                                nodefile::ETag(Read(".dornic/issues/a.md"))),
                                    "", 0});
  // A dep that names no Issue goes by its text.
  Issue("d", "open", "deps: [gone]\n");
  Outcome byText = Run({"dep", "rm", "d", "gone"});
  EXPECT_EQ(Read(".dornic/issues/d.md"), canonical("d", "open"));
  testutil::ExpectOutcome(byText, {written("d", ".dornic/issues/d.md"), "", 0});
  EXPECT_EQ(Run({"dep", "add", "a"}).code, 2);
}

TEST_F(WorkWrites, RelatedAddAndRmFromEitherSide) {
  Issue("a", "open");
  Issue("c", "open");
  Outcome added = Run({"related", "add", "a", "c"});
  // The link is stored in the file of the Issue named first, which is what the removals below rely
  // on.
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open", "related: [c]\n"));
  testutil::ExpectOutcome(added, {written("a", ".dornic/issues/a.md"), "", 0});
  testutil::ExpectOutcome(Run({"related", "add", "a", "a"}),
                          {"", "dornic: a cannot be related to itself\nhint: dornic related add --help\n", 1});
  // With --json the refusal moves to standard output and standard error stays empty, but the exit
  // code is still 1.
  testutil::ExpectOutcome(Run({"related", "add", "c", "c", "--json"}),
                          {R"({"schema":1,"kind":"error","error":{"code":"invalid","message":"c cannot be related to itself",)"
                           R"("hint":"dornic related add --help"},"elsewhere":[],"warnings":[]})" "\n",
                           "", 1});
  // --if-match is compared with the etag of the Issue that holds the link.
  testutil::Snapshot linked = Files();
  // c is named first, yet the etag compared, the path in the message and the hint are those of a,
  // whose file would change.
  testutil::ExpectOutcome(Run({"related", "rm", "c", "a", "--if-match", "0000"}),
                          {"", fmt::format("dornic: .dornic/issues/a.md: etag 0000 does not match the file's etag {}; show "
                                           "the issue again\nhint: dornic show a\n",
                                           nodefile::ETag(Read(".dornic/issues/a.md"))),
                           1});
  EXPECT_EQ(testutil::SnapshotDiff(linked, Files()), "");
  // c holds nothing; the link is a's and goes from there.
  Outcome removed = Run({"related", "rm", "c", "a", "--json"});
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open"));
  // This text passes through fmt::format, so literal braces are doubled. The data names a, the
  // Issue written, although the command named c first.
  testutil::ExpectOutcome(removed, {fmt::format(R"({{"schema":1,"kind":"issue-write","data":{{"etag":"{}","id":"a","path":".dornic/issues/a.md"}},"elsewhere":[],"warnings":[]}})"
                                                "\n",
                                                nodefile::ETag(Read(".dornic/issues/a.md"))),
                                    "", 0});
  // c exists, so the message treats the two as a pair; zz names no Issue and is quoted as given.
  // Both exit with 3.
  testutil::ExpectOutcome(Run({"related", "rm", "a", "c"}),
                          {"", "dornic: .dornic/issues/a.md: a and c are not related\nhint: dornic show a\n", 3});
  testutil::ExpectOutcome(Run({"related", "rm", "a", "zz"}),
                          {"", "dornic: .dornic/issues/a.md: a is not related to zz\nhint: dornic show a\n", 3});
}

TEST_F(WorkWrites, UpdateFlagsAndRefusals) {
  Issue("a", "open", "# kept by hand\nlabels: [old]\n");
  testutil::Snapshot before = Files();
  testutil::ExpectOutcome(Run({"update", "a", "--if-match", "x"}),
                          {"", "dornic: update needs at least one flag that changes the issue\nhint: dornic update --help\n", 2});
  // No Issue is called nosuch, but the answer is about the priority with code 1, not about a
  // missing Issue: the value is judged before the Issue is looked up.
  testutil::ExpectOutcome(Run({"update", "nosuch", "--priority", "7"}),
                          {"", "dornic: --priority 7: out of range; use one of: 0, 1, 2, 3, 4\nhint: dornic update --help\n", 1});
  testutil::ExpectOutcome(
      Run({"update", "a", "--body-replace-old", "x", "--body-replace-old", "y", "--body-replace-new", "z"}),
      {"", "dornic: 2 --body-replace-old and 1 --body-replace-new given; give them in pairs\nhint: dornic update --help\n", 2});
  testutil::ExpectOutcome(Run({"update", "a", "--status", "done"}),
                          {"", "dornic: .dornic/issues/a.md: status \"done\" is in the done category; only a close moves "
                               "the issue into it\nhint: dornic close a --reason <text>\n", 1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");

  // An empty request still rewrites the file, and the dropped comment warns.
  Outcome rewritten = Run({"update", "a", "--no-standing=false"});
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open", "labels: [old]\n"));
  testutil::ExpectOutcome(rewritten, {"warning: .dornic/issues/a.md: frontmatter comments are not kept; dornic writes "
                                      "frontmatter in canonical form\n" + written("a", ".dornic/issues/a.md"),
                                      "", 0});

  // The label value is split at the comma, so [old] plus x and y minus old ends as [x, y]. An
  // unknown plan is written all the same and only warned about.
  Outcome changed = Run({"update", "a", "--priority", "0", "--plan", "nosuch", "--add-label", "x,y", "--remove-label",
                         "old", "--title", "A new title"});
  EXPECT_EQ(Read(".dornic/issues/a.md"),
            "---\ntitle: A new title\nstatus: open\ntype: task\npriority: 0\nlabels: [x, y]\nplan: nosuch\ncreated: "
            "2026-10-11T09:30:00Z\n---\n");
  testutil::ExpectOutcome(changed, {"warning: .dornic/issues/a.md: plan \"nosuch\" is in none of the plans directories "
                                    "[docs/plans docs/plans/archived]\n" + written("a", ".dornic/issues/a.md"),
                                    "", 0});
  // An empty --plan removes the field, and with it the warning of the run before.
  Outcome cleared = Run({"update", "a", "--plan", "", "--standing"});
  EXPECT_EQ(Read(".dornic/issues/a.md"),
            "---\ntitle: A new title\nstatus: open\ntype: task\npriority: 0\nlabels: [x, y]\nstanding: true\ncreated: "
            "2026-10-11T09:30:00Z\n---\n");
  testutil::ExpectOutcome(cleared, {written("a", ".dornic/issues/a.md"), "", 0});
  // Setting standing to false drops the line instead of storing false. The appended text is set
  // off from the frontmatter by a blank line and gets a final newline.
  Outcome unmarked = Run({"update", "a", "--standing=false", "--body-append", "Done, mostly."});
  EXPECT_EQ(Read(".dornic/issues/a.md"),
            "---\ntitle: A new title\nstatus: open\ntype: task\npriority: 0\nlabels: [x, y]\ncreated: "
            "2026-10-11T09:30:00Z\n---\n\nDone, mostly.\n");
  EXPECT_EQ(unmarked.code, 0);
}

TEST_F(WorkWrites, CloseAndReopen) {
  Issue("a", "open");
  Issue("b", "open");
  Issue("c", "open", "deps: [a]\n");
  Issue("d", "open", "deps: [a, b]\n");
  Issue("e", "open", "aliases: [ee]\n");
  testutil::ExpectOutcome(Run({"close", "a"}), {"", "dornic: close needs --reason <text>\nhint: dornic close --help\n", 2});
  testutil::ExpectOutcome(Run({"close", "a", "--reason", "  "}), {"", "dornic: --reason is empty; say why\nhint: dornic close --help\n", 1});
  // d waits on both a and b, so it is ready only once the two are closed; the ready list is given
  // once for the whole command, after the lines for a and b.
  testutil::ExpectOutcome(Run({"close", "a", "b", "--reason", "fixed"}), {"a  closed\nb  closed\nnow ready: c, d\n", "", 0});
  EXPECT_FALSE(std::filesystem::exists(Path("a")));
  const std::string closedA = Read(".dornic/issues-closed/a.md");
  EXPECT_TRUE(closedA.starts_with("---\ntitle: a\nstatus: done\n")) << closedA;
  EXPECT_NE(closedA.find("\nreason: fixed\n"), std::string::npos) << closedA;

  // Named twice: written once; an Issue closed before is left alone.
  Outcome twice = Run({"close", "e", "ee", "a", "--reason", "x", "--json"});
  // Can be read only after the run, which creates this file. Both entries for e must carry this
  // one etag, so naming e again by its alias did not alter the file.
  const std::string eEtag = nodefile::ETag(Read(".dornic/issues-closed/e.md"));
  const std::string aEtag = nodefile::ETag(closedA);
  EXPECT_EQ(Read(".dornic/issues-closed/a.md"), closedA);
  testutil::ExpectOutcome(
      twice,
      {fmt::format(R"({{"schema":1,"kind":"close","data":[{{"id":"e","outcome":"closed","path":".dornic/issues-closed/e.md","etag":"{0}","now_ready":[]}},)"
                   R"({{"id":"e","outcome":"already_closed","path":".dornic/issues-closed/e.md","etag":"{0}","now_ready":[]}},)"
                   R"({{"id":"a","outcome":"already_closed","path":".dornic/issues-closed/a.md","etag":"{1}","now_ready":[]}}],"elsewhere":[],"warnings":[]}})"
                   "\n",
                   eEtag, aEtag),
       "", 0});

  // One unknown argument among good ones.
  Issue("f", "open");
  // The unknown id does not stop the good one: f is closed and reported, and the command as a
  // whole still exits with 3.
  testutil::ExpectOutcome(Run({"close", "f", "zz", "--reason", "x", "--kv"}), {"ID=f\nSTATUS=closed\nID=zz\nSTATUS=not_found\n", "", 3});

  testutil::ExpectOutcome(Run({"reopen", "c", "--reason", "x"}),
                          {"", "dornic: .dornic/issues/c.md: status \"open\" is in the todo category, so the issue is not "
                               "closed; only a closed issue can be reopened\nhint: dornic reopen --help\n", 1});
  // a is closed and could be reopened, so the refusal is about the status alone and names no file.
  testutil::ExpectOutcome(Run({"reopen", "a", "--status", "done", "--reason", "x"}),
                          {"", "dornic: status \"done\" is in the done category; reopen takes a status in the [todo doing "
                               "waiting] categories\nhint: dornic reopen --help\n", 1});
  EXPECT_EQ(Run({"reopen", "a"}).code, 2);
  Outcome reopened = Run({"reopen", "a", "--status", "active", "--reason", "came back"});
  const std::string a = Read(".dornic/issues/a.md");
  // The closing --- follows created directly, so the reason field that the close added must be
  // gone from the frontmatter.
  EXPECT_TRUE(a.starts_with("---\ntitle: a\nstatus: active\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n")) << a;
  EXPECT_NE(a.find(": reopened: came back\n"), std::string::npos) << a;
  testutil::ExpectOutcome(reopened, {written("a", ".dornic/issues/a.md"), "", 0});
}

TEST_F(WorkWrites, AWriteUnderAnotherSessionsTreeLockWarns) {
  Issue("a", "open");
  Issue("b", "open");
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  lock::Claim claim;
  claim.Purpose = "other-work";
  claim.Holder = "agent@host";
  claim.Host = "host";
  claim.User = "agent";
  // A made-up process that is not the caller of the command below, so the lock counts as another
  // session's.
  claim.Process = proc::Process{4242, "1000", "claude"};
  ASSERT_TRUE(lock::ForWorktree(*st).Acquire(claim, "", false).has_value());
  Outcome got = Run({"dep", "add", "a", "b"});
  // The tree lock does not block the write: the command succeeds, and the warning is part of
  // standard output.
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.err, "");
  const std::string rec = lock::ForWorktree(*st).RecordPath();
  // How long the lock has been held varies from run to run, so the text is matched from both ends
  // and the duration between them is left open.
  EXPECT_TRUE(got.out.starts_with("warning: " + rec + ": locked by agent@host (other-work) for ")) << got.out;
  EXPECT_TRUE(got.out.ends_with("; another session holds this worktree: the write landed, ask the user before writing "
                                "more\n" + written("a", ".dornic/issues/a.md")))
      << got.out;
  EXPECT_EQ(Read(".dornic/issues/a.md"), canonical("a", "open", "deps: [b]\n"));
}

}  // namespace
}  // namespace dornic::cli
