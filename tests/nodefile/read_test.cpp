/*
 * Exercises the regular-file reader against real files, pipes and links in temporary directories,
 * checking both the bytes it returns and the exact text of its refusals. Hooks let a test act
 * between the reader's status check and its open, or answer an errno for one system call, so races
 * and disk failures are reproduced without relying on timing. A hook has to be set before the read
 * it is meant to affect, and the ScopedHooks that carries it must still be alive then.
 */
#include "nodefile/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "nodefile/hooks.h"
#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

using testutil::TempDir;
using testutil::WriteFile;

// Error identity and text are checked separately: callers branch on the first, users see the
// second. A failing ASSERT here returns from this helper only, so a loop in the calling test still
// goes on to its next path.
void expectRefused(const platform::Result<std::string>& got, const std::string& path, const platform::Error& want) {
  ASSERT_FALSE(got.has_value()) << path;
  EXPECT_TRUE(platform::Is(got.error(), want)) << got.error().Message();
  EXPECT_EQ(got.error().Message(), "read " + path + ": " + want.Message());
}

TEST(ReadRegularFile, ReadsUpToExactlyOneMebibyte) {
  TempDir dir;
  const std::string exact = dir / "exact.md", over = dir / "over.md", empty = dir / "empty.md";
  // The limit is inclusive: MaxNodeFileSize bytes pass and one more is refused. An empty file is a
  // success with no bytes, not an error.
  WriteFile(exact, std::string(MaxNodeFileSize, 'x'));
  WriteFile(over, std::string(MaxNodeFileSize + 1, 'x'));
  WriteFile(empty, "");

  auto got = ReadRegularFile(exact);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->size(), MaxNodeFileSize);
  expectRefused(ReadRegularFile(over), over, ErrTooLarge);
  auto none = ReadRegularFile(empty);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, "");
}

TEST(ReadRegularFile, ReadsUpToAnotherBoundWhereOneIsGiven) {
  TempDir dir;
  const std::string path = dir / "large";
  // One and a half times the default limit, so the first read succeeds only if the given bound
  // replaces the default. With a default of 1048576 bytes the size is 1572864, and the second
  // bound, 1572863, misses it by one byte.
  const std::size_t size = MaxNodeFileSize + MaxNodeFileSize / 2;
  WriteFile(path, std::string(size, 'x'));
  auto got = ReadRegularFileUpTo(path, 2 * MaxNodeFileSize);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->size(), size);
  auto over = ReadRegularFileUpTo(path, size - 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(platform::Is(over.error(), ErrTooLarge));
  EXPECT_EQ(over.error().Message(), "read " + path + ": file is larger than " + std::to_string(size - 1) + " bytes");
  EXPECT_EQ(SizeText(256 * MaxNodeFileSize), "256 MiB");
}

TEST(ReadRegularFile, KeepsBytesExactly) {
  TempDir dir;
  const std::string path = dir / "n.md";
  // The length is given because the data holds a NUL, where construction from the pointer alone
  // would stop. The seven characters written and the literal's own terminator make up the eight
  // bytes.
  const std::string data("a\r\nb\0\xff\r", 8);
  WriteFile(path, data);
  auto got = ReadRegularFile(path);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, data);
}

TEST(ReadRegularFile, RefusesLinksDirectoriesPipesAndDevices) {
  TempDir dir;
  WriteFile(dir / "real.md", "content");
  const std::string link = dir / "link.md", sub = dir / "sub", fifo = dir / "fifo";
  // The link's target is a readable regular file, so the refusal has to come from the link itself.
  ASSERT_EQ(::symlink((dir / "real.md").c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Nothing has the pipe open for writing, so a plain blocking open would hang here instead of
  // refusing.
  for (const std::string& path : {link, sub, fifo, std::string("/dev/null")})
    expectRefused(ReadRegularFile(path), path, ErrNotRegular);
}

TEST(ReadRegularFile, MissingFileAnswersToNotExist) {
  TempDir dir;
  auto got = ReadRegularFile(dir / "gone.md");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(platform::Is(got.error(), platform::ErrNotExist));
  EXPECT_EQ(got.error().Message(), "lstat " + (dir / "gone.md") + ": no such file or directory");
}

// Each swap happens after the status check and before the open.
TEST(ReadRegularFile, RefusesFileSwappedAfterTheCheck) {
  TempDir dir;
  const std::string path = dir / "n.md", other = dir / "other.md";
  WriteFile(other, "other");
  struct Swap {
    const char* name;
    std::function<void()> run;
  };
  const Swap swaps[] = {
      // Swapped again at every read, so it is never taken for one writer's
      // replace.
      {"regular file", [&] {
         // The rename uses up other.md, so it is written anew for each call; a second read attempt
         // would otherwise find nothing to rename.
         WriteFile(other, "other");
         ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
       }},
      {"symbolic link", [&] {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
       }},
      {"named pipe", [&] {
         ASSERT_EQ(::unlink(path.c_str()), 0);
         ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
       }},
  };
  // Removes what the previous swap left at the path, since writing the original text could
  // otherwise go through the link to /dev/null or block on the pipe. In the first round there is
  // nothing to remove, and the result is ignored.
  for (const auto& swap : swaps) {
    ::unlink(path.c_str());
    WriteFile(path, "original");
    WriteFile(other, "other");
    ScopedHooks hooks;
    hooks->readChecked = [&](const std::string&) { swap.run(); };
    SCOPED_TRACE(swap.name);
    expectRefused(ReadRegularFile(path), path, ErrNotRegular);
  }
}

// A writer's atomic replace between the status and the open: the read is
// taken again and answers the new bytes.
TEST(ReadRegularFile, ReadsAgainAfterOneReplace) {
  TempDir dir;
  const std::string path = dir / "n.md", other = dir / "other.md";
  WriteFile(path, "original");
  WriteFile(other, "replaced");
  int calls = 0;
  ScopedHooks hooks;
  hooks->readChecked = [&](const std::string&) {
    // The first check triggers the rename and raises calls to 1; the second finds the file
    // settled, which leaves calls at 2.
    if (calls++ == 0) {
      ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    }
  };
  auto got = ReadRegularFile(path);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, "replaced");
  EXPECT_EQ(calls, 2);
}

// The readFault hook fails the one call it answers an errno for, as the
// system would; the other calls go on, and the next read succeeds.
TEST(ReadRegularFile, AFaultedCallFailsAsTheSystemWould) {
  TempDir dir;
  const std::string path = dir / "n.md";
  WriteFile(path, "bytes\n");
  struct Case {
    std::string call;
    int code;
    std::string want;
  };
  // ELOOP is the odd case: open gives it for a symbolic link under O_NOFOLLOW, so it is reported
  // as a file of the wrong kind and not as a failed open.
  const Case cases[] = {
      {"lstat", EIO, "lstat " + path + ": input/output error"},
      {"open", EACCES, "open " + path + ": permission denied"},
      {"open", ELOOP, "read " + path + ": not a regular file"},
      {"fstat", EIO, "stat " + path + ": input/output error"},
      {"read", EIO, "read " + path + ": input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ScopedHooks hooks;
    std::vector<std::string> calls;
    hooks->readFault = [&](std::string_view call, const std::string& p) {
      EXPECT_EQ(p, path);
      calls.emplace_back(call);
      // Zero lets the real call run, so calls records the sequence up to the faulted one, which
      // must come last: nothing further is asked about after a failure.
      return call == c.call ? c.code : 0;
    };
    auto got = ReadRegularFileUpTo(path, 64);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.want);
    EXPECT_EQ(calls.back(), c.call);
    hooks->readFault = {};
    EXPECT_EQ(ReadRegularFileUpTo(path, 64), "bytes\n");
  }
}

TEST(ReadRegularFile, RefusesFileThatGrowsPastTheLimit) {
  TempDir dir;
  const std::string path = dir / "n.md";
  WriteFile(path, std::string(MaxNodeFileSize, 'x'));
  ScopedHooks hooks;
  // The status check has already seen a size exactly at the limit. Appending keeps the same file,
  // so this is no replace, and only counting the bytes really read reveals the extra one.
  hooks->readChecked = [](const std::string& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "y", 1), 1);
    ::close(fd);
  };
  expectRefused(ReadRegularFile(path), path, ErrTooLarge);
}

// A file whose status claims no bytes but which yields more than the limit
// is cut off after MaxNodeFileSize + 1 bytes.
TEST(ReadRegularFile, BoundsTheReadWhateverTheSizeClaims) {
  const std::string path = "/proc/kallsyms";
  struct stat st;
  // The test needs a status size of 0 together with real content above the limit, which depends on
  // the running kernel, so it is skipped elsewhere.
  if (::stat(path.c_str(), &st) != 0 || st.st_size != 0 || testutil::ReadFile(path).size() <= MaxNodeFileSize)
    GTEST_SKIP() << "no large file of size 0 at " << path;
  expectRefused(ReadRegularFile(path), path, ErrTooLarge);
}

}  // namespace
}  // namespace dornic::nodefile
