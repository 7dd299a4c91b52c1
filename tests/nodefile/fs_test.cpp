/*
 * Exercises the disk behind its two interfaces, then the listings it hands out, then the default
 * listing of the base class. The listing tests ask an open listing for statuses and child listings
 * by bare name and hold the answers and error messages against the functions that take a path, so
 * the two ways cannot drift apart unnoticed. In the first test order matters: later steps rely on
 * the files that earlier ones made, moved or deleted.
 */
#include "nodefile/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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
  // Both references name the same object, so what is created through fs is what rel moves and
  // removes below.
  FS& fs = disk;
  Relocator& rel = disk;
  const std::string a = dir / "issues/a.md", b = dir / "issues/b.md";

  // The issues directory does not exist yet, so the create has to make it. The content is also
  // converted on the way: "one\r\n" is stored as "one\n".
  ASSERT_TRUE(fs.CreateFile(a, "one\r\n").has_value());
  EXPECT_EQ(ReadFile(a), "one\n");
  auto again = fs.CreateFile(a, "two");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message(), a + ": file already exists");

  ASSERT_TRUE(fs.ReplaceFile(a, "two\r\n").has_value());
  auto read = fs.ReadRegularFile(a);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, "two\n");
  // b.md has not been made yet, so the replace must fail instead of quietly creating it.
  EXPECT_EQ(fs.ReplaceFile(b, "x").error().Message(), "replace " + b + ": file does not exist");

  auto entries = fs.ReadDir(dir / "issues");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "a.md");
  EXPECT_TRUE(fs.Lstat(a)->IsRegular());
  // The size counts the stored bytes, "two\n", and not the five that were passed in.
  EXPECT_EQ(fs.Stat(a)->size, 4);

  WriteFile(b, "b");
  EXPECT_TRUE(platform::Is(rel.MoveFile(a, b).error(), platform::ErrExist));
  ASSERT_TRUE(rel.MoveFile(a, dir / "done/a.md").has_value());
  EXPECT_EQ(ReadFile(dir / "done/a.md"), "two\n");
  // a.md has moved away but b.md is still here, so the removal is refused; it succeeds below once
  // b.md is unlinked.
  EXPECT_EQ(rel.RemoveEmptyDir(dir / "issues").error().Message(), "remove " + (dir / "issues") + ": directory not empty");
  ASSERT_TRUE(fs.ReadDir(dir / "done").has_value());
  ::unlink(b.c_str());
  ASSERT_TRUE(rel.RemoveEmptyDir(dir / "issues").has_value());
  EXPECT_FALSE(testutil::Exists(dir / "issues"));
}

// Keeps the order of the entries, so comparing two results checks the sorting as well as the
// names.
std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const DirEntry& e : entries) out.push_back(e.name);
  return out;
}

// The disk's listing gives ReadDir's entries and each entry's link status
// by its name, with the joined path in failures; a directory changed just
// now has no settled status.
TEST(ListDir, ListsAndTakesStatusesByName) {
  TempDir dir;
  const std::string d = dir / "issues";
  WriteFile(d + "/b.md", "bb");
  WriteFile(d + "/a/k.md", "");
  ASSERT_EQ(::symlink("b.md", (d + "/l.md").c_str()), 0);
  // The trailing slash must not show up later: the failure for x.md below is expected with a
  // single slash.
  auto listing = ListDir(d + "/");
  ASSERT_TRUE(listing.has_value()) << listing.error().Message();
  auto plain = ReadDir(d);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(names((*listing)->Entries), names(*plain));
  EXPECT_FALSE((*listing)->SettledStatus.has_value());

  // A file, a link and a directory. The link is compared with Lstat, so its mode and size must be
  // its own and not those of b.md.
  for (std::string name : {"b.md", "l.md", "a"}) {
    auto byName = (*listing)->Lstat(name);
    auto byPath = Lstat(d + "/" + name);
    ASSERT_TRUE(byName.has_value() && byPath.has_value()) << name;
    EXPECT_EQ(byName->name, name);
    EXPECT_EQ(byName->mode, byPath->mode) << name;
    EXPECT_EQ(byName->size, byPath->size) << name;
    EXPECT_TRUE(SameFile(*byName, *byPath)) << name;
  }
  auto gone = (*listing)->Lstat("x.md");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().Message(), "lstat " + d + "/x.md: no such file or directory");
  EXPECT_TRUE(platform::Is(gone.error(), platform::ErrNotExist));

  auto missing = ListDir(d + "/none");
  ASSERT_FALSE(missing.has_value());
  // The two messages are compared with each other, not with fixed text, so ListDir must report a
  // failure exactly as ReadDir does.
  EXPECT_EQ(missing.error().Message(), ReadDir(d + "/none").error().Message());
  EXPECT_EQ(ListDir(d + "/b.md").error().Message(), ReadDir(d + "/b.md").error().Message());
}

// A child directory listed and a name's status taken from the open parent
// give what the joined path gives: the same entries, the status with links
// followed, and failures naming the joined path.
TEST(ListDir, ListsChildrenAndTakesFollowedStatusesFromTheParent) {
  TempDir dir;
  const std::string d = dir / "issues";
  WriteFile(d + "/a/k.md", "k");
  WriteFile(d + "/a/j.md", "");
  WriteFile(d + "/b.md", "bb");
  ASSERT_EQ(::symlink("a", (d + "/la").c_str()), 0);
  auto listing = ListDir(d);
  ASSERT_TRUE(listing.has_value()) << listing.error().Message();

  auto child = (*listing)->List("a");
  ASSERT_TRUE(child.has_value()) << child.error().Message();
  auto byPath = ListDir(d + "/a");
  ASSERT_TRUE(byPath.has_value());
  EXPECT_EQ(names((*child)->Entries), names((*byPath)->Entries));
  // The child listing answers names relative to its own directory. k.md is one byte long there,
  // and a missing name is reported under issues/a, not under issues.
  auto k = (*child)->Lstat("k.md");
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->size, 1);
  auto gone = (*child)->Lstat("x.md");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().Message(), "lstat " + d + "/a/x.md: no such file or directory");

  // "la" is a link to the directory a, so a followed status must carry the mode and inode of a
  // while keeping the name "la".
  for (std::string name : {"a", "la", "b.md"}) {
    auto got = (*listing)->Stat(name);
    auto want = Stat(d + "/" + name);
    ASSERT_TRUE(got.has_value() && want.has_value()) << name;
    EXPECT_EQ(got->name, name);
    EXPECT_EQ(got->mode, want->mode) << name;
    EXPECT_TRUE(SameFile(*got, *want)) << name;
  }
  // Two different failures: "none" does not exist, and "b.md" exists but is not a directory.
  for (std::string name : {"none", "b.md"}) {
    auto failed = (*listing)->List(name);
    ASSERT_FALSE(failed.has_value()) << name;
    EXPECT_EQ(failed.error().Message(), ListDir(d + "/" + name).error().Message()) << name;
  }
  auto missing = (*listing)->Stat("none");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), Stat(d + "/none").error().Message());
}

// Once a directory's last change is over a second old, its listing keeps
// the status taken before the read; a later change gives another stamp.
TEST(ListDir, KeepsTheStatusOfASettledDirectory) {
  TempDir dir;
  const std::string d = dir / "issues";
  WriteFile(d + "/a.md", "");
  // 1100 ms takes the last change past the one-second limit; with a shorter wait the listing would
  // hold no settled status and the check below would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto listing = ListDir(d);
  ASSERT_TRUE(listing.has_value());
  ASSERT_TRUE((*listing)->SettledStatus.has_value());
  auto now = Stat(d);
  ASSERT_TRUE(now.has_value());
  EXPECT_TRUE(HasSameStamp(*(*listing)->SettledStatus, *now));
  // Adding a name changes the directory itself, so its fresh status must no longer match the stamp
  // kept in the listing.
  WriteFile(d + "/b.md", "");
  EXPECT_FALSE(HasSameStamp(*(*listing)->SettledStatus, *Stat(d)));
}

// Any other file system lists through its own ReadDir and Lstat.
TEST(FS, ListsThroughReadDirAndLstatByDefault) {
  // Implements only the path-based calls and leaves List to the base class. Lstat records the path
  // it was given and answers with the name "seen", which shows both what was asked and that the
  // answer is passed on unchanged.
  struct fakeFS : FS {
    Result<> CreateFile(const std::string&, std::string_view) override { return {}; }
    Result<FileInfo> Lstat(const std::string& path) override {
      asked.push_back(path);
      FileInfo info;
      info.name = "seen";
      return info;
    }
    Result<std::vector<DirEntry>> ReadDir(const std::string& dir) override {
      if (dir == "bad") return platform::Fail(platform::New("no listing"));
      return std::vector<DirEntry>{{"x.md", S_IFREG}};
    }
    Result<std::string> ReadRegularFile(const std::string&) override { return ""; }
    Result<> ReplaceFile(const std::string&, std::string_view) override { return {}; }
    Result<FileInfo> Stat(const std::string&) override { return FileInfo{}; }
    std::vector<std::string> asked;
  } fake;
  // The untidy path must be cleaned before names are joined to it: "a/./b/" and "x.md" give
  // "a/b/x.md".
  auto listing = fake.List("a/./b/");
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(names((*listing)->Entries), std::vector<std::string>{"x.md"});
  EXPECT_FALSE((*listing)->SettledStatus.has_value());
  EXPECT_EQ((*listing)->Lstat("x.md")->name, "seen");
  EXPECT_EQ(fake.asked, std::vector<std::string>{"a/b/x.md"});
  // The failure of ReadDir comes through with its message as it was, with no path or operation put
  // in front.
  EXPECT_EQ(fake.List("bad").error().Message(), "no listing");
}

}  // namespace
}  // namespace dornic::nodefile
