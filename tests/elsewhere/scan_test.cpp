/*
 * Runs Scan on real temporary git repositories and compares its entries and warnings with exact
 * text. A typical test commits work on side branches, checks out main again, since the scan
 * compares other branches with the checked-out one, and then scans. Two tests swap the global
 * hooks readBlobs and changedFiles for wrappers and put them back before asserting. Where the git
 * commands themselves matter, a recorder is created just before the scan.
 */
#include "elsewhere/elsewhere.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "elsewhere/fixture.h"

namespace dornic::elsewhere {
namespace {

using testing::closedRoot;
using testing::issueText;
using testing::openRoot;
using testing::Repo;
using testing::texts;
using testutil::Git;
using Strings = std::vector<std::string>;

TEST(Scan, DaysZeroRunsNoGit) {
  testutil::TempDir dir;
  gitx::RecordingGit log;
  // No repository is initialised here and the days value is 0, so the scan has to return before
  // its first git command. The empty recorder shows this more strictly than the empty report does.
  Options opts{dir.Path(), {openRoot}, 0, std::chrono::system_clock::now(), {openRoot, closedRoot}, {}};
  Report r = Scan(opts);
  EXPECT_TRUE(r.Entries.empty());
  EXPECT_TRUE(r.Warnings.empty());
  EXPECT_TRUE(log.Runs().empty());
}

TEST(Scan, NoRecentOtherBranchRunsOnlyTheBranchListing) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Checkout({"-b", "old"});
  repo.Write(openRoot + "/y.md", issueText("open"));
  // The committer date falls in 2001, far outside the 30 days that Opts asks for, so y must not be
  // reported.
  repo.CommitAt("old work", 1000000000);
  repo.Checkout({"main"});
  // Created after the repository is built, so the single run counted below belongs to the scan.
  gitx::RecordingGit log;
  Report r = Scan(repo.Opts());
  EXPECT_TRUE(r.Entries.empty());
  EXPECT_TRUE(r.Warnings.empty());
  ASSERT_EQ(log.Runs().size(), 1u);
  EXPECT_TRUE(log.Runs()[0].starts_with("for-each-ref")) << log.Runs()[0];
}

TEST(Scan, ABranchListingStartedAheadServesTheScan) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Checkout({"-b", "b"});
  repo.Write(openRoot + "/y.md", issueText("open"));
  repo.Commit("y");
  repo.Checkout({"main"});
  Options opts = repo.Opts();
  auto listed = gitx::Branches(repo.dir);
  ASSERT_TRUE(listed);
  gitx::RecordingGit log;
  // The listing was fetched before the recorder existed. A scan that ignored this function would
  // have to list the branches itself, and the loop below would see that command.
  opts.Branches = [&] { return listed; };
  EXPECT_EQ(texts(Scan(opts)), Strings{"y: added on b (unmerged) .dornic/issues/y.md"});
  for (const std::string& run : log.Runs()) EXPECT_FALSE(run.starts_with("for-each-ref --format=")) << run;

  // A failed listing leaves nothing to compare, so the report has no entries and one warning that
  // carries the error's text.
  opts.Branches = [] { return platform::Result<std::vector<gitx::Branch>>(platform::Fail(platform::New("boom"))); };
  Report failed = Scan(opts);
  EXPECT_TRUE(failed.Entries.empty());
  EXPECT_EQ(failed.Warnings, Strings{"elsewhere: list branches: boom"});
}

TEST(Scan, TipExactlyAtTheCutOffIsNotScanned) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Checkout({"-b", "b"});
  repo.Write(openRoot + "/y.md", issueText("open"));
  const long long tip = 1790000000;
  repo.CommitAt("y", tip);
  repo.Checkout({"main"});
  Options opts = repo.Opts();
  // The cut-off is Now minus 30 days, so this puts it exactly on the tip: 1790000000 + 2592000 -
  // 2592000. The tip has to be newer than the cut-off, not equal to it. Moving Now back one second
  // puts the cut-off at 1789999999, and the same tip is scanned.
  opts.Now = std::chrono::system_clock::time_point(std::chrono::seconds(tip)) + opts.Days * day;
  EXPECT_EQ(texts(Scan(opts)), Strings{});
  opts.Now -= std::chrono::seconds(1);
  EXPECT_EQ(texts(Scan(opts)), Strings{"y: added on b (unmerged) .dornic/issues/y.md"});
}

TEST(Scan, UnbornHeadWarnsOnce) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  // An orphan checkout leaves HEAD on a branch without commits while main still has one. There is
  // no base for a comparison, so the scan gives one warning for the whole run and no entries.
  repo.Checkout({"--orphan", "fresh"});
  Report r = Scan(repo.Opts());
  EXPECT_TRUE(r.Entries.empty());
  EXPECT_EQ(r.Warnings, Strings{"elsewhere: HEAD has no commit yet; other branches not compared"});
}

TEST(Scan, ChangesOfOneBranch) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Write(openRoot + "/gone.md", issueText("open"));
  repo.Write(openRoot + "/same.md", issueText("open"));
  repo.Write(openRoot + "/moved.md", issueText("open"));
  repo.Write(openRoot + "/edited.md", issueText("open"));
  repo.Write(openRoot + "/broken.md", issueText("open"));
  repo.Commit("base");
  repo.Checkout({"-b", "b"});
  // x closed and moved to the closed root; same moved without a change.
  repo.Move(openRoot + "/x.md", closedRoot + "/x.md");
  // Gives the moved copy a new blob, so the removal and the addition join into one modified entry
  // with the new status. same.md keeps its blob through the move and yields no entry.
  repo.Write(closedRoot + "/x.md", issueText("done"));
  repo.Move(openRoot + "/same.md", closedRoot + "/same.md");
  Git(repo.dir, {"rm", "-q", openRoot + "/gone.md"});
  repo.Write(openRoot + "/new.md", issueText("open"));
  // Both paths lie under the open root, so they are not mirrors of each other. The move stays two
  // entries, removed and added, with the same ID.
  repo.Move(openRoot + "/moved.md", openRoot + "/p/moved.md");
  repo.Write(openRoot + "/edited.md", issueText("active"));
  // The front matter has an unclosed bracket and can't be parsed. The Issue is still reported as
  // modified, with an empty status, and the reason goes to the warnings.
  repo.Write(openRoot + "/broken.md", "---\ntitle: [\n---\n");
  // This file and notes.txt have names that give no Issue ID, so neither may appear in the report.
  // The hidden directory below does not matter, because the ID comes from the file name alone.
  repo.Write(openRoot + "/.hidden.md", issueText("open"));
  repo.Write(openRoot + "/notes.txt", "text\n");
  repo.Write(openRoot + "/sub/.dir/ok.md", issueText("open"));
  repo.Commit("work");
  repo.Checkout({"main"});
  Report r = Scan(repo.Opts());
  // git's diff order: "issues-closed/" sorts before "issues/".
  EXPECT_EQ(texts(r), (Strings{
                          "x: done on b (unmerged) .dornic/issues-closed/x.md",
                          "broken: modified on b (unmerged) .dornic/issues/broken.md",
                          "edited: active on b (unmerged) .dornic/issues/edited.md",
                          "gone: removed on b (unmerged) .dornic/issues/gone.md",
                          "moved: removed on b (unmerged) .dornic/issues/moved.md",
                          "new: added on b (unmerged) .dornic/issues/new.md",
                          "moved: added on b (unmerged) .dornic/issues/p/moved.md",
                          "ok: added on b (unmerged) .dornic/issues/sub/.dir/ok.md",
                      }));
  ASSERT_EQ(r.Warnings.size(), 1u);
  EXPECT_TRUE(r.Warnings[0].starts_with("elsewhere: branch b: b:.dornic/issues/broken.md:")) << r.Warnings[0];
  // A status is filled in only for a modified Issue whose copy could be parsed. Added and removed
  // entries leave it empty, as does broken, whose copy failed to parse.
  for (const auto& e : r.Entries)
    if (e.Change != ChangeModified || e.ID == "broken") {
      EXPECT_EQ(e.Status, "") << e.ID;
    }
}

// A scan limited to one open Issue's file also sees the branch that closed
// it and moved it to the closed root.
TEST(Scan, SingleFileSeesItsMoveToTheClosedRoot) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Checkout({"-b", "b"});
  repo.Move(openRoot + "/x.md", closedRoot + "/x.md");
  repo.Write(closedRoot + "/x.md", issueText("done"));
  repo.Commit("close x");
  repo.Checkout({"main"});
  // Only the open path is passed. The scan has to add its mirror in the closed root itself; with
  // the open path alone, the diff would show a removal and the done status would be lost.
  Report r = Scan(repo.Opts({openRoot + "/x.md"}));
  ASSERT_EQ(r.Entries.size(), 1u);
  EXPECT_EQ(r.Entries[0], (Entry{"x", "b", ChangeModified, "done", closedRoot + "/x.md"}));
  EXPECT_TRUE(r.Warnings.empty());
}

TEST(Scan, MergedBranchesAndTwoBranchesChangingOneIssue) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  for (std::string b : {"b1", "b2"}) {
    // Each branch starts from main, not from the one before, so it carries just its own edit of x.
    repo.Checkout({"-b", b, "main"});
    repo.Write(openRoot + "/x.md", issueText(b == "b1" ? "active" : "parked"));
    repo.Commit(b);
  }
  repo.Checkout({"-b", "merged", "main"});
  repo.Write(openRoot + "/m.md", issueText("open"));
  repo.Commit("m");
  repo.Checkout({"main"});
  // The fast-forward puts main on the tip of merged, so that branch has nothing left to report. b1
  // and b2 now lack m.md, yet it is not listed as removed on them: a branch is judged by what it
  // changed itself, not by what main gained since.
  Git(repo.dir, {"merge", "-q", "--ff-only", "merged"});
  EXPECT_EQ(texts(Scan(repo.Opts())), (Strings{"x: active on b1 (unmerged) .dornic/issues/x.md",
                                                "x: parked on b2 (unmerged) .dornic/issues/x.md"}));
}

TEST(Scan, CopySizeLimit) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Write(openRoot + "/big.md", issueText("open"));
  repo.Write(openRoot + "/huge.md", issueText("open"));
  repo.Commit("base");
  repo.Checkout({"-b", "b"});
  std::string head = issueText("active", "");
  // The header, the filler and the final line feed add up to exactly maxBranchCopySize bytes,
  // which is still accepted. huge.md gets one filler byte more and so is one byte over the limit.
  repo.Write(openRoot + "/big.md", head + std::string(maxBranchCopySize - head.size() - 1, 'a') + "\n");
  repo.Write(openRoot + "/huge.md", head + std::string(maxBranchCopySize - head.size(), 'a') + "\n");
  repo.Commit("grow");
  repo.Checkout({"main"});
  Report r = Scan(repo.Opts());
  // An oversized copy gives a warning and no entry, unlike a copy that fails to parse, which keeps
  // its entry without a status.
  EXPECT_EQ(texts(r), Strings{"big: active on b (unmerged) .dornic/issues/big.md"});
  EXPECT_EQ(r.Warnings, Strings{"elsewhere: branch b: .dornic/issues/huge.md: file is larger than 1 MiB"});
}

TEST(Scan, PathWithALineFeedIsNeverSentToGit) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Write(openRoot + "/a\nb.md", issueText("open"));
  repo.Commit("base");
  repo.Checkout({"-b", "b"});
  repo.Write(openRoot + "/a\nb.md", issueText("active"));
  repo.Commit("edit");
  repo.Checkout({"main"});
  std::vector<std::string> asked;
  ReadBlobsFunc saved = readBlobs;
  // Records each name asked for and passes the call on, so the scan behaves as usual while the
  // test sees what would reach git.
  readBlobs = [&](const std::string& d, const std::vector<std::string>& names, std::int64_t limit) {
    asked.insert(asked.end(), names.begin(), names.end());
    return saved(d, names, limit);
  };
  Report r = Scan(repo.Opts());
  // The hook is global. Restoring it before the assertions keeps a failed ASSERT, which returns at
  // once, from leaving a wrapper that refers to dead locals.
  readBlobs = saved;
  // The file did change on b, so its copy would normally be read. The name is held back instead,
  // and the entry stays with an empty status and a warning.
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(r.Entries.size(), 1u);
  EXPECT_EQ(r.Entries[0].ID, "a\nb");
  EXPECT_EQ(r.Entries[0].Status, "");
  EXPECT_EQ(r.Warnings, Strings{"elsewhere: branch b: .dornic/issues/a\nb.md: " + errLineBreak.Message()});
}

TEST(Scan, AnUnreadableCopyIsNamedByTheTipAndItsPath) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  repo.Checkout({"-b", "b"});
  repo.Write(openRoot + "/x.md", issueText("active"));
  repo.Commit("edit");
  repo.Checkout({"main"});
  // rev-parse ends its output with a line feed, which would spoil the object path and the expected
  // message below.
  auto trimmed = [](std::string s) { return s.substr(0, s.find('\n')); };
  std::string tip = trimmed(Git(repo.dir, {"rev-parse", "b"}));
  std::string blob = trimmed(Git(repo.dir, {"rev-parse", "b:" + openRoot + "/x.md"}));
  // A freshly committed blob is a loose object, stored under the first two digits of its id with
  // the rest as file name. Deleting it leaves the commit and its tree intact, so the diff still
  // lists x.md and only reading the content fails.
  std::filesystem::remove(repo.dir + "/.git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2));
  Report r = Scan(repo.Opts());
  EXPECT_EQ(texts(r), Strings{"x: modified on b (unmerged) .dornic/issues/x.md"});
  // The copy is named by the tip's commit id, while the start of the warning uses the branch name.
  EXPECT_EQ(r.Warnings, Strings{"elsewhere: branch b: " + tip + ":" + openRoot + "/x.md: blob is missing"});
}

TEST(Scan, DiffFailureWarnsForThatBranchOnly) {
  testutil::TempDir dir;
  Repo repo(dir.Path());
  for (std::string b : {"b1", "b2"}) {
    repo.Checkout({"-b", b, "main"});
    repo.Write(openRoot + "/" + b + ".md", issueText("open"));
    repo.Commit(b);
  }
  repo.Checkout({"main"});
  ChangedFilesFunc saved = changedFiles;
  changedFiles = [&](const std::string& d, const std::string& base, const std::string& branch,
                     const std::vector<std::string>& paths) -> Result<std::vector<gitx::FileChange>> {
    // The hook receives full ref names, so a comparison with plain b1 would never match. b2 goes
    // to the saved function and has to be reported as usual.
    if (branch == "refs/heads/b1") return platform::Fail(platform::New("diff broke"));
    return saved(d, base, branch, paths);
  };
  Report r = Scan(repo.Opts());
  changedFiles = saved;
  EXPECT_EQ(texts(r), Strings{"b2: added on b2 (unmerged) .dornic/issues/b2.md"});
  EXPECT_EQ(r.Warnings, Strings{"elsewhere: branch b1: diff broke"});
}

// A bare remote and a clone whose main tracks origin/main; feat is pushed,
// so origin/feat starts at the same tip.
class TwinTest : public ::testing::Test {
 protected:
  // The seed repository only serves to give the bare remote a main with one commit. The clone goes
  // into ".", the empty directory that cloneDir has already made, and the push with -u creates
  // origin/feat at the same tip as feat.
  void SetUp() override {
    Repo seed(seedDir.Path());
    Git(seedDir.Path(), {"clone", "-q", "--bare", seedDir.Path(), remoteDir.Path()});
    Git(repo.dir, {"clone", "-q", remoteDir.Path(), "."});
    repo.Checkout({"-b", "feat"});
    repo.Write(openRoot + "/y.md", issueText("open"));
    repo.Commit("y");
    Git(repo.dir, {"push", "-q", "-u", "origin", "feat"});
    repo.Checkout({"main"});
  }
  // Commits a change of z on feat (a new Issue z the first time).
  void commitOnFeat(const std::string& status) {
    // Ends on main again, because the scan leaves out the checked-out branch and feat has to be
    // one of the others.
    repo.Checkout({"feat"});
    repo.Write(openRoot + "/z.md", issueText(status));
    repo.Commit("z " + status);
    repo.Checkout({"main"});
  }
  testutil::TempDir seedDir, remoteDir, cloneDir;
  // Passing false stops the constructor from initialising a repository, so the directory stays
  // empty for the clone. cloneDir must be declared before this member, which takes its path during
  // construction.
  Repo repo{cloneDir.Path(), false};
};

TEST_F(TwinTest, SameTipReportsTheLocalBranch) {
  // feat and origin/feat hold the same commit, so y is listed once, under the local name.
  EXPECT_EQ(texts(Scan(repo.Opts())), Strings{"y: added on feat (unmerged) .dornic/issues/y.md"});
}

TEST_F(TwinTest, LocalAheadReportsTheLocalBranch) {
  commitOnFeat("open");
  EXPECT_EQ(texts(Scan(repo.Opts())), (Strings{"y: added on feat (unmerged) .dornic/issues/y.md",
                                                "z: added on feat (unmerged) .dornic/issues/z.md"}));
}

TEST_F(TwinTest, RemoteAheadReportsTheRemoteBranch) {
  commitOnFeat("open");
  Git(repo.dir, {"push", "-q", "origin", "feat"});
  // The push has moved origin/feat to the commit with z; this takes the local branch back by one.
  // It works only because main is checked out, as git refuses to force a branch that is in use.
  // feat is now an ancestor of origin/feat and adds nothing of its own.
  Git(repo.dir, {"branch", "-f", "feat", "feat~1"});
  EXPECT_EQ(texts(Scan(repo.Opts())), (Strings{"y: added on origin/feat (unmerged) .dornic/issues/y.md",
                                                "z: added on origin/feat (unmerged) .dornic/issues/z.md"}));
}

TEST_F(TwinTest, DivergedBothReport) {
  commitOnFeat("open");
  Git(repo.dir, {"push", "-q", "origin", "feat"});
  Git(repo.dir, {"branch", "-f", "feat", "feat~1"});
  // Commits a different z on the shortened feat, so each side has a commit the other lacks.
  // Neither covers the other, and y is therefore listed twice, as is z.
  commitOnFeat("active");
  Report r = Scan(repo.Opts());
  EXPECT_EQ(texts(r), (Strings{"y: added on feat (unmerged) .dornic/issues/y.md",
                               "z: added on feat (unmerged) .dornic/issues/z.md",
                               "y: added on origin/feat (unmerged) .dornic/issues/y.md",
                               "z: added on origin/feat (unmerged) .dornic/issues/z.md"}));
  EXPECT_TRUE(r.Warnings.empty());
}

// The checked-out branch's upstream is never scanned, even ahead of HEAD;
// another remote's copy of the same branch is.
TEST_F(TwinTest, UpstreamSkippedOtherRemoteScanned) {
  // Puts y on the remote's main, leaving origin/main one commit ahead of the local main. Both
  // copies of feat are then deleted, so nothing else could report y.
  Git(repo.dir, {"push", "-q", "origin", "feat:main"});
  Git(repo.dir, {"branch", "-q", "-D", "feat"});
  Git(repo.dir, {"push", "-q", "origin", "--delete", "feat"});
  EXPECT_EQ(texts(Scan(repo.Opts())), Strings{});
  // The second remote points to the same bare repository, so other/main has the same tip as
  // origin/main. Only its not being the upstream of main makes it count.
  Git(repo.dir, {"remote", "add", "other", remoteDir.Path()});
  Git(repo.dir, {"fetch", "-q", "other"});
  EXPECT_EQ(texts(Scan(repo.Opts())), Strings{"y: added on other/main (unmerged) .dornic/issues/y.md"});
}

}  // namespace
}  // namespace dornic::elsewhere
