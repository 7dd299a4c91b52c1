#include "platform/realpath.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(IsInside, RootItselfAndLocalPathsOnly) {
  struct Case {
    const char* target;
    bool want;
  };
  constexpr Case kCases[] = {{"/r", true}, {"/r/a/b", true}, {"/r2", false}, {"/", false}, {"/x/r", false}};
  for (auto [target, want] : kCases) EXPECT_EQ(IsInside("/r", target), want) << target;
}

}  // namespace
}  // namespace dornic::platform
