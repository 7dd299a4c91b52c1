// check, fmt, export and reindex run as the built program on small stores.

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agents/block.h"
#include "cli/admin.h"
#include "lock/locks.h"
#include "store/store.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;
using V = std::vector<std::string>;

// The keys stand in the order that fmt writes, so the result also serves as the expected text of a
// formatted file. A status of "done" adds the closed and reason lines; other statuses leave them
// out.
std::string issue(std::string_view status = "open", std::string_view title = "T") {
  const bool closed = status == "done";
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n{}---\n", title,
                     status, closed ? "closed: 2026-10-12T09:30:00Z\nreason: r\n" : "");
}

// Both data and warnings are pasted in as raw JSON, so a caller passing a warning must include its
// quotes, as in R"("moved: ...")". The doubled braces are format escapes, and the newline sits in
// a literal of its own because a raw string would keep the backslash.
std::string envelope(std::string_view kind, std::string_view data, std::string_view warnings = "") {
  return fmt::format(R"({{"schema":1,"kind":"{}","data":{},"elsewhere":[],"warnings":[{}]}})"
                     "\n",
                     kind, data, warnings);
}

class AdminRun : public ::testing::Test {
 protected:
  void SetUp() override { testutil::NewStoreRepo(repo); }
  Outcome Run(V args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); }
  void Write(std::string_view rel, std::string_view data) { testutil::WriteFile(repo + "/" + std::string(rel), data); }
  std::string Read(std::string_view rel) { return testutil::ReadFile(repo + "/" + std::string(rel)); }
  // The git directory is left out, so a comparison of two snapshots sees the working tree and not
  // what git or the index file changes.
  testutil::Snapshot Files() { return testutil::TakeSnapshot(repo, {".git/"}); }
  testutil::TempDir dir, home;
  // Members are initialised in the order of declaration, so dir has to stay above repo.
  std::string repo = dir / "repo";
};

TEST_F(AdminRun, CheckOfACleanStorePrintsNothing) {
  Write(".dornic/issues/a.md", issue());
  testutil::ExpectOutcome(Run({"check"}), {"", "", 0});
  testutil::ExpectOutcome(Run({"check", "--json"}), {envelope("check", "[]"), "", 0});
}

TEST_F(AdminRun, CheckListsEachProblemAndFailsWithoutAMessage) {
  // A valid issue beside the bad Notes: it must add no line to the list.
  Write(".dornic/issues/a.md", issue());
  Write(".dornic/knowledge/n.md", "---\ntitle: N\nnosuch: 1\n---\n");
  Write(".dornic/knowledge/m.md", "---\nrefs: [x]\n---\n");
  const auto before = Files();
  Outcome got = Run({"check"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out,
            ".dornic/knowledge/m.md: title is required\n"
            ".dornic/knowledge/m.md:2: ref \"x\": no such file or directory\n"
            ".dornic/knowledge/n.md:3: unknown key \"nosuch\"; a Note has title, labels, refs, retired, superseded-by and "
            "aliases\n");
  // Reporting problems must not change the store's files.
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
  testutil::ExpectOutcome(
      Run({"check", "--json"}),
      {envelope("check",
                R"([{"path":".dornic/knowledge/m.md","line":0,"code":"field","message":"title is required"},)"
                R"({"path":".dornic/knowledge/m.md","line":2,"code":"broken-ref","message":"ref \"x\": no such file or directory"},)"
                R"({"path":".dornic/knowledge/n.md","line":3,"code":"frontmatter","message":"unknown key \"nosuch\"; a Note has title, labels, refs, retired, superseded-by and aliases"}])"),
       "", 1});
}

TEST_F(AdminRun, CheckMovesAClosedIssueToItsRoot) {
  Write(".dornic/issues/a.md", issue("done"));
  // A move is not a problem: the exit code stays 0. In the JSON form below, data is an empty list
  // and the moved line goes into the warnings.
  testutil::ExpectOutcome(Run({"check"}), {"moved: a -> .dornic/issues-closed/a.md\n", "", 0});
  EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/a.md"));
  EXPECT_EQ(Read(".dornic/issues-closed/a.md"), issue("done"));
  // A second issue is needed because the first run has already moved a.
  Write(".dornic/issues/b.md", issue("done"));
  testutil::ExpectOutcome(Run({"check", "--json"}),
                          {envelope("check", "[]", R"("moved: b -> .dornic/issues-closed/b.md")"), "", 0});
}

TEST_F(AdminRun, CheckRejoinsAnIssueThatAMergeSplit) {
  auto git = [&](const V& args) { return testutil::Git(repo, args); };
  Write(".dornic/issues/a.md", issue() + "\nBody.\n\nMore.\n\nEnd.\n");
  git({"add", "-A"});
  git({"commit", "-q", "-m", "file"});
  git({"checkout", "-q", "-b", "close"});
  // The closing branch removes the open file and adds a closed one, while main edits the open
  // file. Without a detected rename, git sees a deletion against an edit and leaves both files for
  // check to join.
  std::filesystem::remove(repo + "/.dornic/issues/a.md");
  // The close adds enough to the file that git sees no rename.
  const std::string closing = "\n## Log\n\n- 2026-10-12 ana: " + std::string(400, 'x') + "\n";
  Write(".dornic/issues-closed/a.md", issue("done") + "\nBody.\n\nMore.\n\nEnd.\n" + closing);
  git({"add", "-A"});
  git({"commit", "-q", "-m", "close"});
  git({"checkout", "-q", "main"});
  Write(".dornic/issues/a.md", issue() + "\nBody, edited.\n\nMore.\n\nEnd.\n");
  git({"commit", "-q", "-am", "edit"});
  // The merge is expected to conflict. Running it through a shell alias turns its exit status into
  // output, "1", while the closing echo lets the git command itself succeed.
  EXPECT_EQ(git({"-c", "alias.try=!git merge -q --no-edit close >/dev/null 2>&1; echo $?", "try"}), "1\n");

  testutil::ExpectOutcome(Run({"check"}),
                          {"merged: a -> .dornic/issues-closed/a.md\n"
                           "hint: dornic stages nothing: once check reports no conflict, run git add -A .dornic and "
                           "commit the merge\n",
                           "", 0});
  EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/a.md"));
  // The joined file takes the status and the log from the closing branch and the edited body line
  // from main, so neither side's work is lost.
  EXPECT_EQ(Read(".dornic/issues-closed/a.md"), issue("done") + "\nBody, edited.\n\nMore.\n\nEnd.\n" + closing);
}

TEST_F(AdminRun, CheckHelpSaysHowToEndAMergeAndWhereJsonPutsTheHealLines) {
  const Outcome help = Run({"check", "--help"});
  ASSERT_EQ(help.code, 0) << help.err;
  for (std::string_view want :
       {"once check reports no conflict, run git add -A on the store directory and commit the merge.",
        "With --json the data is the list of problems as {path, line, code, message} objects; the warnings, each "
        "merged and moved line and the hint among them, are in the envelope's warnings member."})
    EXPECT_NE(help.out.find(want), std::string::npos) << want << "\n" << help.out;
}

TEST_F(AdminRun, CheckOutsideAStoreAndWithABrokenConfig) {
  // dir is the parent of the repository, so the search for a git repository finds none. This
  // failure goes to stderr with a hint, unlike the broken config below, which is listed on stdout
  // as a problem of the store.
  testutil::ExpectOutcome(testutil::RunDornic({{"check"}, dir.Path(), "", home.Path()}),
                          {"", fmt::format("dornic: working directory {} is not inside a git repository\nhint: run dornic from inside the repository\n", dir.Path()), 1});
  // The unknown key is on the second line, hence the ":2: " in the expected prefix.
  Write(".dornic/config.yaml", "format: 8\nnosuch: 1\n");
  Outcome got = Run({"check"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(got.out.starts_with(".dornic/config.yaml:2: ")) << got.out;
}

TEST_F(AdminRun, FmtRewritesAndCheckOnlyLists) {
  // The same keys and values as issue(), but with status ahead of title. Formatting must therefore
  // give exactly issue(), which is compared below.
  const std::string messy = "---\nstatus: open\ntitle: T\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n";
  Write(".dornic/issues/a.md", messy);
  Write(".dornic/issues/b.md", issue());
  Write(".dornic/knowledge/n.md", "---\ntitle:   N\n---\n");
  const auto before = Files();
  // With --check the exit code tells whether something would change: 1 here for two files, and 0
  // further down once the store is formatted. b.md is in order already and is not listed.
  testutil::ExpectOutcome(Run({"fmt", "--check"}),
                          {".dornic/issues/a.md\n.dornic/knowledge/n.md\nwould format 2 files\n", "", 1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
  testutil::ExpectOutcome(Run({"fmt", "--check", "--json"}),
                          {envelope("fmt", R"({"paths":[".dornic/issues/a.md",".dornic/knowledge/n.md"]})"), "", 1});
  testutil::ExpectOutcome(Run({"fmt"}), {".dornic/issues/a.md\n.dornic/knowledge/n.md\nformatted 2 files\n", "", 0});
  EXPECT_EQ(Read(".dornic/issues/a.md"), issue());
  EXPECT_EQ(Read(".dornic/knowledge/n.md"), "---\ntitle: N\n---\n");
  // A second run finds nothing to do, which shows that fmt accepts its own output.
  testutil::ExpectOutcome(Run({"fmt"}), {"formatted 0 files\n", "", 0});
  testutil::ExpectOutcome(Run({"fmt", "--check"}), {"would format 0 files\n", "", 0});
  testutil::ExpectOutcome(Run({"fmt", "--json"}), {envelope("fmt", R"({"paths":[]})"), "", 0});
}

TEST_F(AdminRun, FmtUnderAnotherSessionsLockWarnsEvenWhenNothingChanged) {
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  lock::Claim claim{"work on b", "ana", "box", "ana", "main"};
  // The lock is taken in the test's own process, so the program started next meets it as held by
  // another session.
  ASSERT_TRUE(lock::ForWorktree(*st).Acquire(claim, "", false).has_value());
  Outcome got = Run({"fmt"});
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.err, "");
  // The store holds no file to reformat, yet the warning still comes, ahead of the count. A held
  // lock warns but does not fail the command.
  EXPECT_TRUE(got.out.starts_with("warning: ")) << got.out;
  EXPECT_NE(got.out.find("another session holds this worktree: the write landed"), std::string::npos) << got.out;
  EXPECT_TRUE(got.out.ends_with("\nformatted 0 files\n")) << got.out;
  // With --check nothing is written, so the same lock gives no warning.
  testutil::ExpectOutcome(Run({"fmt", "--check"}), {"would format 0 files\n", "", 0});
}

TEST_F(AdminRun, FmtLeavesAFileThatDoesNotParseWithAWarning) {
  // The bracket opens a YAML list that is never closed, so the frontmatter cannot be parsed. The
  // command still succeeds, and the file must keep its bytes because there is no parsed form to
  // write back.
  Write(".dornic/issues/a.md", "---\ntitle: [\n---\n");
  Outcome got = Run({"fmt"});
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(got.out.starts_with("warning: .dornic/issues/a.md:")) << got.out;
  EXPECT_TRUE(got.out.ends_with("\nformatted 0 files\n")) << got.out;
  EXPECT_EQ(Read(".dornic/issues/a.md"), "---\ntitle: [\n---\n");
}

TEST_F(AdminRun, ExportTwiceGivesTheSameBytes) {
  Write(".dornic/issues/a.md", issue());
  Write(".dornic/knowledge/n.md", "---\ntitle: N\n---\nBody.\n");
  const std::string site = repo + "/site";
  Outcome first = Run({"export", "--html", "site"});
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.code, 0);
  EXPECT_TRUE(first.out.starts_with("exported ")) << first.out;
  // The relative argument is resolved against the working directory, here the repository, and
  // printed as an absolute path.
  EXPECT_TRUE(first.out.ends_with(" pages to " + site + "\n")) << first.out;
  const auto once = testutil::TakeSnapshot(site);
  EXPECT_TRUE(once.contains(".dornic-export"));
  // A file that no export wrote. The second run must remove it, since the snapshots are compared
  // as whole directories, and must not count it, since the output has to equal the first run's.
  testutil::WriteFile(site + "/stray.html", "x");
  testutil::ExpectOutcome(Run({"export", "--html", "site"}), first);
  EXPECT_EQ(testutil::SnapshotDiff(once, testutil::TakeSnapshot(site)), "");
}

TEST_F(AdminRun, ExportRefusesAForeignDirectoryAndABlankValue) {
  // The directory has content but no .dornic-export file, so export must not take it over. The
  // refusal exits with 1, whereas the blank and the absent flag below are usage errors and exit
  // with 2.
  Write("foreign/keep.txt", "mine");
  Outcome got = Run({"export", "--html", "foreign"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "dornic: " + repo +
                         "/foreign: is not empty and holds no .dornic-export file, so it is not an export directory; "
                         "choose an empty or new directory\nhint: dornic export --help\n");
  EXPECT_EQ(Read("foreign/keep.txt"), "mine");
  // A value of two blanks counts as empty, not as a directory name.
  testutil::ExpectOutcome(Run({"export", "--html", "  "}),
                          {"", "dornic: --html is empty; name the directory to write into\nhint: dornic export --help\n", 2});
  testutil::ExpectOutcome(Run({"export"}),
                          {"", "dornic: required flag(s) \"html\" not set\nhint: dornic export --help\n", 2});
}

TEST_F(AdminRun, ReindexReportsTheIssuesAndTheAbsolutePath) {
  Write(".dornic/issues/a.md", issue());
  Write(".dornic/issues/b.md", issue());
  // The index is kept inside the git directory, so it never appears among the files of the working
  // tree.
  const std::string db = repo + "/.git/dornic/index.db";
  testutil::ExpectOutcome(Run({"reindex"}), {"reindexed 2 issues into " + db + "\n", "", 0});
  testutil::ExpectOutcome(Run({"reindex", "--json"}),
                          {envelope("reindex", fmt::format(R"({{"path":"{}","issues":2}})", db)), "", 0});
}


// config.yaml as store::Init writes it, declaring format.
std::string configAt(std::string text, int format) {
  // The text must still declare format 8. The 10 replaced characters are exactly "format: 8\n";
  // with configAt(text, 5) they become "format: 5\n" and the rest stays. If the line is absent,
  // find gives npos and replace throws std::out_of_range, so the function cannot be applied to its
  // own result for a lower format.
  const std::size_t at = text.find("format: 8\n");
  return text.replace(at, 10, fmt::format("format: {}\n", format));
}

TEST_F(AdminRun, UpgradeOfAStoreAtTheTargetOrAboveChangesNothing) {
  const auto before = Files();
  const std::string same = envelope(
      "upgrade", R"({"from":8,"to":8,"changed":false,"adds":[],"moved":[],"gitattributes":false})");
  testutil::ExpectOutcome(Run({"upgrade"}), {"store is already at format 8\n", "", 0});
  // A target below the store's format is no downgrade and no error: the result still reads from 8
  // to 8, unchanged, with exit code 0.
  testutil::ExpectOutcome(Run({"upgrade", "--format", "5", "--json"}), {same, "", 0});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

TEST_F(AdminRun, UpgradeRefusesAFormatOutOfRange) {
  // The store is lowered to 5 so that an upgrade is possible, and an unchanged snapshot then
  // proves that the value was refused before a write.
  Write(".dornic/config.yaml", configAt(Read(".dornic/config.yaml"), 5));
  const auto before = Files();
  // The values just outside the range at both ends, and a negative one, which must be read as the
  // flag's value.
  for (std::string value : {"9", "0", "-1"})
    testutil::ExpectOutcome(
        Run({"upgrade", "--format", value}),
        {"", "dornic: --format " + value + ": must be from 1 to 8\nhint: dornic upgrade --help\n", 2});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
}

TEST_F(AdminRun, UpgradeBelowTheClosedRootMovesNothing) {
  const std::string config = Read(".dornic/config.yaml");
  Write(".dornic/config.yaml", configAt(config, 5));
  Write(".dornic/issues/a.md", issue("done"));
  Write(".gitattributes", ".dornic/issues/**/*.md merge=dornic-log\n");
  // Closed issues get their own root at format 7. A target of 6 stops short of it, so the done
  // issue and .gitattributes stay as they are. The last line names format 5, one below the target.
  testutil::ExpectOutcome(Run({"upgrade", "--format", "6"}),
                          {"store format 5 \u2192 6\n"
                           "  6: config.yaml may name the Managed block's file (agents.file)\n"
                           "dornic releases that read at most format 5 can no longer read this store\n",
                           "", 0});
  // Comparing with configAt shows that the format line is all that changed in the config.
  EXPECT_EQ(Read(".dornic/config.yaml"), configAt(config, 6));
  EXPECT_EQ(Read(".dornic/issues/a.md"), issue("done"));
  EXPECT_EQ(Read(".gitattributes"), ".dornic/issues/**/*.md merge=dornic-log\n");
}

TEST_F(AdminRun, UpgradePastTheClosedRootMovesExtendsAndRefreshes) {
  const std::string config = Read(".dornic/config.yaml");
  Write(".dornic/config.yaml", configAt(config, 6));
  Write(".dornic/issues/a.md", issue("done"));
  Write(".dornic/issues/b.md", issue());
  Write(".gitattributes", ".dornic/issues/**/*.md merge=dornic-log\n");
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  // The block is written while the store is still at format 6, so it is current when the upgrade
  // starts. That is what earns the "refreshed" line; the next test has a block that is outdated
  // beforehand.
  ASSERT_TRUE(agents::Sync(repo, "AGENTS.md", st->KnowledgeDir(), agents::ShapeOf(*st), agents::ModeWrite).has_value());

  testutil::ExpectOutcome(Run({"upgrade"}),
                          {"store format 6 \u2192 8\n"
                           "  7: closed issues live in .dornic/issues-closed/\n"
                           "  8: issue files may carry an ext map that dornic keeps for other programs (ext)\n"
                           "moved: a -> .dornic/issues-closed/a.md\n"
                           "added .dornic/issues-closed/**/*.md merge=dornic-log to .gitattributes\n"
                           "refreshed: AGENTS.md\n"
                           "dornic releases that read at most format 7 can no longer read this store\n",
                           "", 0});
  // The config was made from this text by lowering its format line, so the upgrade to 8 has to
  // bring back the same bytes.
  EXPECT_EQ(Read(".dornic/config.yaml"), config);
  EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/a.md"));
  EXPECT_EQ(Read(".dornic/issues-closed/a.md"), issue("done"));
  EXPECT_EQ(Read(".dornic/issues/b.md"), issue());
  EXPECT_EQ(Read(".gitattributes"),
            ".dornic/issues/**/*.md merge=dornic-log\n.dornic/issues-closed/**/*.md merge=dornic-log\n");
  // st was opened before the upgrade, so the store is opened again to inspect the block against
  // the new shape.
  auto now = store::Open(repo);
  ASSERT_TRUE(now.has_value());
  auto block = agents::Sync(repo, "AGENTS.md", now->KnowledgeDir(), agents::ShapeOf(*now), agents::ModeInspect);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->State, agents::StateCurrent);
}

TEST_F(AdminRun, UpgradeLeavesABlockThatWasAlreadyOutdated) {
  Write(".dornic/config.yaml", configAt(Read(".dornic/config.yaml"), 6));
  Write("AGENTS.md", "<!-- BEGIN DORNIC -->\nold\n<!-- END DORNIC -->\n");
  const std::string agentsFile = Read("AGENTS.md");
  auto st = store::Open(repo);
  ASSERT_TRUE(st.has_value());
  auto block = agents::Sync(repo, "AGENTS.md", st->KnowledgeDir(), agents::ShapeOf(*st), agents::ModeInspect);
  ASSERT_TRUE(block.has_value());
  // Confirms the starting point: the block is stale before the upgrade, so its old text cannot be
  // blamed on the change of format.
  ASSERT_EQ(block->State, agents::StateStale);
  Outcome got = Run({"upgrade", "--json"});
  EXPECT_EQ(got.code, 0) << got.err;
  EXPECT_EQ(got.out.find("refreshed"), std::string::npos) << got.out;
  // The old block stays byte for byte, and the output does not mention a refresh.
  EXPECT_EQ(Read("AGENTS.md"), agentsFile);
}

TEST(UpgradeResult, RowsOfTheAddedFormats) {
  // An empty migration stands for an upgrade that does not touch closed issues: no moved lines in
  // the text, and in the JSON an empty list, false, and no agents member.
  closedRootMigration none;
  // The rows run from the format after the first argument up to the second: from 1 to 5 gives 2,
  // 3, 4 and 5, and the last line names 5 - 1 = 4.
  output::Result low = upgradeResult(1, 5, true, none);
  EXPECT_EQ(low.Text,
            "store format 1 \u2192 5\n"
            "  2: issue files may link related issues (related)\n"
            "  3: Notes may be retired or superseded (retired, superseded-by)\n"
            "  4: config.yaml may list agent guides (agents.guides)\n"
            "  5: issues may be standing, grouping their children (standing)\n"
            "dornic releases that read at most format 4 can no longer read this store\n");
  EXPECT_EQ(low.Data->dump(),
            R"j({"from":1,"to":5,"changed":true,"adds":[{"format":2,"adds":"issue files may link related issues (related)"},)j"
            R"j({"format":3,"adds":"Notes may be retired or superseded (retired, superseded-by)"},)j"
            R"j({"format":4,"adds":"config.yaml may list agent guides (agents.guides)"},)j"
            R"j({"format":5,"adds":"issues may be standing, grouping their children (standing)"}],"moved":[],"gitattributes":false})j");

  closedRootMigration m;
  // The text shows each move with its path, the JSON just the ids "a" and "b". The nested path
  // checks that subdirectories are kept in the text.
  m.moves = {{"a", ".dornic/issues-closed/a.md", "e1", {}}, {"b", ".dornic/issues-closed/x/b.md", "e2", {}}};
  m.isGitattributesExtended = true;
  m.refreshedBlockFile = "docs/AGENTS.md";
  m.warnings = {"w"};
  output::Result high = upgradeResult(6, 8, true, m);
  EXPECT_EQ(high.Text,
            "store format 6 \u2192 8\n"
            "  7: closed issues live in .dornic/issues-closed/\n"
            "  8: issue files may carry an ext map that dornic keeps for other programs (ext)\n"
            "moved: a -> .dornic/issues-closed/a.md\n"
            "moved: b -> .dornic/issues-closed/x/b.md\n"
            "added .dornic/issues-closed/**/*.md merge=dornic-log to .gitattributes\n"
            "refreshed: docs/AGENTS.md\n"
            "dornic releases that read at most format 7 can no longer read this store\n");
  EXPECT_EQ(high.Data->dump(),
            R"j({"from":6,"to":8,"changed":true,"adds":[{"format":7,"adds":"closed issues live in .dornic/issues-closed/"},)j"
            R"j({"format":8,"adds":"issue files may carry an ext map that dornic keeps for other programs (ext)"}],)j"
            R"j("moved":["a","b"],"gitattributes":true,"agents":"refreshed"})j");
  // The warnings travel in a member of their own and appear in neither the text nor the JSON data.
  EXPECT_EQ(high.Warnings, std::vector<std::string>{"w"});
}

}  // namespace
}  // namespace dornic::cli
