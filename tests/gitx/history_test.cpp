/*
 * Exercises the history queries on real repositories: changed files, ancestry, tree listings,
 * branches, unmerged refs and the last commit up to a given time. The fixture builds a main branch
 * and a diverged side branch, and expected ids come from asking git directly through revParse,
 * apart from the code under test. Across these tests an unknown revision is sometimes an ordinary
 * empty answer and sometimes an error, depending on the query. The time tests start from a bare
 * git init instead and make commits with chosen dates.
 */
#include "gitx/history.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "gitx/parse.h"
#include "gitx/scoped_env.h"
#include "testutil/testutil.h"

namespace dornic::gitx {
namespace {

using testutil::Git;

// The output of git ends in a line feed, which is trimmed so that the id can be compared with
// returned ids and used inside arguments.
std::string revParse(const std::string& dir, const std::string& rev) {
  return std::string(trimSpace(Git(dir, {"rev-parse", rev})));
}

// An empty commit with the committer date "@secs +0000"; its id.
std::string commitAt(const std::string& dir, long long secs) {
  // The variable stays set until the function returns, so it covers the commit below. The author
  // date is not set, which means that the tests depending on these times work by committer date.
  ScopedEnv date("GIT_COMMITTER_DATE", "@" + std::to_string(secs) + " +0000");
  Git(dir, {"commit", "-q", "--allow-empty", "-m", "at " + std::to_string(secs)});
  return revParse(dir, "HEAD");
}

// A repository with main and a side branch that changed files since it left
// main, and a branch named "-dash" at main's tip.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir);
    testutil::InitRepo(dir);
    testutil::WriteFile(dir + "/keep.md", "keep\n");
    testutil::WriteFile(dir + "/edit.md", "old\n");
    testutil::WriteFile(dir + "/gone.md", "gone\n");
    testutil::WriteFile(dir + "/old-name.md", "moved\n");
    testutil::WriteFile(dir + "/sub/deep.md", "deep\n");
    Git(dir, {"add", "."});
    Git(dir, {"commit", "-q", "-m", "base"});
    // Written with update-ref because git branch refuses a name that begins with a dash.
    Git(dir, {"update-ref", "refs/heads/-dash", "HEAD"});
    Git(dir, {"checkout", "-q", "-b", "side"});
    testutil::WriteFile(dir + "/edit.md", "new\n");
    testutil::WriteFile(dir + "/added.md", "added\n");
    Git(dir, {"rm", "-q", "gone.md"});
    // A pure rename with unchanged content, which ChangedFiles is expected to report as one
    // removal and one addition.
    Git(dir, {"mv", "old-name.md", "new-name.md"});
    Git(dir, {"add", "."});
    Git(dir, {"commit", "-q", "-m", "side"});
    Git(dir, {"checkout", "-q", "main"});
  }

  // Must stay declared before dir, whose initialiser uses it; members are initialised in
  // declaration order. The repository sits one level down, which leaves room for a clone beside
  // it.
  testutil::TempDir tmp;
  std::string dir = tmp / "repo";
};

TEST_F(HistoryTest, ChangedFilesAreWhatTheBranchChangedSinceItLeftTheBase) {
  testutil::WriteFile(dir + "/later-on-main.md", "x\n");  // main moves on; the three-dot form ignores it
  Git(dir, {"add", "."});
  Git(dir, {"commit", "-q", "-m", "main moves"});
  auto got = ChangedFiles(dir, "main", "side", {});
  ASSERT_TRUE(got) << got.error().Message();
  // Sorted by path. The blob of a removed file is the one it had before removal, hence side~1,
  // while the other entries carry the blob found on side.
  std::vector<std::tuple<std::string, std::string, std::string>> want = {
      {"added.md", "added", revParse(dir, "side:added.md")},
      {"edit.md", "modified", revParse(dir, "side:edit.md")},
      {"gone.md", "removed", revParse(dir, "side~1:gone.md")},
      {"new-name.md", "added", revParse(dir, "side:new-name.md")},
      {"old-name.md", "removed", revParse(dir, "side~1:old-name.md")},
  };
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(std::tie(got->at(i).path, got->at(i).kind, got->at(i).blob), want[i]) << i;

  auto limited = ChangedFiles(dir, "main", "side", {"edit.md", "gone.md"});
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->size(), 2u);
  auto same = ChangedFiles(dir, "side", "side", {});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
  // The branch -dash still points at the commit where side began, so limiting the diff to edit.md
  // gives one change.
  auto dash = ChangedFiles(dir, "-dash", "side", {"edit.md"});
  ASSERT_TRUE(dash) << dash.error().Message();
  EXPECT_EQ(dash->size(), 1u);
}

TEST_F(HistoryTest, RevisionsBeginningWithADashAreNotOptions) {
  std::string base = revParse(dir, "main");
  auto id = ResolveCommit(dir, "-dash");
  ASSERT_TRUE(id) << id.error().Message();
  EXPECT_EQ(*id, base);
  auto anc = IsAncestor(dir, "-dash", "side");
  ASSERT_TRUE(anc) << anc.error().Message();
  EXPECT_TRUE(*anc);
  auto files = TreeFiles(dir, "-dash", {"keep.md"});
  ASSERT_TRUE(files) << files.error().Message();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->at(0).path, "keep.md");
  auto all = TreeFiles(dir, "-dash", {});
  ASSERT_TRUE(all) << all.error().Message();
  // The five files of the base commit, with no path limit given.
  EXPECT_EQ(all->size(), 5u);

  // An option-like revision is an unknown revision, and the arguments shown
  // in the error are the ones git got.
  auto bad = IsAncestor(dir, "--help", "main");
  ASSERT_FALSE(bad);
  auto* e = platform::As<Error>(bad.error());
  ASSERT_NE(e, nullptr);
  // The marker --end-of-options stands before the revisions, so git takes "--help" as a name it
  // cannot find and does not print its help.
  EXPECT_EQ(e->args, (std::vector<std::string>{"merge-base", "--is-ancestor", "--end-of-options", "--help", "main"}));
  EXPECT_TRUE(bad.error().Message().starts_with("git merge-base --is-ancestor --end-of-options --help main: fatal:"))
      << bad.error().Message();
  // For ResolveCommit an unknown name is an empty id and no error. Had git read the text as an
  // option, a file x could have appeared, which the check below rules out.
  auto quiet = ResolveCommit(dir, "--output=x");
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
}

TEST_F(HistoryTest, AncestryAndCommitsOfRevisions) {
  EXPECT_EQ(IsAncestor(dir, "main", "side").value(), true);
  // A commit counts as its own ancestor.
  EXPECT_EQ(IsAncestor(dir, "main", "main").value(), true);
  EXPECT_EQ(IsAncestor(dir, "side", "main").value(), false);
  auto unknown = IsAncestor(dir, "no-such", "main");
  ASSERT_FALSE(unknown);
  // "Not an ancestor" is a plain false, as in the check of side against main; an unknown revision
  // is an error that carries git's exit code 128.
  EXPECT_EQ(ExitCode(unknown.error()), 128);

  EXPECT_EQ(ResolveCommit(dir, "side").value(), revParse(dir, "side"));
  EXPECT_EQ(ResolveCommit(dir, "no-such").value(), "");
  EXPECT_EQ(ResolveCommit(dir, "HEAD^{tree}").value(), "");  // names a tree, not a commit
  EXPECT_EQ(HasCommit(dir, "side").value(), true);
  EXPECT_EQ(HasCommit(dir, "no-such").value(), false);

  testutil::TempDir plain;
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", plain.Path());
  // Outside a repository the empty answer does not apply: the lookup itself failed, so an error
  // comes back.
  EXPECT_EQ(ExitCode(ResolveCommit(plain.Path(), "HEAD").error()), 128);
}

TEST_F(HistoryTest, TreeFilesListsBlobsFromTheTopWithoutSubmodules) {
  std::string someCommit = revParse(dir, "main");
  // Mode 160000 records a submodule entry in the index, with a commit id in place of a blob. An
  // existing commit id serves here, and no submodule has to be set up.
  Git(dir, {"update-index", "--add", "--cacheinfo", "160000," + someCommit + ",module"});
  Git(dir, {"commit", "-q", "-m", "gitlink"});
  // Asked from inside sub, the listing must still cover the whole tree, with paths relative to the
  // top. The entry named module has to be absent.
  auto all = TreeFiles(dir + "/sub", "HEAD", {});
  ASSERT_TRUE(all) << all.error().Message();
  std::vector<std::string> paths;
  for (const TreeFile& f : *all) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"edit.md", "gone.md", "keep.md", "old-name.md", "sub/deep.md"}));
  EXPECT_EQ(all->at(4).blob, revParse(dir, "HEAD:sub/deep.md"));
  auto limited = TreeFiles(dir, "HEAD", {"sub"});
  ASSERT_TRUE(limited);
  ASSERT_EQ(limited->size(), 1u);
  EXPECT_EQ(limited->at(0).path, "sub/deep.md");
  // An unknown revision lists as no files, without an error.
  auto none = TreeFiles(dir, "no-such", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(HistoryTest, BranchesWithTipsRemotesAndUpstreams) {
  std::string clone = tmp / "clone";
  Git(tmp.Path(), {"clone", "-q", dir, clone});
  Git(clone, {"checkout", "-q", "-b", "local"});
  auto got = Branches(clone);
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::string> names;
  for (const Branch& b : *got) names.push_back(b.name);
  // Local branches come before remote ones. A clone also has a symbolic origin/HEAD, which must
  // not show up as a branch.
  EXPECT_EQ(names, (std::vector<std::string>{"local", "main", "origin/-dash", "origin/main", "origin/side"}));
  const Branch& local = got->at(0);
  EXPECT_TRUE(local.isCurrent);
  EXPECT_FALSE(local.isRemote);
  // This branch was started from a local one, so it has no upstream, whereas main was set up by
  // the clone to track origin/main.
  EXPECT_EQ(local.upstream, "");
  const Branch& main = got->at(1);
  EXPECT_FALSE(main.isCurrent);
  EXPECT_EQ(main.ref, "refs/heads/main");
  EXPECT_EQ(main.upstream, "refs/remotes/origin/main");
  EXPECT_EQ(main.commit, revParse(clone, "main"));
  long long secs = std::stoll(Git(clone, {"log", "-1", "--format=%ct", "main"}));
  // The raw count is compared with git's seconds, so the tip has to be held in whole seconds.
  EXPECT_EQ(main.tip.time_since_epoch().count(), secs);
  const Branch& side = got->at(4);
  EXPECT_EQ(side.ref, "refs/remotes/origin/side");
  EXPECT_TRUE(side.isRemote);
  EXPECT_FALSE(side.isCurrent);
  EXPECT_EQ(side.commit, revParse(dir, "side"));
}

TEST_F(HistoryTest, UnmergedRefsAndTheCurrentBranch) {
  auto refs = UnmergedRefs(dir, "main");
  ASSERT_TRUE(refs) << refs.error().Message();
  // The branch -dash points at main's own commit and is therefore merged; side alone has a commit
  // that main lacks.
  EXPECT_EQ(*refs, (std::vector<std::string>{"refs/heads/side"}));
  EXPECT_TRUE(UnmergedRefs(dir, "side")->empty());

  EXPECT_EQ(CurrentBranch(dir).value(), "main");
  Git(dir, {"checkout", "-q", "--detach", "side"});
  auto detached = CurrentBranch(dir);
  ASSERT_TRUE(detached);
  // A detached HEAD is an empty name, not an error.
  EXPECT_EQ(*detached, "");
}

TEST(History, CommitBeforeFindsTheLastCommitOlderThanATime) {
  testutil::TempDir dir;
  // A plain init leaves the branch without a commit, which the first three checks need: HEAD
  // resolves to nothing, and the queries answer empty.
  Git(dir.Path(), {"init", "-q", "-b", "main"});
  using std::chrono::seconds;
  using std::chrono::system_clock;
  auto at = [](long long s) { return system_clock::time_point(seconds(s)); };
  EXPECT_EQ(CommitBefore(dir.Path(), at(2000000000)).value(), "");  // no commit yet
  EXPECT_EQ(ResolveCommit(dir.Path(), "HEAD").value(), "");
  EXPECT_TRUE(TreeFiles(dir.Path(), "HEAD", {}).value().empty());
  std::string first = commitAt(dir.Path(), 1000000000);
  std::string second = commitAt(dir.Path(), 1000001000);
  EXPECT_EQ(CommitBefore(dir.Path(), at(999999999)).value(), "");
  EXPECT_EQ(CommitBefore(dir.Path(), at(1000000500)).value(), first);
  // A fraction of a second must not disturb the answer: 1000000500.999 still lies between the two
  // commits.
  EXPECT_EQ(CommitBefore(dir.Path(), at(1000000500) + std::chrono::milliseconds(999)).value(), first);
  EXPECT_EQ(CommitBefore(dir.Path(), system_clock::now()).value(), second);
}

// Times of fewer than nine digits are still read as seconds since the epoch,
// so a time in the first years answers the commit before it, not HEAD's.
TEST(History, CommitBeforeReadsEarlyTimesAsTimestamps) {
  testutil::TempDir dir;
  Git(dir.Path(), {"init", "-q", "-b", "main"});
  std::string first = commitAt(dir.Path(), 31536000);
  std::string second = commitAt(dir.Path(), 100000000);
  struct Case {
    long long secs;
    std::string want;
  };
  // The bound is inclusive: a time equal to a commit's date answers that commit, and one second
  // less gives the one before it or nothing. The values cross from eight digits (99999999) to nine
  // (100000000), and zero and -1 must work as times too.
  const Case cases[] = {{-1, ""}, {0, ""}, {31535999, ""}, {31536000, first}, {99999999, first}, {100000000, second}};
  for (const auto& c : cases) {
    auto t = std::chrono::system_clock::time_point(std::chrono::seconds(c.secs));
    EXPECT_EQ(CommitBefore(dir.Path(), t).value(), c.want) << c.secs;
  }
}

}  // namespace
}  // namespace dornic::gitx
