/*
 * Checks how a directory is mapped to its worktree root and git directories, and how an author
 * name is chosen. The ordinary cases use real repositories; the odd ones replace git with a script
 * whose printed lines show how the answer is split, cleaned and rejected. Environment changes are
 * held by scoped objects, so their order and lifetime matter within a test.
 */
#include "gitx/discover.h"

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

#include "gitx/scoped_env.h"
#include "testutil/testutil.h"

namespace dornic::gitx {
namespace {

TEST(Discover, FindsTheTopFromTheRootAndFromASubdirectory) {
  testutil::TempDir tmp;
  testutil::InitRepo(tmp.Path());
  testutil::WriteFile(tmp / "a/b/file", "x");
  // Three spellings of places inside one repository, one with ".." and a trailing slash; the
  // answers must not depend on which is used.
  for (const std::string& dir : {tmp.Path(), tmp / "a/b", tmp / "a/b/../b/"}) {
    auto p = Discover(dir);
    ASSERT_TRUE(p) << p.error().Message();
    EXPECT_EQ(p->worktreeRoot, tmp.Path()) << dir;
    EXPECT_EQ(p->gitDir, tmp / ".git") << dir;
    EXPECT_EQ(p->gitCommonDir, tmp / ".git") << dir;
  }
}

TEST(Discover, LinkedWorktreeHasItsOwnGitDirAndTheSharedCommonDir) {
  testutil::TempDir tmp;
  std::filesystem::create_directory(tmp / "main");
  testutil::InitRepo(tmp / "main");
  testutil::Git(tmp / "main", {"worktree", "add", "-q", "-b", "side", tmp / "side"});
  auto p = Discover(tmp / "side");
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->worktreeRoot, tmp / "side");
  // Git keeps a linked worktree's private state in the main repository under worktrees/ and its
  // name, while the common directory stays the main .git.
  EXPECT_EQ(p->gitDir, tmp / "main/.git/worktrees/side");
  EXPECT_EQ(p->gitCommonDir, tmp / "main/.git");
}

TEST(Discover, ResolvesLinksOfTheRootOnly) {
  testutil::TempDir tmp;
  std::filesystem::create_directory(tmp / "real");
  testutil::InitRepo(tmp / "real");
  ASSERT_EQ(::symlink((tmp / "real").c_str(), (tmp / "link").c_str()), 0);
  auto p = Discover(tmp / "link");
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->worktreeRoot, tmp / "real");
}

TEST(Discover, OutsideAnyRepositoryAnswersToNotWorkTreeWithGitsMessage) {
  testutil::TempDir tmp;
  ScopedEnv ceiling("GIT_CEILING_DIRECTORIES", tmp.Path());
  auto p = Discover(tmp.Path());
  ASSERT_FALSE(p);
  EXPECT_TRUE(platform::Is(p.error(), ErrNotWorkTree));
  // The path asked about comes first, and git's own stderr text follows in parentheses.
  EXPECT_EQ(p.error().Message(), tmp.Path() +
                                     ": not inside a git working tree (fatal: not a git repository (or any of the "
                                     "parent directories): .git)");
}

TEST(Discover, ReportsOddAnswersOfGit) {
  struct Case {
    const char* script;
    std::string want;
  };
  // Discover expects exactly three lines, so two and four are both refused with the raw output
  // quoted. A silent failure leaves the parentheses empty. The last script prints three lines and
  // loses its CR, then fails because the root does not exist on disk.
  const Case cases[] = {
      {"exit 1", "/: not inside a git working tree ()"},
      {"printf '/a\\n/b\\n'", "git rev-parse in /: unexpected output \"/a\\n/b\\n\""},
      {"printf '/a\\n/b\\n/c\\n/d\\n'", "git rev-parse in /: unexpected output \"/a\\n/b\\n/c\\n/d\\n\""},
      {"printf '/no/such/root\\r\\n/g\\n/g\\n'",
       "resolve worktree root: realpath /no/such/root: no such file or directory"},
  };
  for (const Case& c : cases) {
    FakeGit git(c.script);
    auto p = Discover("/");
    ASSERT_FALSE(p) << c.script;
    EXPECT_EQ(p.error().Message(), c.want);
  }
}

TEST(Discover, CleansGitsLinesAndDropsTrailingNewlines) {
  testutil::TempDir tmp;
  // The directory x does not exist, so "x/.." has to be removed as text before the root is
  // resolved on disk. "/g//d/./e" becomes "/g/d/e" without having to exist, because just the root
  // is resolved. The extra blank line at the end is not counted as a fourth answer.
  FakeGit git("printf '" + tmp.Path() + "/x/..//\\n/g//d/./e\\r\\n/c/\\r\\n\\r\\n'");
  auto p = Discover("/");
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->worktreeRoot, tmp.Path());
  EXPECT_EQ(p->gitDir, "/g/d/e");
  EXPECT_EQ(p->gitCommonDir, "/c");
  EXPECT_EQ(cleanPath("a//b/./c/../d\r\r"), "a/b/d");
}

TEST(AuthorName, TakesEnvironmentThenGitConfigThenUser) {
  // The cases that fall back to USER, or to no name, hold only if git finds no user.name outside
  // the test repository.
  IsolatedGitConfig config;
  testutil::TempDir tmp;
  testutil::InitRepo(tmp.Path());
  struct Case {
    std::optional<std::string> authorEnv, userName, user;
    std::string want;  // empty: ErrNoAuthor
  };
  // A value made up of white space counts as unset and passes the choice on to the next source; a
  // chosen name is trimmed at both ends.
  const Case cases[] = {
      {"  Ann Author \n", "Configured", "u", "Ann Author"},
      {" \t ", "Configured", "u", "Configured"},
      {std::nullopt, " Spaced  ", "u", "Spaced"},
      {std::nullopt, std::nullopt, " bob ", "bob"},
      {std::nullopt, "  ", "bob", "bob"},
      {std::nullopt, std::nullopt, "  ", ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv author("GIT_AUTHOR_NAME", c.authorEnv), user("USER", c.user);
    // The repository is shared by the cases, so a name set by an earlier one must be removed
    // again. The result of the removal is ignored because git reports failure when there was
    // nothing to unset.
    if (c.userName)
      testutil::Git(tmp.Path(), {"config", "user.name", *c.userName});
    else
      (void)run(tmp.Path(), {"config", "--unset-all", "user.name"});
    auto name = AuthorName(tmp.Path());
    if (c.want.empty()) {
      ASSERT_FALSE(name);
      EXPECT_EQ(name.error(), ErrNoAuthor);
      EXPECT_EQ(name.error().Message(), "no author name: set GIT_AUTHOR_NAME, git config user.name or USER");
    } else {
      ASSERT_TRUE(name) << name.error().Message();
      EXPECT_EQ(*name, c.want);
    }
  }
}

TEST(AuthorName, GitThatCannotRunIsAnError) {
  // The author variable is cleared so that the lookup gets as far as git. USER holds a usable
  // name, but a git that cannot start ends the lookup instead of falling through to it.
  ScopedEnv author("GIT_AUTHOR_NAME", std::nullopt), user("USER", "bob");
  testutil::TempDir empty;
  ScopedEnv path("PATH", empty.Path());
  auto name = AuthorName(empty.Path());
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error().Message(), "run git config user.name: start git: no such file or directory");
}

}  // namespace
}  // namespace dornic::gitx
