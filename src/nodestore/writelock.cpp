#include "nodestore/writelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "nodefile/sys.h"
#include "platform/path.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

writeLock& writeLock::operator=(writeLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

writeLock::~writeLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string writeLockPath(const std::string& gitDir) {
  if (gitDir.empty()) return "";
  return platform::JoinPath({gitDir, "dornic", "write.lock"});
}

Result<writeLock> lockWrites(const std::string& path) {
  if (path.empty()) return writeLock();
  auto fail = [&](int code) { return Fail(platform::MakePathError("lock", path, platform::Errno(code))); };
  if (auto made = nodefile::makeDirs(platform::Dir(path)); !made) return Fail(made.error());
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);
  writeLock held(fd);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0)
    if (errno != EINTR) return fail(errno);
  return held;
}

}  // namespace dornic::nodestore
