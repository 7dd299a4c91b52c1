#include "nodefile/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "nodefile/atomic_write.h"
#include "nodefile/hooks.h"
#include "nodefile/read.h"
#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

namespace fs = std::filesystem;
using testutil::TempDir;

// Each case runs with openat2 and with the walk that stands in for it.
void withEachOpen(const std::function<void()>& body) {
  for (bool isWalk : {false, true}) {
    SCOPED_TRACE(isWalk ? "walk" : "openat2");
    ScopedHooks hooks;
    if (isWalk)
      hooks->openBeneath = [](int, const std::string&) {
        errno = ENOSYS;
        return -1;
      };
    body();
  }
}

TEST(OpenDirBeneath, OpensRealDirectoriesAndRefusesLinksFilesAndEscapes) {
  TempDir dir;
  const std::string root = dir / "root";
  fs::create_directories(root + "/a/b");
  fs::create_directories(dir / "outside");
  testutil::WriteFile(root + "/a/file", "x");
  fs::create_directory_symlink(dir / "outside", root + "/link");
  fs::create_directory_symlink("b", root + "/a/inner");
  struct Case {
    std::string rel;
    const platform::Error* want;  // null: opened
  };
  const Case cases[] = {
      {"a", nullptr},
      {"a/b", nullptr},
      {"link", &ErrNotBeneath},
      {"link/x", &ErrNotBeneath},
      {"a/inner", &ErrNotBeneath},
      {"a/file", &ErrNotBeneath},
      {"a/file/x", &ErrNotBeneath},
      {"../outside", &ErrNotBeneath},
      {"/tmp", &ErrNotBeneath},
      {"a/missing/x", &platform::ErrNotExist},
  };
  withEachOpen([&] {
    auto top = OpenDir(root);
    ASSERT_TRUE(top.has_value()) << top.error().Message();
    for (const Case& c : cases) {
      auto got = OpenDirBeneath(*top, c.rel);
      if (c.want == nullptr) {
        ASSERT_TRUE(got.has_value()) << c.rel << ": " << got.error().Message();
        EXPECT_EQ(got->Path(), root + "/" + c.rel);
        struct stat st;
        ASSERT_EQ(::fstat(got->Fd(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        continue;
      }
      ASSERT_FALSE(got.has_value()) << c.rel;
      EXPECT_TRUE(platform::Is(got.error(), *c.want)) << c.rel << ": " << got.error().Message();
    }
    auto linked = OpenDirBeneath(*top, "link/x");
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().Message(),
              "open " + root + "/link/x: reached only through a link or another file than a directory");
  });
}

// openat2 answering EAGAIN is asked again; one that keeps answering so
// fails as EAGAIN, a passing failure, never as a link.
TEST(OpenDirBeneath, RetriesEagainAndNeverTakesItForALink) {
  TempDir dir;
  fs::create_directories(dir / "root/a");
  auto top = OpenDir(dir / "root");
  ASSERT_TRUE(top.has_value()) << top.error().Message();
  for (int refusals : {1, 3, 1000}) {
    SCOPED_TRACE(refusals);
    int asked = 0;
    ScopedHooks hooks;
    auto real = hooks->openBeneath;
    hooks->openBeneath = [&](int fd, const std::string& rel) {
      if (++asked <= refusals) {
        errno = EAGAIN;
        return -1;
      }
      return real(fd, rel);
    };
    auto got = OpenDirBeneath(*top, "a");
    if (refusals < 1000) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(asked, refusals + 1);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_LT(asked, 10);
    EXPECT_FALSE(platform::Is(got.error(), ErrNotBeneath)) << got.error().Message();
    EXPECT_TRUE(platform::IsErrno(got.error(), EAGAIN)) << got.error().Message();
    EXPECT_EQ(got.error().Message(), "open " + (dir / "root/a") + ": " + platform::Errno(EAGAIN).Message());
  }
}

// A write, a read and a clean-up relative to an open directory stay in it
// when its path is swapped for a link to somewhere else.
TEST(WriteFileAtomicAt, StaysInTheOpenDirectoryWhateverItsPathNamesNow) {
  TempDir dir;
  const std::string real = dir / "real", moved = dir / "moved", outside = dir / "outside";
  fs::create_directories(real);
  fs::create_directories(outside);
  testutil::WriteFile(real + "/a.md", "old\n");
  testutil::WriteFile(real + "/.a.md.tmp-7", "left\n");
  testutil::WriteFile(outside + "/.a.md.tmp-8", "someone else's\n");
  auto at = OpenDir(real);
  ASSERT_TRUE(at.has_value());
  fs::rename(real, moved);
  fs::create_directory_symlink(outside, real);

  ASSERT_TRUE(RemoveTempLeftoversAt(*at, "a.md").has_value());
  auto read = ReadRegularFileAt(*at, "a.md");
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(*read, "old\n");
  auto written = WriteFileAtomicAt(*at, "a.md", "new\r\n", 0640);
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  EXPECT_EQ(testutil::ReadFile(moved + "/a.md"), "new\r\n");
  EXPECT_EQ(testutil::Mode(moved + "/a.md"), 0640u);
  EXPECT_FALSE(testutil::Exists(moved + "/.a.md.tmp-7"));
  EXPECT_EQ(testutil::ReadFile(outside + "/.a.md.tmp-8"), "someone else's\n");
  EXPECT_FALSE(testutil::Exists(outside + "/a.md"));
  EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 1);

  // A link in the directory is not read through.
  fs::create_symlink(outside + "/.a.md.tmp-8", moved + "/l.md");
  auto linked = ReadRegularFileAt(*at, "l.md");
  ASSERT_FALSE(linked.has_value());
  EXPECT_TRUE(platform::Is(linked.error(), ErrNotRegular));
}

TEST(WriteFileAtomicAt, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  testutil::WriteFile(dir / "a.md", "old\n");
  auto at = OpenDir(dir.Path());
  ASSERT_TRUE(at.has_value());
  ScopedHooks hooks;
  hooks->renameAt = [](const DirHandle&, const std::string&, const std::string&) {
    errno = EIO;
    return -1;
  };
  auto written = WriteFileAtomicAt(*at, "a.md", "new\n", 0644);
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(platform::IsErrno(written.error(), EIO)) << written.error().Message();
  EXPECT_EQ(testutil::ReadFile(dir / "a.md"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Where a descriptor leads, with /proc and without it: there the real
// path of the directory's path is opened again through no link and must be
// the directory opened, so a path that now names another directory, or a
// link swapped back in once the path was resolved, fails rather than
// answering a place the descriptor is not.
TEST(RealPathOf, AnswersWhereTheDescriptorLeadsWithAndWithoutProc) {
  for (bool isProc : {true, false}) {
    SCOPED_TRACE(isProc ? "proc" : "no proc");
    withEachOpen([&] {
      TempDir dir;
      const std::string top = fs::canonical(dir.Path()).string();
      const std::string real = top + "/real", other = top + "/other", path = top + "/path";
      fs::create_directories(real);
      fs::create_directories(other);
      if (!isProc)
        CurrentHooks().descriptorPath = [](int) -> platform::Result<std::string> {
          return platform::Fail(platform::Errno(ENOENT));
        };

      // Opened through a link: where it leads.
      fs::create_directory_symlink(real, path);
      auto linked = OpenDir(path);
      ASSERT_TRUE(linked.has_value());
      auto got = RealPathOf(*linked);
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, real);

      // Its path now leads to another directory.
      fs::remove(path);
      fs::create_directory_symlink(other, path);
      got = RealPathOf(*linked);
      if (isProc) {
        ASSERT_TRUE(got.has_value()) << got.error().Message();
        EXPECT_EQ(*got, real);
      } else {
        ASSERT_FALSE(got.has_value()) << *got;
        EXPECT_TRUE(platform::Is(got.error(), ErrNotBeneath)) << got.error().Message();
      }

      // Its path is a directory of its own when resolved, and the link to
      // the opened directory is back when it is opened again: never the
      // path's answer.
      fs::remove(path);
      fs::create_directories(path);
      auto& hooks = CurrentHooks();
      auto open = hooks.openBeneath;
      bool isSwapped = false;
      hooks.openBeneath = [&](int fd, const std::string& rel) {
        if (!isSwapped) {
          isSwapped = true;
          fs::remove(path);
          fs::create_directory_symlink(real, path);
        }
        return open(fd, rel);
      };
      got = RealPathOf(*linked);
      if (isProc) {
        ASSERT_TRUE(got.has_value()) << got.error().Message();
        EXPECT_EQ(*got, real);
        EXPECT_FALSE(isSwapped);
      } else {
        EXPECT_TRUE(isSwapped);
        ASSERT_FALSE(got.has_value()) << *got;
        EXPECT_TRUE(platform::Is(got.error(), ErrNotBeneath)) << got.error().Message();
      }
    });
  }
}

}  // namespace
}  // namespace dornic::nodefile
