/*
 * Checks the status and directory-listing functions against real temporary directories, with
 * expected values set or read back through system calls such as chmod, utimensat and stat. The
 * status test follows one file and a link to it, so an answer about the link and one about its
 * target must differ. The listing tests compare names in order and look at the kinds, for a small
 * mixed directory and for one of 1500 files. The last test needs no disk and builds its statuses
 * in memory.
 */
#include "nodefile/fileinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

using testutil::TempDir;
using testutil::WriteFile;

TEST(IsNotRegular, RefusesEveryKnownKindButRegular) {
  struct Case {
    std::uint32_t mode;
    bool want;
  };
  constexpr Case kCases[] = {
      {S_IFREG | 0644, false}, {0644, false},  // a kind the system cannot classify passes
      {S_IFDIR | 0755, true},  {S_IFLNK | 0777, true}, {S_IFBLK, true},
      {S_IFCHR, true},         {S_IFIFO, true},        {S_IFSOCK, true},
  };
  for (auto [mode, want] : kCases) EXPECT_EQ(IsNotRegular(mode), want) << std::oct << mode;
}

TEST(Lstat, DescribesTheLinkAndStatItsTarget) {
  TempDir dir;
  const std::string file = dir / "a.md", link = dir / "l.md";
  WriteFile(file, "12345");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("a.md", link.c_str()), 0);
  // The first pair is the access time and the second the modification time, with different values
  // so that a mix-up shows: modTime must be 1700000001 * 10^9 + 987654321 nanoseconds.
  const struct timespec times[2] = {{1700000000, 123456789}, {1700000001, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  auto l = Lstat(link);
  ASSERT_TRUE(l.has_value());
  EXPECT_TRUE(l->IsSymlink());
  EXPECT_EQ(l->name, "l.md");

  auto s = Stat(link);
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->IsRegular());
  EXPECT_FALSE(s->IsDir());
  // The size, mode and times come from the target, but the name stays the last part of the path
  // that was asked for.
  EXPECT_EQ(s->name, "l.md");
  EXPECT_EQ(s->size, 5);
  EXPECT_EQ(s->Perm(), 0640u);
  EXPECT_EQ(s->modTime.time_since_epoch().count(), 1700000001987654321LL);
  EXPECT_GT(s->changeTime.time_since_epoch().count(), 0);

  auto f = Lstat(file);
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(SameFile(*f, *s));
  EXPECT_FALSE(SameFile(*f, *l));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(f->dev, st.st_dev);
  EXPECT_EQ(f->ino, st.st_ino);

  auto missing = Stat(dir / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(platform::Is(missing.error(), platform::ErrNotExist));
  EXPECT_EQ(missing.error().Message(), "stat " + (dir / "none") + ": no such file or directory");
}

TEST(ReadDir, ListsEntriesSortedByBytesWithTheirKinds) {
  TempDir dir;
  // Created out of order on purpose. By bytes, 'B' (0x42) comes before '_' (0x5f) and 'a' (0x61),
  // "a.md" before the longer "a.md~", and 0xc3 last, which holds only if bytes are compared as
  // unsigned.
  for (const char* name : {"b.md", "a.md", "B.md", "\xc3\xa9.md", "_x.md", "a.md~"}) WriteFile(dir / name, "");
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("sub", (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

  auto entries = ReadDir(dir.Path());
  ASSERT_TRUE(entries.has_value()) << entries.error().Message();
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B.md", "_x.md", "a.md", "a.md~", "b.md", "link", "pipe", "sub",
                                             "\xc3\xa9.md"}));
  auto find = [&](std::string_view name) {
    for (const DirEntry& e : *entries)
      if (e.name == name) return e;
    return DirEntry{};
  };
  EXPECT_TRUE(find("a.md").IsRegular());
  EXPECT_TRUE(find("sub").IsDir());
  EXPECT_TRUE(find("link").IsSymlink());
  // An entry's mode holds the kind alone: the pipe was made with 0644, yet no permission bits
  // appear here.
  EXPECT_EQ(find("pipe").mode, static_cast<std::uint32_t>(S_IFIFO));
  EXPECT_TRUE(IsNotRegular(find("pipe").mode));
  EXPECT_FALSE(IsNotRegular(find("a.md").mode));
}

// A directory whose records fill the system's read buffer many times over
// is listed whole: every name once, none cut, in byte order.
TEST(ReadDir, ListsADirectoryLargerThanOneReadWhole) {
  TempDir dir;
  std::vector<std::string> want;
  for (int i = 0; i < 1500; i++) {
    // 7919 shares no factor with 1500, so the 1500 numbers are all different but come scattered:
    // 0, 419, 838 and so on. Each name is 4 + 1 + 120 + 3 = 128 bytes, which makes 192000 bytes of
    // names alone.
    std::string name = fmt::format("{:04}-{}.md", (i * 7919) % 1500, std::string(120, 'n'));
    WriteFile(dir / name, "");
    want.push_back(name);
  }
  std::sort(want.begin(), want.end());
  auto entries = ReadDir(dir.Path());
  ASSERT_TRUE(entries.has_value()) << entries.error().Message();
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) {
    names.push_back(e.name);
    EXPECT_TRUE(e.IsRegular()) << e.name;
  }
  EXPECT_EQ(names, want);
}

TEST(ReadDir, FailsOnMissingDirectoryAndOnAFile) {
  TempDir dir;
  auto missing = ReadDir(dir / "none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(platform::Is(missing.error(), platform::ErrNotExist));
  EXPECT_EQ(missing.error().Message(), "open " + (dir / "none") + ": no such file or directory");

  WriteFile(dir / "f", "");
  auto file = ReadDir(dir / "f");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().Message(), "open " + (dir / "f") + ": not a directory");

  auto empty = ReadDir(dir.Path() + "/");
  ASSERT_TRUE(empty.has_value());
  // The one entry is the file f made above; the trailing slash on the path changes nothing.
  EXPECT_EQ(empty->size(), 1u);
}

}  // namespace
}  // namespace dornic::nodefile

namespace dornic::nodefile {
namespace {

TEST(SameFile, NeverMatchesStatusesWithoutAnInode) {
  // The dev and ino fields are left at their defaults, and the copy below shares them, so a plain
  // comparison of the two fields would wrongly call both the same file.
  FileInfo staged{.name = "a.md", .size = 3, .mode = S_IFREG | 0644};
  FileInfo other = staged;
  other.name = "b.md";
  EXPECT_FALSE(SameFile(staged, other));
  FileInfo disk = staged;
  disk.dev = 1;
  disk.ino = 7;
  EXPECT_FALSE(SameFile(staged, disk));
  EXPECT_FALSE(SameFile(disk, staged));
  EXPECT_TRUE(SameFile(disk, disk));
}

}  // namespace
}  // namespace dornic::nodefile
