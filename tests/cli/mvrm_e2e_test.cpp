// mv, rm, know mv and know rm run as the built program: what each prints
// and exits with, and what it leaves in the files.

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "nodefile/etag.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Gives a test its own store repository and home directory, helpers that write node files straight
// to disk, and Run, which starts the built program on them. Tests compare exact output and whole
// file contents, so the helpers' texts have to match byte for byte what the program writes.
class MoveRemove : public ::testing::Test {
 protected:
  MoveRemove() { testutil::NewStoreRepo(repo); }
  Outcome Run(std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  void Write(std::string_view rel, std::string_view text) const {
    testutil::WriteFile(fmt::format("{}/{}", repo, rel), std::string(text));
  }
  // rel may name a nested Issue, and the title is its last part: "p/k" writes
  // .dornic/issues/p/k.md with the title k. Missing parents are not written as Issues, so a test
  // that wants p to exist writes it as well.
  void Issue(std::string_view rel, std::string_view extra = "") const {
    Write(fmt::format(".dornic/issues/{}.md", rel), issueText(std::filesystem::path(rel).filename().string(), extra));
  }
  // The title is the same for all Notes made here, which is why listings show "r  Note". extra
  // must be whole lines ending in a newline, as the closing --- follows directly.
  void Note(std::string_view rel, std::string_view extra = "") const {
    Write(fmt::format(".dornic/knowledge/{}.md", rel), fmt::format("---\ntitle: Note\n{}---\n", extra));
  }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(fmt::format("{}/{}", repo, rel)); }
  bool Exists(std::string_view rel) const { return std::filesystem::exists(fmt::format("{}/{}", repo, rel)); }
  // Hashes the file as it is at the time of the call. C++ does not fix the order in which function
  // arguments are evaluated, so a test that expects the etag of a file the run writes has to store
  // the Outcome first and call this afterwards.
  std::string ETag(std::string_view rel) const { return nodefile::ETag(Read(rel)); }
  // What the runs write below .git/ is left out, so a diff of two snapshots shows changes to the
  // working files only.
  testutil::Snapshot Files() const { return testutil::TakeSnapshot(repo, {".git/"}); }

  // An Issue file in canonical form, extra keys after priority.
  static std::string issueText(std::string_view title, std::string_view extra = "") {
    // extra is placed between priority and created, and its lines must come in the order the
    // program writes them, as in "deps: [b]\naliases: [d]\n". Expected texts are built with this
    // same function, so a key in another place would fail the comparison after a rewrite.
    return fmt::format("---\ntitle: {}\nstatus: open\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n",
                       title, extra);
  }

  // The initialiser of repo reads dir, so dir has to be declared first. repo is not const because
  // one test points it at a fresh repository for each of its cases.
  testutil::TempDir dir, home;
  std::string repo = dir.Path() + "/repo";
};

TEST_F(MoveRemove, RmRefusesDependentsUnlessTheirDepsAreDropped) {
  Issue("a");
  Issue("b", "deps: [a]\n");
  Issue("c", "deps: [a]\n");
  testutil::Snapshot before = Files();
  testutil::ExpectOutcome(Run({"rm", "a"}), {"",
                                             "dornic: .dornic/issues/a.md: issue a is a dependency of b, c; pass "
                                             "--drop-deps to remove those deps entries\nhint: dornic rm --help\n",
                                             1});
  // The refusal must come before any write: neither the Issue nor its dependents may have changed.
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");

  testutil::ExpectOutcome(Run({"rm", "a", "--drop-deps"}), {"id: a\npath: .dornic/issues/a.md\ndeps_dropped: [b, c]\n", "", 0});
  EXPECT_FALSE(Exists(".dornic/issues/a.md"));
  // a was the only entry, so the whole deps line goes; no empty list is left behind.
  EXPECT_EQ(Read(".dornic/issues/b.md"), issueText("b"));
  EXPECT_EQ(Read(".dornic/issues/c.md"), issueText("c"));
}

TEST_F(MoveRemove, RmReportsDroppedRelatedEntriesInEveryForm) {
  struct Case {
    std::string form;
    bool isRelated;
    std::string want;
  };
  // The text form leaves out a list that is empty, while --kv and --json print both lists whether
  // or not anything was dropped. A script reading those two forms can rely on the keys being
  // there.
  const Case cases[] = {
      {"", true, "id: x\npath: .dornic/issues/x.md\nrelated_dropped: [r1, r2]\n"},
      {"--kv", true, "ID=x\nPATH=.dornic/issues/x.md\nDEPS_DROPPED=\nRELATED_DROPPED=[r1, r2]\nSTATUS=ok\n"},
      {"--json", true,
       R"({"schema":1,"kind":"issue-remove","data":{"id":"x","path":".dornic/issues/x.md","deps_dropped":[],"related_dropped":["r1","r2"]},"elsewhere":[],"warnings":[]})"
       "\n"},
      {"", false, "id: x\npath: .dornic/issues/x.md\n"},
      {"--kv", false, "ID=x\nPATH=.dornic/issues/x.md\nDEPS_DROPPED=\nRELATED_DROPPED=\nSTATUS=ok\n"},
      {"--json", false,
       R"({"schema":1,"kind":"issue-remove","data":{"id":"x","path":".dornic/issues/x.md","deps_dropped":[],"related_dropped":[]},"elsewhere":[],"warnings":[]})"
       "\n"},
  };
  // The removal in the turn before deleted x and may have rewritten r1 and r2, so all three are
  // written again.
  for (const Case& c : cases) {
    Issue("x", "aliases: [ex]\n");
    // One names it by its id, the other by its Alias.
    Issue("r1", c.isRelated ? "related: [x]\n" : "");
    // Only the entry that resolves to x is dropped: [ex, r1] becomes [r1]. The unrelated variant
    // starts out with [r1], so the same expected files serve both variants.
    Issue("r2", c.isRelated ? "related: [ex, r1]\n" : "related: [r1]\n");
    std::vector<std::string> args = {"rm", "x"};
    if (!c.form.empty()) args.push_back(c.form);
    testutil::ExpectOutcome(Run(args), {c.want, "", 0}, c.form);
    EXPECT_FALSE(Exists(".dornic/issues/x.md"));
    EXPECT_EQ(Read(".dornic/issues/r1.md"), issueText("r1")) << c.form;
    EXPECT_EQ(Read(".dornic/issues/r2.md"), issueText("r2", "related: [r1]\n")) << c.form;
  }
}

TEST_F(MoveRemove, RmWarnsOfTheRefsOfLiveNotesItBreaks) {
  Issue("p");
  // The removal breaks the Refs to p.md and to p/plan.md, which lies in the directory of p; the
  // latter is reported with its #Step. src/gone.go has nothing to do with p, and pp.md merely
  // begins with the same letter, so neither draws a warning although neither exists.
  Note("n", "refs: [.dornic/issues/p.md, .dornic/issues/p/plan.md#Step, src/gone.go, .dornic/issues/pp.md]\n");
  // Retired Notes and everything below them are not checked.
  Note("r", "refs: [.dornic/issues/p.md]\nretired: true\n");
  // This Note is not retired itself; it is skipped because its parent r is.
  Note("r/below", "refs: [.dornic/issues/p.md]\n");
  testutil::Snapshot before = Files();
  testutil::ExpectOutcome(Run({"rm", "p"}),
                          {"warning: .dornic/knowledge/n.md: ref \".dornic/issues/p.md\": no such file or directory\n"
                           "warning: .dornic/knowledge/n.md: ref \".dornic/issues/p/plan.md#Step\": no such file or "
                           "directory\n"
                           "id: p\npath: .dornic/issues/p.md\n",
                           "", 0});
  // The Refs stay as they were: only the Issue's file is gone.
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "- .dornic/issues/p.md\n");
}

TEST_F(MoveRemove, RmNamesFilesItCouldNotCheckBeforeTheRefsItBroke) {
  Issue("p");
  // The opening bracket is never closed, so the file does not parse and the program cannot tell
  // whether it names p in deps or related.
  Write(".dornic/issues/bad.md", "---\ntitle: [broken\n---\n");
  Note("n", "refs: [.dornic/issues/p.md]\n");
  // An unreadable neighbour does not stop the removal. The run still exits 0, and the warnings say
  // what was left unchecked: first the finding on the file, then the skipped check, then the
  // broken Ref.
  testutil::ExpectOutcome(Run({"rm", "p"}),
                          {"warning: .dornic/issues/bad.md:2: invalid YAML frontmatter: did not find expected ',' or ']'\n"
                           "warning: .dornic/issues/bad.md: deps and related not checked for p: the file does not parse\n"
                           "warning: .dornic/knowledge/n.md: ref \".dornic/issues/p.md\": no such file or directory\n"
                           "id: p\npath: .dornic/issues/p.md\n",
                           "", 0});
}

TEST_F(MoveRemove, UsageRefusalsChangeNothing) {
  Issue("a");
  Note("k");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Wrong usage exits 2 and prints nothing to standard output. A --parent that is empty, blank or
  // written as "--parent=" is refused in the same words, even next to a valid new id, and the top
  // of the tree has to be asked for with ".".
  const Case cases[] = {
      {{"rm", "a", "b"}, "dornic: accepts 1 arg(s), received 2\nhint: dornic rm --help\n"},
      {{"know", "rm", "k", "--drop-deps"}, "dornic: unknown flag: --drop-deps\nhint: dornic know rm --help\n"},
      {{"mv", "a", "b", "c"}, "dornic: accepts between 1 and 2 arg(s), received 3\nhint: dornic mv --help\n"},
      {{"mv", "a"}, "dornic: mv needs a new id, --parent, or both\nhint: dornic mv --help\n"},
      {{"know", "mv", "k"}, "dornic: know mv needs a new id, --parent, or both\nhint: dornic know mv --help\n"},
      {{"mv", "a", "--parent", ""}, "dornic: --parent needs an id or \".\"\nhint: dornic mv --help\n"},
      {{"mv", "a", "b", "--parent", "  "}, "dornic: --parent needs an id or \".\"\nhint: dornic mv --help\n"},
      {{"know", "mv", "k", "--parent="}, "dornic: --parent needs an id or \".\"\nhint: dornic know mv --help\n"},
  };
  testutil::Snapshot before = Files();
  for (const Case& c : cases) testutil::ExpectOutcome(Run(c.args), {"", c.err, 2}, fmt::format("{}", fmt::join(c.args, " ")));
  // --kv is no flag of know rm either; the failure comes in the form it asked for.
  testutil::ExpectOutcome(Run({"know", "rm", "k", "--kv"}),
                          {"MESSAGE=unknown flag: --kv\nHINT=dornic know rm --help\nSTATUS=invalid\n", "", 2});
  // One snapshot from before the loop is enough, since none of the runs may change a file.
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

// A refusal of what the command asks names a command that shows why: the
// listing of the node's children when they stand in the way (a closed Issue
// or a retired Note among them, which the plain listing leaves out), the
// command's help for a bad new id or a children directory holding another
// file, and check only for what check reports. Each hint runs as printed.
TEST_F(MoveRemove, RefusalsHintACommandThatShowsTheCause) {
  Issue("p");
  // The child lies below issues-closed while p itself lies below issues; it still counts as a
  // child of p and blocks the removal. The hint needs --all to show it.
  Write(".dornic/issues-closed/p/c.md",
        "---\ntitle: c\nstatus: done\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\nclosed: "
        "2026-10-12T09:30:00Z\nreason: done\n---\n");
  Issue("s");
  // A plain file makes the children directory non-empty without being a child. check would not
  // show it, so the hint for s is the command's help.
  Write(".dornic/issues/s/notes.txt", "kept\n");
  Issue("t");
  // A directory without its node file is something check does report, so the hint for t is check,
  // which then exits 1 because it has a finding.
  std::filesystem::create_directories(repo + "/.dornic/issues/t/stray");
  Note("k");
  Note("k/r", "retired: true\n");
  Note("m");
  Write(".dornic/knowledge/m/notes.txt", "kept\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;   // the refusal, hint included
    int hintCode;      // what the hint exits with
    std::string shown;  // what the hint prints
  };
  const std::string listing = "dornic list --tree --all --parent p\n";
  const std::string tree = "dornic know tree --retired --background k\n";
  // The order of the fields is the refused command, the end of its error text, the exit code of
  // the hinted command and a piece of what that command prints. All hints but the one to check
  // exit 0.
  const Case cases[] = {
      {{"rm", "p"}, "dornic: .dornic/issues/p.md: issue p has 1 child issue; remove or move them first\nhint: " + listing,
       0, "  c  done  P2  c\n"},
      {{"mv", "p", "--parent", "c"},
       "dornic: .dornic/issues/p.md: cannot move an issue below itself or its own descendants: p cannot go below "
       "c\nhint: " +
           listing,
       0, "  c  done  P2  c\n"},
      {{"mv", "p", "Bad_Id"},
       "dornic: invalid id \"Bad_Id\": upper-case letter \"B\"; ids are lower-case\nhint: dornic mv --help\n",
       0, "Rename an issue or move it below another\n"},
      {{"rm", "s"},
       "dornic: .dornic/issues/s: the issue's children directory still holds 1 entry; remove them first\nhint: dornic rm "
       "--help\n",
       0, "Remove an issue that has no children\n"},
      {{"rm", "t"},
       "dornic: .dornic/issues/t: the issue's children directory still holds 1 entry; remove them first\nhint: dornic "
       "check\n",
       1, ".dornic/issues/t/stray: directory without its node file"},
      {{"know", "rm", "k"}, "dornic: .dornic/knowledge/k.md: Note k has 1 child Note; remove or move them first\nhint: " + tree,
       0, "  r  Note\n"},
      {{"know", "mv", "k", "--parent", "r"},
       "dornic: .dornic/knowledge/k.md: cannot move a Note below itself or its own descendants: k cannot go below "
       "r\nhint: " +
           tree,
       0, "  r  Note\n"},
      {{"know", "mv", "k", "Bad_Id"},
       "dornic: invalid id \"Bad_Id\": upper-case letter \"B\"; ids are lower-case\nhint: dornic know mv --help\n",
       0, "Rename a Note or move it below another\n"},
      {{"know", "rm", "m"},
       "dornic: .dornic/knowledge/m: the Note's children directory still holds 1 entry; remove them first\nhint: "
       "dornic know rm --help\n",
       0, "Remove a Note that has no children\n"},
  };
  // Taken once before the loop: a refusal in one case must leave the files as the next case
  // expects them.
  testutil::Snapshot before = Files();
  for (const Case& c : cases) {
    const std::string name = fmt::format("{}", fmt::join(c.args, " "));
    Outcome refused = Run(c.args);
    EXPECT_EQ(refused.code, 1) << name;
    EXPECT_EQ(refused.out, "") << name;
    // The refresh warns of the stray directory before the refusal.
    EXPECT_TRUE(refused.err.ends_with(c.err)) << name << ":\n" << refused.err;
    EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "") << name;

    // The marker is 14 characters long, its newline included, so hint begins right after the
    // program name, for example "rm --help\n". Searching from the end picks the last hint printed.
    const std::string hint = refused.err.substr(refused.err.rfind("\nhint: dornic ") + 14);
    std::vector<std::string> args;
    // Splits the hint at spaces and relies on its closing newline to end the last word. For "rm
    // --help\n", 10 characters, the first word ends at 2 and the second runs from 3 to 9; at is
    // then 10 and the loop stops. Quoted arguments are not handled, and the hints above have none.
    for (std::size_t at = 0; at < hint.size() - 1;) {
      std::size_t end = hint.find_first_of(" \n", at);
      args.push_back(hint.substr(at, end - at));
      at = end + 1;
    }
    Outcome ran = Run(args);
    EXPECT_EQ(ran.code, c.hintCode) << hint << ran.err;
    // Both streams are searched, so the case need not say which of them the hinted command writes
    // to.
    EXPECT_NE((ran.out + ran.err).find(c.shown), std::string::npos) << hint << ran.out << ran.err;
  }
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

// The steps build on one another: a becomes b, b goes below p and back to the top, then d becomes
// e below b and returns as well. A change to one step shifts what the later ones expect.
TEST_F(MoveRemove, MvRenamesReparentsAndReturnsToTheTop) {
  Issue("a");
  Issue("p");
  Issue("d", "deps: [a]\n");
  Note("k", "refs: [.dornic/issues/a.md#Intro]\n");

  Outcome renamed = Run({"mv", "a", "b"});
  testutil::ExpectOutcome(renamed, {fmt::format("id: b\npath: .dornic/issues/b.md\netag: {}\nrefs_rewritten: [k]\n",
                                                ETag(".dornic/issues/b.md")),
                                    "", 0});
  EXPECT_FALSE(Exists(".dornic/issues/a.md"));
  // Only the id changes. The title stays "a", and the old id is kept as an alias, which the move
  // by "--parent a" further down relies on.
  EXPECT_EQ(Read(".dornic/issues/b.md"), issueText("a", "aliases: [a]\n"));
  EXPECT_EQ(Read(".dornic/issues/d.md"), issueText("d", "deps: [b]\n"));
  // The path in the Ref follows the file and the fragment #Intro is kept.
  EXPECT_EQ(Read(".dornic/knowledge/k.md"), "---\ntitle: Note\nrefs: [.dornic/issues/b.md#Intro]\n---\n");

  Outcome below = Run({"mv", "b", "--parent", "p", "--json"});
  // The expected JSON goes through fmt::format to get the etag in, so its literal braces are
  // doubled. Expected texts that are not formatted use single ones.
  testutil::ExpectOutcome(
      below,
      {fmt::format(
           R"({{"schema":1,"kind":"issue-write","data":{{"etag":"{}","id":"b","path":".dornic/issues/p/b.md","refs_rewritten":["k"]}},"elsewhere":[],"warnings":[]}})"
           "\n",
           ETag(".dornic/issues/p/b.md")),
       "", 0});
  // The id stays b here, but its path changes, so the Refs that name the file have to be rewritten
  // for a move as well as for a rename.
  EXPECT_EQ(Read(".dornic/knowledge/k.md"), "---\ntitle: Note\nrefs: [.dornic/issues/p/b.md#Intro]\n---\n");

  Outcome top = Run({"mv", "b", "--parent", ".", "--kv"});
  testutil::ExpectOutcome(top,
                          {fmt::format("ID=b\nPATH=.dornic/issues/b.md\nETAG={}\nREFS_REWRITTEN=[k]\nSTATUS=ok\n",
                                       ETag(".dornic/issues/b.md")),
                           "", 0});
  // b was the only entry in the directory, so moving it out removes the directory too.
  EXPECT_FALSE(Exists(".dornic/issues/p"));

  // A rename and a move in one step, by an Alias; no Note names d.
  Outcome both = Run({"mv", "d", "e", "--parent", "a"});
  testutil::ExpectOutcome(both, {fmt::format("id: e\npath: .dornic/issues/b/e.md\netag: {}\n", ETag(".dornic/issues/b/e.md")),
                                 "", 0});
  // The title is still d and the old id becomes an alias. deps already read [b] from the first
  // rename, and the move leaves them alone.
  EXPECT_EQ(Read(".dornic/issues/b/e.md"), issueText("d", "deps: [b]\naliases: [d]\n"));
  Outcome last = Run({"mv", "e", "--parent", ".", "--kv"});
  // No Ref was rewritten, yet the KV form prints the empty key, whereas the text form of the step
  // before left the line out.
  testutil::ExpectOutcome(last,
                          {fmt::format("ID=e\nPATH=.dornic/issues/e.md\nETAG={}\nREFS_REWRITTEN=\nSTATUS=ok\n",
                                       ETag(".dornic/issues/e.md")),
                           "", 0});
}

// The directory a removal or move empties cannot be removed when its parent
// is immutable: the write stands, and a warning names the directory.
TEST_F(MoveRemove, AnEmptiedDirectoryThatStaysIsAWarning) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string frozen;  // the directory made immutable
    std::string out;     // what follows the warning, in the text form
  };
  // {0} is used twice and stands for the frozen directory, so one template serves Issues and
  // Notes.
  const std::string warning = "warning: {0}/p: remove {0}/p: operation not permitted; the empty directory was not removed\n";
  // The outputs of the two moves still hold a {} for the etag, which is known only after the run.
  // Those of the two removals have none.
  const Case cases[] = {
      {"rm", {"rm", "k"}, ".dornic/issues", "id: k\npath: .dornic/issues/p/k.md\n"},
      {"mv", {"mv", "k", "--parent", "q"}, ".dornic/issues", "id: k\npath: .dornic/issues/q/k.md\netag: {}\n"},
      {"know rm", {"know", "rm", "k"}, ".dornic/knowledge", "id: k\npath: .dornic/knowledge/p/k.md\n"},
      {"know mv", {"know", "mv", "k", "--parent", "q"}, ".dornic/knowledge",
       "id: k\npath: .dornic/knowledge/q/k.md\netag: {}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir fresh;
    // Run and the file helpers all go through repo, so pointing it at the fresh repository is
    // enough to make them work there.
    repo = fresh.Path() + "/repo";
    testutil::NewStoreRepo(repo);
    const bool isNote = c.args[0] == "know";
    // q/other is there so that the directory q exists before the freeze. No entry can be added to
    // or removed from an immutable directory, so the move could not create q afterwards; writing
    // q/k.md and deleting p/k.md happen one level down and still work.
    for (std::string_view rel : {"p", "p/k", "q", "q/other"}) isNote ? Note(rel) : Issue(rel);
    Outcome got;
    {
      // The inner block keeps frozen alive for the run alone. Setting the flag needs rights and a
      // file system that supports it, so the test is skipped where it does not take.
      testutil::Immutable frozen(repo + "/" + c.frozen);
      if (!frozen.Held()) GTEST_SKIP() << "the file system refuses chattr +i";
      got = Run(c.args);
    }
    const std::string moved = c.frozen + "/q/k.md";
    // An output without {} is used as it is; otherwise the etag of the moved file is filled in. If
    // that file is missing the etag is left empty, so the comparison below fails with a readable
    // difference instead of an error from reading the file.
    const std::string out = c.out.find("{}") == std::string::npos
                                ? c.out
                                : fmt::format(fmt::runtime(c.out), Exists(moved) ? ETag(moved) : "");
    testutil::ExpectOutcome(got, {fmt::format(fmt::runtime(warning), c.frozen) + out, "", 0});
    // The node file is gone although its directory could not be removed: the failed clean-up does
    // not undo the write, and the exit code stays 0.
    EXPECT_FALSE(Exists(c.frozen + "/p/k.md"));
    EXPECT_TRUE(Exists(c.frozen + "/p"));
  }
}

// Under --json the same warning is an entry of the warnings array, without the "warning: " prefix,
// and nothing goes to standard error.
TEST_F(MoveRemove, TheWarningOfAnEmptiedDirectoryInJSON) {
  Issue("p");
  // k is the only entry below p, so removing it empties the directory that the freeze then keeps
  // in place.
  Issue("p/k");
  Outcome got;
  {
    testutil::Immutable frozen(repo + "/.dornic/issues");
    if (!frozen.Held()) GTEST_SKIP() << "the file system refuses chattr +i";
    got = Run({"rm", "k", "--json"});
  }
  testutil::ExpectOutcome(
      got,
      {R"({"schema":1,"kind":"issue-remove","data":{"id":"k","path":".dornic/issues/p/k.md","deps_dropped":[],"related_dropped":[]},"elsewhere":[],)"
       R"("warnings":[".dornic/issues/p: remove .dornic/issues/p: operation not permitted; the empty directory was not removed"]})"
       "\n",
       "", 0});
}

TEST_F(MoveRemove, MvRefusalsNameTheShowCommandOfTheKind) {
  Issue("a");
  Issue("b");
  Note("k");
  Note("m");
  testutil::Snapshot before = Files();
  // The etag is compared before anything is moved. Because the refusal leaves a.md unchanged, its
  // etag can be read in the same call as the run, whichever is evaluated first.
  testutil::ExpectOutcome(Run({"mv", "a", "--parent", "b", "--if-match", "0000000000000000"}),
                          {"",
                           fmt::format("dornic: .dornic/issues/a.md: etag 0000000000000000 does not match the file's "
                                       "etag {}; show the issue again\nhint: dornic show a\n",
                                       ETag(".dornic/issues/a.md")),
                           1});
  EXPECT_EQ(Run({"show", "a"}).code, 0);  // the hint runs as printed
  // The new id is already in use, and the hint shows m, the Note that holds it, not k, the one to
  // be moved.
  Outcome taken = Run({"know", "mv", "k", "m"});
  EXPECT_EQ(taken.code, 1);
  EXPECT_TRUE(taken.err.ends_with("\nhint: dornic know show m\n")) << taken.err;
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

TEST_F(MoveRemove, MvShowsFindingsBelowTheMovedDirectoryAtTheirNewPaths) {
  Issue("a");
  Issue("p");
  // The unknown key makes this child a file with a finding. It moves along with a, so its warning
  // must carry a path that exists after the move.
  Write(".dornic/issues/a/q.md", issueText("q", "bogus: 1\n"));
  Write(".dornic/issues/bad.md", "---\ntitle: [broken\n---\n");
  const std::string unknownKey =
      ":6: unknown key \"bogus\"; an issue has title, status, type, priority, labels, deps, related, plan, standing, "
      "aliases, created, closed, reason and ext\n";
  const std::string broken = "warning: .dornic/issues/bad.md:2: invalid YAML frontmatter: did not find expected ',' or ']'\n";
  // The index's findings keep their order, sorted by the paths before the move.
  Outcome below = Run({"mv", "a", "--parent", "p"});
  // Before the move a/q.md sorts ahead of bad.md, so its warning comes first even though its new
  // path, p/a/q.md, would sort after it. In the rename below the old path is already p/a/q.md, and
  // bad.md leads.
  testutil::ExpectOutcome(below, {"warning: .dornic/issues/p/a/q.md" + unknownKey + broken +
                                      fmt::format("id: a\npath: .dornic/issues/p/a.md\netag: {}\n", ETag(".dornic/issues/p/a.md")),
                                  "", 0});
  // A rename reads the other Issues; those it cannot read are named at their
  // places after the move, with the old id.
  Outcome renamed = Run({"mv", "a", "z"});
  testutil::ExpectOutcome(renamed, {broken + "warning: .dornic/issues/p/z/q.md" + unknownKey +
                                        "warning: .dornic/issues/bad.md: deps and related not checked for a: the file does "
                                        "not parse\n"
                                        "warning: .dornic/issues/p/z/q.md: deps and related not checked for a: the file does "
                                        "not parse\n" +
                                        fmt::format("id: z\npath: .dornic/issues/p/z.md\netag: {}\n", ETag(".dornic/issues/p/z.md")),
                                    "", 0});
  // The child was moved as it stood: a file that does not parse is not rewritten, so its unknown
  // key survives.
  EXPECT_EQ(Read(".dornic/issues/p/z/q.md"), issueText("q", "bogus: 1\n"));
}

TEST_F(MoveRemove, KnowMvAndKnowRmRefreshTheAgentsBlock) {
  Write(".dornic/knowledge/rel.md", "---\ntitle: Release steps\n---\n");
  // old names rel in two ways, by path in refs and by id in superseded-by. The rename has to
  // follow both, and the removal at the end treats them differently.
  Note("old", "refs: [.dornic/knowledge/rel.md]\nsuperseded-by: [rel]\n");
  Note("old/child");
  // Writes AGENTS.md with its first block. The later steps only make sense if that worked, hence
  // ASSERT.
  ASSERT_EQ(Run({"agents"}).code, 0);
  ASSERT_NE(Read("AGENTS.md").find("- `rel`: Release steps\n"), std::string::npos);

  Outcome renamed = Run({"know", "mv", "rel", "steps"});
  // old is listed under refs_rewritten for its Ref. The changed superseded-by shows only in the
  // file, which is why the file is compared below.
  testutil::ExpectOutcome(renamed, {fmt::format("id: steps\npath: .dornic/knowledge/steps.md\netag: {}\nrefs_rewritten: "
                                                "[old]\nrefreshed: AGENTS.md\n",
                                                ETag(".dornic/knowledge/steps.md")),
                                    "", 0});
  EXPECT_EQ(Read(".dornic/knowledge/old.md"),
            "---\ntitle: Note\nrefs: [.dornic/knowledge/steps.md]\nsuperseded-by: [steps]\n---\n");
  EXPECT_EQ(Read(".dornic/knowledge/steps.md"), "---\ntitle: Release steps\naliases: [rel]\n---\n");
  EXPECT_NE(Read("AGENTS.md").find("- `steps`: Release steps\n"), std::string::npos);
  // The backquotes keep the search to the id as the block prints it; the old id must not appear
  // there although it lives on as an alias of steps.
  EXPECT_EQ(Read("AGENTS.md").find("`rel`"), std::string::npos);

  // Below the top level the block does not change, so nothing is refreshed.
  Outcome child = Run({"know", "mv", "child", "kid", "--json"});
  testutil::ExpectOutcome(
      child,
      {fmt::format(
           R"({{"schema":1,"kind":"note-write","data":{{"etag":"{}","id":"kid","path":".dornic/knowledge/old/kid.md","refs_rewritten":[]}},"elsewhere":[],"warnings":[]}})"
           "\n",
           ETag(".dornic/knowledge/old/kid.md")),
       "", 0});

  // The Ref naming the removed Note stays and is reported; the superseded-by
  // entry is dropped.
  testutil::ExpectOutcome(
      Run({"know", "rm", "steps", "--json"}),
      {R"({"schema":1,"kind":"note-remove","data":{"id":"steps","path":".dornic/knowledge/steps.md","superseded_by_dropped":["old"],"agents":"refreshed"},"elsewhere":[],"warnings":[".dornic/knowledge/old.md: ref \".dornic/knowledge/steps.md\": no such file or directory"]})"
       "\n",
       "", 0});
  // The Ref is kept even though its target is gone, and the superseded-by line disappears with its
  // only entry.
  EXPECT_EQ(Read(".dornic/knowledge/old.md"), "---\ntitle: Note\nrefs: [.dornic/knowledge/steps.md]\n---\n");
  EXPECT_EQ(Read("AGENTS.md").find("`steps`"), std::string::npos);
  // kid lies below old, so its removal leaves the block alone and the output has no refreshed
  // line.
  testutil::ExpectOutcome(Run({"know", "rm", "kid"}), {"id: kid\npath: .dornic/knowledge/old/kid.md\n", "", 0});
}

TEST_F(MoveRemove, KnowMvWarnsWhenTheBlockCannotBeRefreshedOrANoteRead) {
  Note("x");
  Write(".dornic/knowledge/bad.md", "---\ntitle: [broken\n---\n");
  // With an opening marker and no closing one the end of the block is unknown, so the program must
  // leave the file alone.
  Write("AGENTS.md", "<!-- BEGIN DORNIC -->\n");
  Outcome moved = Run({"know", "mv", "x", "y"});
  // The rename stands and exits 0 in spite of three warnings: the unreadable Note, the checks
  // skipped for it, and the block that was not refreshed.
  testutil::ExpectOutcome(
      moved,
      {"warning: .dornic/knowledge/bad.md:2: invalid YAML frontmatter: did not find expected ',' or ']'\n"
       "warning: .dornic/knowledge/bad.md: superseded-by and refs not checked for x: the file does not parse\n"
       "warning: AGENTS.md:1: <!-- BEGIN DORNIC --> is never closed by <!-- END DORNIC -->; the dornic block was not "
       "refreshed\n" +
           fmt::format("id: y\npath: .dornic/knowledge/y.md\netag: {}\n", ETag(".dornic/knowledge/y.md")),
       "", 0});
  EXPECT_EQ(Read("AGENTS.md"), "<!-- BEGIN DORNIC -->\n");
}

TEST_F(MoveRemove, HelpOfTheFourCommandsFollowsTheirKind) {
  struct Case {
    std::vector<std::string> args;
    std::string head, flags;
  };
  // The flag lists are complete, so they also pin what is absent: the Note commands have no --kv,
  // and --drop-deps belongs to rm alone. The help line names just the last word of the command,
  // "help for rm" for know rm too.
  const Case cases[] = {
      {{"rm"},
       "Remove an issue that has no children\n\nUsage:\n  dornic rm <id|alias|prefix> [--if-match <etag>] [--drop-deps] [flags]\n",
       "Flags:\n"
       "      --drop-deps         remove the deps entries of the issues that depend on it instead of refusing\n"
       "  -h, --help              help for rm\n"
       "      --if-match string   only remove when the file's etag is this one (see show)\n"
       "      --kv                print KEY=VALUE lines ending in STATUS=\n"},
      {{"know", "rm"},
       "Remove a Note that has no children\n\nUsage:\n  dornic know rm <id|alias|prefix> [--if-match <etag>] [flags]\n",
       "Flags:\n"
       "  -h, --help              help for rm\n"
       "      --if-match string   only remove when the file's etag is this one (see know show)\n"},
      {{"mv"},
       "Rename an issue or move it below another\n\nUsage:\n  dornic mv <id|alias|prefix> [<new-id>] [--parent "
       "<id|alias|prefix|.>] [--if-match <etag>] [flags]\n",
       "Flags:\n"
       "  -h, --help              help for mv\n"
       "      --if-match string   only move when the file's etag is this one (see show)\n"
       "      --kv                print KEY=VALUE lines ending in STATUS=\n"
       "      --parent string     move the issue below this one; . moves it to the top of the tree\n"},
      {{"know", "mv"},
       "Rename a Note or move it below another\n\nUsage:\n  dornic know mv <id|alias|prefix> [<new-id>] [--parent "
       "<id|alias|prefix|.>] [--if-match <etag>] [flags]\n",
       "Flags:\n"
       "  -h, --help              help for mv\n"
       "      --if-match string   only move when the file's etag is this one (see know show)\n"
       "      --parent string     move the Note below this one; . moves it to the top of the tree\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--help");
    Outcome help = Run(args);
    const std::string name = fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(help.code, 0) << name;
    EXPECT_EQ(help.err, "") << name;
    EXPECT_TRUE(help.out.starts_with(c.head)) << help.out;
    // The blank line before and the Global Flags heading after enclose the list, so a flag added
    // or missing at either end fails as well.
    EXPECT_NE(help.out.find("\n\n" + c.flags + "\nGlobal Flags:\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("never runs git"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace dornic::cli
