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
    path_ = std::move(other.path_);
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

std::string writeLock::journalPath() const {
  if (path_.empty()) return "";
  return platform::JoinPath({platform::Dir(path_), "journal"});
}

namespace {

Result<std::optional<writeLock>> takeLock(const std::string& path, bool isWaiting) {
  if (path.empty()) return std::optional<writeLock>(writeLock());
  auto fail = [&](const platform::Error& err) { return Fail(platform::MakePathError("lock", path, err)); };
  if (auto made = nodefile::makeDirs(platform::Dir(path)); !made) return Fail(made.error());
  auto fd = nodefile::openLockFile(path);
  if (!fd) return fail(fd.error());
  writeLock held(*fd, path);
  if (isWaiting) {
    if (auto locked = nodefile::lockFile(*fd); !locked) return fail(locked.error());
    return std::optional<writeLock>(std::move(held));
  }
  auto taken = nodefile::tryLockFile(*fd);
  if (!taken) return fail(taken.error());
  if (!*taken) return std::optional<writeLock>();
  return std::optional<writeLock>(std::move(held));
}

}  // namespace

Result<writeLock> lockWrites(const std::string& path) {
  auto held = takeLock(path, true);
  if (!held) return Fail(held.error());
  return std::move(**held);
}

Result<std::optional<writeLock>> tryLockWrites(const std::string& path) { return takeLock(path, false); }

}  // namespace dornic::nodestore
