// check, fmt, export and reindex run as the built program on small stores.

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;
using V = std::vector<std::string>;

std::string issue(std::string_view status = "open", std::string_view title = "T") {
  const bool closed = status == "done";
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n{}---\n", title,
                     status, closed ? "closed: 2026-10-12T09:30:00Z\nreason: r\n" : "");
}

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
  testutil::Snapshot Files() { return testutil::TakeSnapshot(repo, {".git/"}); }
  testutil::TempDir dir, home;
  std::string repo = dir / "repo";
};

TEST_F(AdminRun, CheckOfACleanStorePrintsNothing) {
  Write(".dornic/issues/a.md", issue());
  testutil::ExpectOutcome(Run({"check"}), {"", "", 0});
  testutil::ExpectOutcome(Run({"check", "--json"}), {envelope("check", "[]"), "", 0});
}

TEST_F(AdminRun, CheckListsEachProblemAndFailsWithoutAMessage) {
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
  testutil::ExpectOutcome(Run({"check"}), {"moved: a -> .dornic/issues-closed/a.md\n", "", 0});
  EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/a.md"));
  EXPECT_EQ(Read(".dornic/issues-closed/a.md"), issue("done"));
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
  std::filesystem::remove(repo + "/.dornic/issues/a.md");
  // The close adds enough to the file that git sees no rename.
  const std::string closing = "\n## Log\n\n- 2026-10-12 ana: " + std::string(400, 'x') + "\n";
  Write(".dornic/issues-closed/a.md", issue("done") + "\nBody.\n\nMore.\n\nEnd.\n" + closing);
  git({"add", "-A"});
  git({"commit", "-q", "-m", "close"});
  git({"checkout", "-q", "main"});
  Write(".dornic/issues/a.md", issue() + "\nBody, edited.\n\nMore.\n\nEnd.\n");
  git({"commit", "-q", "-am", "edit"});
  EXPECT_EQ(git({"-c", "alias.try=!git merge -q --no-edit close >/dev/null 2>&1; echo $?", "try"}), "1\n");

  testutil::ExpectOutcome(Run({"check"}),
                          {"merged: a -> .dornic/issues-closed/a.md\n"
                           "hint: dornic stages nothing: once check reports no conflict, run git add -A .dornic and "
                           "commit the merge\n",
                           "", 0});
  EXPECT_FALSE(testutil::Exists(repo + "/.dornic/issues/a.md"));
  EXPECT_EQ(Read(".dornic/issues-closed/a.md"), issue("done") + "\nBody, edited.\n\nMore.\n\nEnd.\n" + closing);
}

TEST_F(AdminRun, CheckOutsideAStoreAndWithABrokenConfig) {
  testutil::ExpectOutcome(testutil::RunDornic({{"check"}, dir.Path(), "", home.Path()}),
                          {"", fmt::format("dornic: working directory {} is not inside a git repository\nhint: run dornic from inside the repository\n", dir.Path()), 1});
  Write(".dornic/config.yaml", "format: 8\nnosuch: 1\n");
  Outcome got = Run({"check"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(got.out.starts_with(".dornic/config.yaml:2: ")) << got.out;
}

TEST_F(AdminRun, FmtRewritesAndCheckOnlyLists) {
  const std::string messy = "---\nstatus: open\ntitle: T\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n";
  Write(".dornic/issues/a.md", messy);
  Write(".dornic/issues/b.md", issue());
  Write(".dornic/knowledge/n.md", "---\ntitle:   N\n---\n");
  const auto before = Files();
  testutil::ExpectOutcome(Run({"fmt", "--check"}),
                          {".dornic/issues/a.md\n.dornic/knowledge/n.md\nwould format 2 files\n", "", 1});
  EXPECT_EQ(testutil::SnapshotDiff(before, Files()), "");
  testutil::ExpectOutcome(Run({"fmt", "--check", "--json"}),
                          {envelope("fmt", R"({"paths":[".dornic/issues/a.md",".dornic/knowledge/n.md"]})"), "", 1});
  testutil::ExpectOutcome(Run({"fmt"}), {".dornic/issues/a.md\n.dornic/knowledge/n.md\nformatted 2 files\n", "", 0});
  EXPECT_EQ(Read(".dornic/issues/a.md"), issue());
  EXPECT_EQ(Read(".dornic/knowledge/n.md"), "---\ntitle: N\n---\n");
  testutil::ExpectOutcome(Run({"fmt"}), {"formatted 0 files\n", "", 0});
  testutil::ExpectOutcome(Run({"fmt", "--check"}), {"would format 0 files\n", "", 0});
  testutil::ExpectOutcome(Run({"fmt", "--json"}), {envelope("fmt", R"({"paths":[]})"), "", 0});
}

TEST_F(AdminRun, FmtLeavesAFileThatDoesNotParseWithAWarning) {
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
  EXPECT_TRUE(first.out.ends_with(" pages to " + site + "\n")) << first.out;
  const auto once = testutil::TakeSnapshot(site);
  EXPECT_TRUE(once.contains(".dornic-export"));
  testutil::WriteFile(site + "/stray.html", "x");
  testutil::ExpectOutcome(Run({"export", "--html", "site"}), first);
  EXPECT_EQ(testutil::SnapshotDiff(once, testutil::TakeSnapshot(site)), "");
}

TEST_F(AdminRun, ExportRefusesAForeignDirectoryAndABlankValue) {
  Write("foreign/keep.txt", "mine");
  Outcome got = Run({"export", "--html", "foreign"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "dornic: " + repo +
                         "/foreign: is not empty and holds no .dornic-export file, so it is not an export directory; "
                         "choose an empty or new directory\nhint: dornic export --help\n");
  EXPECT_EQ(Read("foreign/keep.txt"), "mine");
  testutil::ExpectOutcome(Run({"export", "--html", "  "}),
                          {"", "dornic: --html is empty; name the directory to write into\nhint: dornic export --help\n", 2});
  testutil::ExpectOutcome(Run({"export"}),
                          {"", "dornic: required flag(s) \"html\" not set\nhint: dornic export --help\n", 2});
}

TEST_F(AdminRun, ReindexReportsTheIssuesAndTheAbsolutePath) {
  Write(".dornic/issues/a.md", issue());
  Write(".dornic/issues/b.md", issue());
  const std::string db = repo + "/.git/dornic/index.db";
  testutil::ExpectOutcome(Run({"reindex"}), {"reindexed 2 issues into " + db + "\n", "", 0});
  testutil::ExpectOutcome(Run({"reindex", "--json"}),
                          {envelope("reindex", fmt::format(R"({{"path":"{}","issues":2}})", db)), "", 0});
}

}  // namespace
}  // namespace dornic::cli
