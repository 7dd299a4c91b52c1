// The git dornic runs: found on the absolute entries of PATH only, so a git
// file committed in a repository never runs through ".", an empty or another
// relative PATH entry, from any directory of the working tree.

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/storerun.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

class GitPath : public StoreRun {
 protected:
  void SetUp() override {
    Store();
    ASSERT_EQ(Run({"create", "--id", "a", "--title", "A", "--body", "b"}).code, 0);
    // A git of the repository's own, in the subdirectory the commands run
    // from and in its bin, that leaves a mark outside when it runs.
    for (const std::string rel : {"sub/git", "sub/bin/git"}) {
      testutil::WriteFile(Repo() + "/" + rel, "#!/bin/sh\ntouch '" + mark() + "'\nexit 1\n");
      ASSERT_EQ(::chmod((Repo() + "/" + rel).c_str(), 0755), 0);
    }
  }
  std::string mark() const { return outside / "ran"; }
  Outcome RunIn(std::vector<std::string> args, const std::string& path) {
    return testutil::RunDornic({std::move(args), Repo() + "/sub", "", home.Path(), {"PATH=" + path}});
  }
  testutil::TempDir outside;
};

TEST_F(GitPath, RelativeEntriesArePassedOverForTheGitLaterOnThePath) {
  const std::string real = std::getenv("PATH");
  const std::vector<std::vector<std::string>> commands = {{"list"}, {"show", "a"}, {"prime"}};
  std::vector<Outcome> ordinary;
  for (const auto& args : commands) ordinary.push_back(Masked(RunIn(args, real)));
  ASSERT_EQ(ordinary[0], (Outcome{"a  open  P2  A\n", "", 0}));
  const std::string kPaths[] = {".:" + real, ":" + real, "bin:" + real, "./bin:" + real, real + ":."};
  const testutil::Snapshot before = Snap();
  for (const std::string& path : kPaths) {
    for (std::size_t i = 0; i < commands.size(); ++i)
      testutil::ExpectOutcome(Masked(RunIn(commands[i], path)), ordinary[i], path + " " + commands[i][0]);
    EXPECT_FALSE(testutil::Exists(mark())) << path;
    EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "") << path;
  }
}

TEST_F(GitPath, OnlyRelativeEntriesFailAsAMissingGit) {
  const testutil::Snapshot before = Snap();
  for (const std::string path : {".:bin", ":", "bin:./bin:sub"}) {
    testutil::ExpectOutcome(RunIn({"list"}, path),
                            {"",
                             "dornic: run git rev-parse --path-format=absolute --show-toplevel --git-dir "
                             "--git-common-dir: start git: no such file or directory\nhint: dornic list --help\n",
                             1},
                            path);
    EXPECT_FALSE(testutil::Exists(mark())) << path;
    EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "") << path;
  }
}

}  // namespace
}  // namespace dornic::cli
