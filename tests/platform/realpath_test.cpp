#include "platform/realpath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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
// or one outside it (/g), which no directory of the tree holds, and one
// below a hidden directory but for .dornic as the first element.
TEST(StoreDirRefusal, RefusesTheRootAndWhatHoldsOrLiesInAGitDirectoryOrAHiddenOne) {
  const std::vector<std::string> gitDirs = {"/r/.git", "/r/sub/g", "/g"};
  struct Case {
    const char* real;
    std::string_view want;
  };
  constexpr Case kCases[] = {
      {"/r/.dornic/issues", ""},
      {"/r/kept", ""},
      {"/r/sub/other", ""},
      {"/r/.gitx", "inside the hidden directory .gitx"},
      {"/r/.github/workflows", "inside the hidden directory .github"},
      {"/r/.dornic/.x", "inside the hidden directory .dornic/.x"},
      {"/r/docs/.dornic", "inside the hidden directory docs/.dornic"},
      {"/r", "the working tree's root"},
      {"/r/.git", "inside the git directory"},
      {"/r/.git/hooks", "inside the git directory"},
      {"/r/sub/g/x", "inside the git directory"},
      {"/r/sub", "which holds the git directory"},
      {"/", "outside the working tree"},
      {"/g", "outside the working tree"},
      {"/r2", "outside the working tree"},
  };
  for (auto [real, want] : kCases) {
    auto got = StoreDirRefusal("/r", gitDirs, real);
    ASSERT_TRUE(got) << real << ": " << got.error().Message();
    EXPECT_EQ(*got, want) << real;
  }
}

// A directory below the root that holds HEAD, objects and refs is the git
// directory of some repository, whatever its name: a bare one kept in the
// tree, a nested repository's .git, or one that holds the working tree's
// root, which only a path outside the root could reach. One lacking any of
// the three is not.
TEST(StoreDirRefusal, RefusesWhatLiesInTheGitDirectoryOfAnyRepository) {
  testutil::TempDir t;
  auto top = RealPath(t.Path());
  ASSERT_TRUE(top);
  auto gitDir = [](const std::string& dir, std::vector<std::string> names) {
    for (const std::string& name : names) {
      if (name == "HEAD") testutil::WriteFile(dir + "/HEAD", "ref: refs/heads/main\n");
      else std::filesystem::create_directories(dir + "/" + name);
    }
  };
  const std::string root = *top + "/bare.git/wt";
  gitDir(*top + "/bare.git", {"HEAD", "objects", "refs"});
  gitDir(root + "/vendor/lib.git", {"HEAD", "objects", "refs"});
  gitDir(root + "/nested/.git", {"HEAD", "objects", "refs"});
  gitDir(root + "/half", {"HEAD", "objects"});
  std::filesystem::create_directories(root + "/vendor/lib.git/hooks");
  std::filesystem::create_directories(root + "/kept/issues");
  struct Case {
    std::string rel;
    std::string want;
  };
  const Case kCases[] = {
      {"kept/issues", ""},
      {"half", ""},
      {"vendor", ""},
      {"vendor/lib.git", "inside vendor/lib.git, the git directory of another repository"},
      {"vendor/lib.git/hooks", "inside vendor/lib.git, the git directory of another repository"},
      {"nested/.git", "inside nested/.git, the git directory of another repository"},
  };
  for (const Case& c : kCases) {
    auto got = StoreDirRefusal(root, {}, root + "/" + c.rel);
    ASSERT_TRUE(got) << c.rel << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.rel;
  }
}

// A status of an element that fails for another reason than absence is no
// answer: the refusal fails with it (a name longer than the system takes).
TEST(StoreDirRefusal, AStatusThatFailsButForAbsenceFails) {
  testutil::TempDir t;
  auto top = RealPath(t.Path());
  ASSERT_TRUE(top);
  auto got = StoreDirRefusal(*top, {}, *top + "/" + std::string(300, 'x'));
  ASSERT_FALSE(got);
  EXPECT_TRUE(IsErrno(got.error(), ENAMETOOLONG)) << got.error().Message();
}

}  // namespace
}  // namespace dornic::platform
