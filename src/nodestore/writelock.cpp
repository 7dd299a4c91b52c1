#include "nodestore/writelock.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "nodefile/filelock.h"
#include "nodefile/sys.h"
#include "platform/path.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

// The path of the lock this thread holds through a take of its own; empty
// for none. Threads apart take the lock apart: each open file description
// excludes the others, so another thread of the process waits as another
// process does.
thread_local std::string heldPath;

}  // namespace

writeLock::writeLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  if (fd_ >= 0) heldPath = path_;
}

writeLock writeLock::borrowed(std::string path) {
  writeLock lent;
  lent.path_ = std::move(path);
  lent.isBorrowed_ = true;
  return lent;
}

void writeLock::release() {
  if (fd_ < 0) return;
  if (heldPath == path_) heldPath.clear();
  ::close(fd_);
  fd_ = -1;
}

writeLock& writeLock::operator=(writeLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    isBorrowed_ = other.isBorrowed_;
    other.fd_ = -1;
    other.isBorrowed_ = false;
  }
  return *this;
}

writeLock::~writeLock() { release(); }

bool isWriteLockHeld(const std::string& path) { return !path.empty() && heldPath == path; }

std::string writeLockPath(const std::string& gitDir) {
  if (gitDir.empty()) return "";
  return platform::JoinPath({gitDir, "dornic", "write.lock"});
}

std::string writeLock::journalPath() const {
  if (path_.empty()) return "";
  return platform::JoinPath({platform::Dir(path_), "journal"});
}

namespace {

// What an abandonable wait shares with the thread that waits in the kernel
// for it; guarded by mu.
struct pendingLock {
  std::mutex mu;
  std::condition_variable_any answered;
  bool isAnswered = false;
  bool isAbandoned = false;
  platform::Error err;
};

// Waits for the lock on fd until it is granted or a stop is requested on
// abandon. An abandoned wait hands fd to the waiting thread, which closes
// it once its wait ends (dropping a lock granted too late), and sets fd to
// -1 for the caller.
Result<> lockAbandonable(int& fd, const std::stop_token& abandon) {
  auto taken = nodefile::tryLockFile(fd);
  if (!taken) return Fail(taken.error());
  if (*taken) return {};
  auto pending = std::make_shared<pendingLock>();
  try {
    std::thread([pending, fd] {
      auto locked = nodefile::lockFile(fd);
      std::lock_guard lock(pending->mu);
      if (pending->isAbandoned) {
        ::close(fd);
        return;
      }
      if (!locked) pending->err = locked.error();
      pending->isAnswered = true;
      pending->answered.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return Fail(platform::Errno(e.code().value()));
  }
  std::unique_lock lock(pending->mu);
  if (!pending->answered.wait(lock, abandon, [&] { return pending->isAnswered; })) {
    pending->isAbandoned = true;
    fd = -1;
    return Fail(ErrWaitAbandoned);
  }
  if (pending->err) return Fail(pending->err);
  return {};
}

Result<std::optional<writeLock>> takeLock(const std::string& path, bool isWaiting, const std::stop_token& abandon) {
  if (path.empty()) return std::optional<writeLock>(writeLock());
  if (isWriteLockHeld(path)) {
    if (!isWaiting) return std::optional<writeLock>();
    return std::optional<writeLock>(writeLock::borrowed(path));
  }
  auto fail = [&](const platform::Error& err) { return Fail(platform::MakePathError("lock", path, err)); };
  if (abandon.stop_requested()) return fail(ErrWaitAbandoned);
  if (auto made = nodefile::makeDirs(platform::Dir(path)); !made) return Fail(made.error());
  auto fd = nodefile::openLockFile(path);
  if (!fd) return fail(fd.error());
  // Closed unless the lock is taken; the lock owns it from then on.
  struct openFile {
    int fd;
    ~openFile() {
      if (fd >= 0) ::close(fd);
    }
  } file{*fd};
  if (isWaiting && abandon.stop_possible()) {
    if (auto locked = lockAbandonable(file.fd, abandon); !locked) return fail(locked.error());
  } else if (isWaiting) {
    if (auto locked = nodefile::lockFile(file.fd); !locked) return fail(locked.error());
  } else {
    auto taken = nodefile::tryLockFile(file.fd);
    if (!taken) return fail(taken.error());
    if (!*taken) return std::optional<writeLock>();
  }
  writeLock held(std::exchange(file.fd, -1), path);
  return std::optional<writeLock>(std::move(held));
}

}  // namespace

Result<writeLock> lockWrites(const std::string& path, std::stop_token abandon) {
  auto held = takeLock(path, true, abandon);
  if (!held) return Fail(held.error());
  return std::move(**held);
}

Result<std::optional<writeLock>> tryLockWrites(const std::string& path) { return takeLock(path, false, {}); }

bool isLockOutOfReach(const platform::Error& err) {
  for (int code : {EACCES, EPERM, EROFS, EISDIR})
    if (platform::IsErrno(err, code)) return true;
  return false;
}

}  // namespace dornic::nodestore
