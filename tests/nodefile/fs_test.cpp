#include "nodefile/fs.h"

#include <gtest/gtest.h>

#include "nodefile/read.h"
#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

// Disk behind both seams: creates never replace, replaces need the target,
// moves never replace, reads are bounded.
TEST(Disk, ServesTheSeamsWithTheSafeOperations) {
  TempDir dir;
  Disk disk;
  FS& fs = disk;
  Relocator& rel = disk;
  const std::string a = dir / "issues/a.md", b = dir / "issues/b.md";

  ASSERT_TRUE(fs.CreateFile(a, "one\r\n").has_value());
  EXPECT_EQ(ReadFile(a), "one\n");
  auto again = fs.CreateFile(a, "two");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message(), a + ": file already exists");

  ASSERT_TRUE(fs.ReplaceFile(a, "two\r\n").has_value());
  auto read = fs.ReadRegularFile(a);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "two\n");
  EXPECT_EQ(fs.ReplaceFile(b, "x").error().Message(), "replace " + b + ": file does not exist");

  auto entries = fs.ReadDir(dir / "issues");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "a.md");
  EXPECT_TRUE(fs.Lstat(a)->IsRegular());
  EXPECT_EQ(fs.Stat(a)->size, 4);

  WriteFile(b, "b");
  EXPECT_TRUE(platform::Is(rel.MoveFile(a, b).error(), platform::ErrExist));
  ASSERT_TRUE(rel.MoveFile(a, dir / "done/a.md").has_value());
  EXPECT_EQ(ReadFile(dir / "done/a.md"), "two\n");
  EXPECT_EQ(rel.RemoveEmptyDir(dir / "issues").error().Message(), "remove " + (dir / "issues") + ": directory not empty");
  ASSERT_TRUE(fs.ReadDir(dir / "done").has_value());
  ::unlink(b.c_str());
  ASSERT_TRUE(rel.RemoveEmptyDir(dir / "issues").has_value());
  EXPECT_FALSE(testutil::Exists(dir / "issues"));
}

}  // namespace
}  // namespace dornic::nodefile
