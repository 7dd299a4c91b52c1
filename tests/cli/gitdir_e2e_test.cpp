// The git directory a store is used through: the working tree's own .git
// directory, the directory its .git file names (a linked worktree, a
// submodule, a separate git directory) or the one GIT_DIR names. A directory
// committed in the repository that git takes for a repository when a command
// runs inside it is refused before anything is read or written, since its
// index, locks and journal would be files a clone carried.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using testutil::Outcome;

class GitDir : public ::testing::Test {
 protected:
  void SetUp() override {
    top = fs::canonical(dir.Path()).string();
    repo = top + "/repo";
    fs::create_directories(repo);
    testutil::InitRepo(repo);
  }
  Outcome Run(const std::string& in, std::vector<std::string> args, std::vector<std::string> env = {}) {
    return testutil::RunDornic({std::move(args), in, "", home.Path(), std::move(env)});
  }
  // Both init and list succeed in the working tree at in.
  void ExpectOpens(const std::string& in, const std::vector<std::string>& env = {}) {
    Outcome made = Run(in, {"init"}, env);
    EXPECT_EQ(made.code, 0) << in << ": " << made.err;
    EXPECT_TRUE(testutil::Exists(in + "/.dornic/config.yaml")) << in;
    Outcome created = Run(in, {"create", "--id", "a", "--title", "A"}, env);
    EXPECT_EQ(created.code, 0) << in << ": " << created.err;
    testutil::ExpectOutcome(Run(in, {"list"}, env), {"a  open  P2  A\n", "", 0}, in);
  }
  testutil::TempDir dir, home;
  std::string top, repo;
};

TEST_F(GitDir, ARepositoryDirectoryCommittedInTheTreeIsRefused) {
  ASSERT_EQ(Run(repo, {"init"}).code, 0);
  ASSERT_EQ(Run(repo, {"create", "--id", "a", "--title", "A"}).code, 0);
  const std::string other = top + "/other";
  fs::create_directories(other);
  // What git takes for a repository: HEAD, objects, refs and a config that
  // names its working tree, here the tree it lies in or another directory.
  const std::string embedded = repo + "/nested";
  testutil::WriteFile(embedded + "/HEAD", "ref: refs/heads/main\n");
  fs::create_directories(embedded + "/objects");
  fs::create_directories(embedded + "/refs");
  for (const std::string& worktree : {std::string(".."), other}) {
    testutil::WriteFile(embedded + "/config", "[core]\n\trepositoryformatversion = 0\n\tworktree = " + worktree + "\n");
    const std::string tree = worktree == ".." ? repo : other;
    const testutil::Snapshot inside = testutil::TakeSnapshot(repo), outside = testutil::TakeSnapshot(other);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"init"}, {"init", "--dry-run"}, {"list"}, {"create", "--id", "x", "--title", "X"}}) {
      const std::string context = worktree + ": " + args[0];
      const std::string refusal = "dornic: the git directory " + embedded + " is not the working tree's own (" + tree +
                                  "/.git, the directory a .git file names, or GIT_DIR); refusing a repository that a "
                                  "clone may carry\n";
      testutil::ExpectOutcome(
          Run(embedded, args),
          {"", refusal + "hint: run dornic from the repository's own working tree, outside the carried one\n", 1},
          context);
      EXPECT_EQ(testutil::SnapshotDiff(inside, testutil::TakeSnapshot(repo)), "") << context;
      EXPECT_EQ(testutil::SnapshotDiff(outside, testutil::TakeSnapshot(other)), "") << context;
    }
  }
  // Outside the nested directory the repository's own git directory is used.
  testutil::ExpectOutcome(Run(repo, {"list"}), {"a  open  P2  A\n", "", 0});
}

TEST_F(GitDir, ASeparateGitDirectoryInsideTheTreeOpens) {
  const std::string tree = top + "/separate";
  fs::create_directories(tree + "/meta");
  testutil::Git(tree, {"init", "-q", "-b", "main", "--separate-git-dir", tree + "/meta/git"});
  ASSERT_TRUE(fs::is_regular_file(tree + "/.git"));
  ExpectOpens(tree);
}

TEST_F(GitDir, ASubmoduleOpens) {
  const std::string source = top + "/source";
  fs::create_directories(source);
  testutil::InitRepo(source);
  testutil::Git(repo, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", source, "sub"});
  ASSERT_TRUE(fs::is_regular_file(repo + "/sub/.git"));
  ExpectOpens(repo + "/sub");
}

TEST_F(GitDir, ALinkedWorktreeOpens) {
  testutil::Git(repo, {"worktree", "add", "-q", "-b", "side", top + "/side"});
  ExpectOpens(top + "/side");
}

TEST_F(GitDir, TheGitDirectoryOfGitDirOpens) {
  const std::string tree = top + "/tree";
  fs::create_directories(tree);
  testutil::Git(top, {"init", "-q", "--bare", "meta.git"});
  // Relative GIT_DIR and GIT_WORK_TREE are read from the working directory.
  for (const std::string& gitDir : {top + "/meta.git", std::string("../meta.git")}) {
    SCOPED_TRACE(gitDir);
    fs::remove_all(tree + "/.dornic");
    ExpectOpens(tree, {"GIT_DIR=" + gitDir, "GIT_WORK_TREE=."});
  }
}

}  // namespace
}  // namespace dornic::cli
