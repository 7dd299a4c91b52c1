#include "nodefile/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "testutil/testutil.h"

namespace dornic::nodefile {
namespace {

using testutil::TempDir;

// Whether another open file description of path would be refused byte 0
// right now: F_OFD_GETLK asks without waiting.
bool heldElsewhere(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  EXPECT_EQ(::fcntl(fd, F_OFD_GETLK, &fl), 0);
  ::close(fd);
  return fl.l_type != F_UNLCK;
}

// The lock is the open file's: another description in this same process
// meets it, closing some other descriptor of the file keeps it, and unlock
// or close of its own descriptor frees it.
TEST(FileLock, HeldByTheOpenFileUntilUnlockedOrClosed) {
  TempDir dir;
  const std::string path = dir / "write.lock";
  auto fd = openLockFile(path);
  ASSERT_TRUE(fd.has_value());
  EXPECT_FALSE(heldElsewhere(path));
  ASSERT_TRUE(lockFile(*fd).has_value());
  EXPECT_TRUE(heldElsewhere(path));

  // A classic process lock would drop here.
  int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ::close(other);
  EXPECT_TRUE(heldElsewhere(path));

  ASSERT_TRUE(unlockFile(*fd).has_value());
  EXPECT_FALSE(heldElsewhere(path));
  ASSERT_TRUE(lockFile(*fd).has_value());
  EXPECT_TRUE(heldElsewhere(path));
  ::close(*fd);
  EXPECT_FALSE(heldElsewhere(path));
}

// The file is made 0644 and an existing one keeps its bytes, since another
// process may be waiting on it; a missing directory is errno's bare error.
TEST(FileLock, OpenCreatesWithoutTruncatingAndFailsBare) {
  TempDir dir;
  mode_t old = ::umask(022);
  const std::string made = dir / "made.lock";
  auto fd = openLockFile(made);
  ASSERT_TRUE(fd.has_value());
  ::close(*fd);
  EXPECT_EQ(testutil::Mode(made), 0644u);

  const std::string kept = dir / "kept.lock";
  testutil::WriteFile(kept, "bytes");
  fd = openLockFile(kept);
  ASSERT_TRUE(fd.has_value());
  ::close(*fd);
  EXPECT_EQ(testutil::ReadFile(kept), "bytes");
  ::umask(old);

  auto missing = openLockFile(dir / "no/such.lock");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(platform::IsErrno(missing.error(), ENOENT));
  EXPECT_EQ(missing.error().Message(), "no such file or directory");
}

// The take without waiting answers false while another open file holds the
// lock, and takes it once that one let go.
TEST(FileLock, TryTakesOnlyAFreeLock) {
  TempDir dir;
  const std::string path = dir / "write.lock";
  auto first = openLockFile(path), second = openLockFile(path);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(lockFile(*first));
  auto busy = tryLockFile(*second);
  ASSERT_TRUE(busy.has_value());
  EXPECT_FALSE(*busy);
  ASSERT_TRUE(unlockFile(*first));
  auto taken = tryLockFile(*second);
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(*taken);
  EXPECT_TRUE(heldElsewhere(path));
  ::close(*first);
  ::close(*second);
}

}  // namespace
}  // namespace dornic::nodefile
