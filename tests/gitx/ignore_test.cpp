/*
 * Asks IgnoredPaths about paths in real repositories and compares both its answer and the git
 * commands it starts. The fixture commits one repository, adds it to a second as a submodule and
 * queries the second. Tests that count processes put a wrapper script first on PATH, which logs
 * the subcommand and then runs the real git. The others check order, duplicates, empty answers and
 * the exit codes of failed runs.
 */
#include "gitx/ignore.h"

#include <gtest/gtest.h>

#include "gitx/parse.h"
#include "gitx/scoped_env.h"
#include "platform/process.h"
#include "testutil/testutil.h"

namespace dornic::gitx {
namespace {

using testutil::Git;

// A repository with ignore rules at the top and in a subdirectory, and a
// submodule at "mod" whose own files are not ignored.
class IgnoredPathsTest : public ::testing::Test {
 protected:
  // The inner repository must have its commit before it is added, since a submodule entry records
  // a commit. The ignored files themselves are never created here: the rules judge a path by its
  // name.
  void SetUp() override {
    testutil::InitRepo(inner.Path());
    testutil::WriteFile(inner / "a/file.md", "inner\n");
    testutil::WriteFile(inner / "a/build.log", "inner\n");
    Git(inner.Path(), {"add", "."});
    Git(inner.Path(), {"commit", "-q", "-m", "inner"});

    testutil::InitRepo(repo.Path());
    testutil::WriteFile(repo / ".gitignore", "*.log\n/build/\n");
    testutil::WriteFile(repo / "docs/.gitignore", "secret.md\n");
    testutil::WriteFile(repo / "docs/guide.md", "guide\n");
    // Git refuses by default to clone a submodule over the file transport, so this one command
    // allows it.
    Git(repo.Path(), {"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.Path(), "mod"});
    Git(repo.Path(), {"add", "."});
    Git(repo.Path(), {"commit", "-q", "-m", "outer"});
  }

  // A git on PATH that writes the first argument of each run to runs.log
  // before it hands over to the real git.
  std::unique_ptr<FakeGit> loggingGit() {
    // The real path is looked up before the wrapper goes on PATH. A wrapper that ran plain "git"
    // would find itself again and never end.
    auto real = platform::Run({.argv = {"sh", "-c", "command -v git"}});
    std::string git(trimSpace(real->out));
    // Logging $1 alone works because the subcommand is the first argument; its options stay out of
    // the log.
    return std::make_unique<FakeGit>("echo \"$1\" >> '" + (logs / "runs.log") + "'\nexec '" + git + "' \"$@\"");
  }
  std::string runs() { return testutil::Exists(logs / "runs.log") ? testutil::ReadFile(logs / "runs.log") : ""; }

  testutil::TempDir inner, repo, logs;
};

// A repeated path is answered as often as it is asked, so "out.log" comes back twice. "build/x.md"
// falls under "/build/" while "builds/x.md" does not, as the rule names a whole directory.
TEST_F(IgnoredPathsTest, ReportsTheIgnoredPathsInTheCallersOrder) {
  auto got = IgnoredPaths(repo.Path(), {"docs/secret.md", "docs/guide.md", "out.log", "build/x.md", "README.md",
                                        "out.log", "docs/missing.md", "builds/x.md"});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::vector<std::string>{"docs/secret.md", "out.log", "build/x.md", "out.log"}));
}

// git check-ignore exits with 1 when no path matches, so that code has to be read as an empty
// answer and not as a failure.
TEST_F(IgnoredPathsTest, NothingIgnoredIsAnEmptyAnswer) {
  auto got = IgnoredPaths(repo.Path(), {"docs/guide.md", "README.md"});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());
}

TEST_F(IgnoredPathsTest, NoPathsRunNoGit) {
  testutil::TempDir empty;
  // PATH now names one empty directory, so starting git would fail and the call would return an
  // error.
  ScopedEnv path("PATH", empty.Path());
  auto got = IgnoredPaths(repo.Path(), {});
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
}

TEST_F(IgnoredPathsTest, PathsInsideASubmoduleAreLeftOutOfTheOneQuery) {
  // Git refuses to judge "mod/a/build.log" and would fail the whole run.
  auto git = loggingGit();
  auto got = IgnoredPaths(repo.Path(), {"mod/a/build.log", "mod/a/file.md", "out.log", "mod", "docs/secret.md"});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::vector<std::string>{"out.log", "docs/secret.md"}));
  // One ls-files finds the submodules, then a single check-ignore takes the remaining paths
  // together.
  EXPECT_EQ(runs(), "ls-files\ncheck-ignore\n");
}

TEST_F(IgnoredPathsTest, OnlySubmodulePathsRunNoCheck) {
  auto git = loggingGit();
  auto got = IgnoredPaths(repo.Path(), {"mod/a/build.log"});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_TRUE(got->empty());
  EXPECT_EQ(runs(), "ls-files\n");
}

// A path without a slash can't lie inside a submodule, so ls-files is saved. "mod" itself may be
// put to check-ignore.
TEST_F(IgnoredPathsTest, PathsWithoutDirectoriesSkipTheSubmoduleSearch) {
  auto git = loggingGit();
  auto got = IgnoredPaths(repo.Path(), {"out.log", "mod"});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::vector<std::string>{"out.log"}));
  EXPECT_EQ(runs(), "check-ignore\n");
}

TEST_F(IgnoredPathsTest, GitFailuresPassThrough) {
  // A path outside the working tree is refused by git with exit code 128.
  auto outside = IgnoredPaths(repo.Path(), {"/elsewhere.md"});
  ASSERT_FALSE(outside);
  auto* e = platform::As<Error>(outside.error());
  ASSERT_NE(e, nullptr);
  // The paths are not among the arguments: they go to standard input, separated by NUL.
  EXPECT_EQ(e->args, (std::vector<std::string>{"check-ignore", "-z", "--stdin"}));
  EXPECT_EQ(ExitCode(outside.error()), 128);

  testutil::TempDir plain;
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", plain.Path());
  // The slash in the path calls for the submodule search, so here the failure comes before
  // check-ignore is reached.
  auto noRepo = IgnoredPaths(plain.Path(), {"a/b.md"});
  ASSERT_FALSE(noRepo);
  EXPECT_EQ(ExitCode(noRepo.error()), 128);
}

}  // namespace
}  // namespace dornic::gitx
