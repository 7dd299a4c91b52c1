/*
 * Wraps open file description locks over a single byte range. Locking, trying and unlocking all
 * pass through setByteLock and differ only in lock type and in whether the command waits.
 */
#include "nodefile/filelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dornic::nodefile {

using platform::Fail;
using platform::Result;

namespace {

// fcntl(2) on the one-byte range at offset 0, retrying EINTR.
Result<> setByteLock(int fd, short type, int cmd) {
  // Zeroed because these lock commands require l_pid to be 0 and fail with EINVAL otherwise.
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  while (::fcntl(fd, cmd, &fl) != 0)
    if (errno != EINTR) return Fail(platform::Errno(errno));
  return {};
}

}  // namespace

Result<int> openLockFile(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(platform::Errno(errno));
  return fd;
}

Result<> lockFile(int fd) { return setByteLock(fd, F_WRLCK, F_OFD_SETLKW); }

Result<bool> tryLockFile(int fd) {
  auto locked = setByteLock(fd, F_WRLCK, F_OFD_SETLK);
  if (locked) return true;
  // Either errno may report a conflicting lock, so both mean held elsewhere, not failed.
  if (platform::IsErrno(locked.error(), EAGAIN) || platform::IsErrno(locked.error(), EACCES)) return false;
  return Fail(locked.error());
}

Result<> unlockFile(int fd) { return setByteLock(fd, F_UNLCK, F_OFD_SETLK); }

}  // namespace dornic::nodefile
