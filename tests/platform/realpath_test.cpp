#include "platform/realpath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "testutil/testutil.h"

namespace dornic::platform {
namespace {

TEST(RealPath, ResolvesLinkedDirectoriesAndAnswersNotExist) {
  testutil::TempDir t;
  testutil::WriteFile(t / "real/f", "x");
  ASSERT_EQ(::symlink((t / "real").c_str(), (t / "link").c_str()), 0);
  auto root = RealPath(t.Path());
  ASSERT_TRUE(root);
  auto got = RealPath(t / "link/f");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, *root + "/real/f");
  auto missing = RealPath(t / "link/none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrNotExist)) << missing.error().Message();
}

TEST(ExistingDirectory, ClimbsToTheNearestExistingDirectoryThroughLinks) {
  testutil::TempDir t;
  testutil::WriteFile(t / "real/f", "x");
  ASSERT_EQ(::symlink((t / "real").c_str(), (t / "link").c_str()), 0);
  auto root = RealPath(t.Path());
  ASSERT_TRUE(root);
  auto got = ExistingDirectory(t / "link/a/b/c");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Path, *root + "/real");
  EXPECT_EQ(got->Missing, "a/b/c");
  auto whole = ExistingDirectory(t / "link");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Path, *root + "/real");
  EXPECT_EQ(whole->Missing, "");
  auto blocked = ExistingDirectory(t / "real/f/under");
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(Is(blocked.error(), ErrNotExist)) << blocked.error().Message();
}

// A git directory that is not there is taken as written; one whose real
// path fails otherwise fails the call, never stands for itself unresolved.
TEST(GitDirsApart, ResolvesEachAndFailsWhereOneCannotBeResolved) {
  testutil::TempDir t;
  testutil::WriteFile(t / "tree/f", "x");
  testutil::WriteFile(t / "git/HEAD", "ref: refs/heads/main\n");
  ASSERT_EQ(::symlink((t / "git").c_str(), (t / "tree/.git").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (t / "loop").c_str()), 0);
  auto root = RealPath(t / "tree");
  auto git = RealPath(t / "git");
  ASSERT_TRUE(root && git);
  auto got = GitDirsApart(*root, {t / "tree/.git", "", t / "gone/../none", *root + "/sub"});
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, (std::vector<std::string>{*git, t / "none", *root + "/sub"}));
  auto looped = GitDirsApart(*root, {t / "tree/.git", t / "loop/x"});
  ASSERT_FALSE(looped);
  EXPECT_TRUE(IsErrno(looped.error(), ELOOP)) << looped.error().Message();
}

TEST(IsInside, RootItselfAndLocalPathsOnly) {
  struct Case {
    const char* target;
    bool want;
  };
  constexpr Case kCases[] = {{"/r", true}, {"/r/a/b", true}, {"/r2", false}, {"/", false}, {"/x/r", false}};
  for (auto [target, want] : kCases) EXPECT_EQ(IsInside("/r", target), want) << target;
}

// A store directory may be any directory of the working tree /r but its
// root, one inside a git directory, or one that holds a git directory: the
// tree's own /r/.git, a git directory kept elsewhere in the tree (/r/sub/g),
// or one outside it (/g), which no directory of the tree holds.
TEST(StoreDirRefusal, RefusesTheRootAndWhatHoldsOrLiesInAGitDirectory) {
  const std::vector<std::string> gitDirs = {"/r/.git", "/r/sub/g", "/g"};
  struct Case {
    const char* real;
    std::string_view want;
  };
  constexpr Case kCases[] = {
      {"/r/.dornic/issues", ""},
      {"/r/kept", ""},
      {"/r/sub/other", ""},
      {"/r/.gitx", ""},
      {"/r", "the working tree's root"},
      {"/r/.git", "inside the git directory"},
      {"/r/.git/hooks", "inside the git directory"},
      {"/r/sub/g/x", "inside the git directory"},
      {"/r/sub", "which holds the git directory"},
      {"/", "outside the working tree"},
      {"/g", "outside the working tree"},
      {"/r2", "outside the working tree"},
  };
  for (auto [real, want] : kCases) EXPECT_EQ(StoreDirRefusal("/r", gitDirs, real), want) << real;
}

}  // namespace
}  // namespace dornic::platform
