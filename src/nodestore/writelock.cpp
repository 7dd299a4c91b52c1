#include "nodestore/writelock.h"

#include <unistd.h>

#include "nodefile/filelock.h"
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
  auto fail = [&](const platform::Error& err) { return Fail(platform::MakePathError("lock", path, err)); };
  if (auto made = nodefile::makeDirs(platform::Dir(path)); !made) return Fail(made.error());
  auto fd = nodefile::openLockFile(path);
  if (!fd) return fail(fd.error());
  writeLock held(*fd);
  if (auto locked = nodefile::lockFile(*fd); !locked) return fail(locked.error());
  return held;
}

}  // namespace dornic::nodestore
