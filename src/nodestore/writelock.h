#pragma once
// The store's write lock: an exclusive lock on byte 0 of
// "<git dir>/dornic/write.lock", taken by a write from the moment it checks
// again that a file still holds the bytes it read until its replacement,
// relocation or plan is done. Without it two processes could both pass the
// re-check and the later replacement would drop the other's change while
// both report success; with it the later one meets the changed file and
// fails with its conflict. The edit of one node takes it earlier, before
// its first read, so that edits naming no etag follow one another instead
// of failing; index work always stays outside.
//
// The lock is an open file description lock, so it belongs to the open
// file, not the process: one process must never take it twice (its second
// take would wait for the first). Closing the file releases it; the file is
// created 0644 beside the index and never removed.

#include <optional>
#include <string>

#include "platform/error.h"

namespace dornic::nodestore {

class writeLock {
 public:
  writeLock() = default;
  writeLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  writeLock(writeLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  writeLock& operator=(writeLock&& other) noexcept;
  writeLock(const writeLock&) = delete;
  writeLock& operator=(const writeLock&) = delete;
  ~writeLock();

  bool isHeld() const { return fd_ >= 0; }
  // The journal of the changes of several files made under this lock:
  // beside the lock file; empty for a lock without a path, which writes no
  // journal.
  std::string journalPath() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// "<gitDir>/dornic/write.lock"; empty for an empty gitDir.
std::string writeLockPath(const std::string& gitDir);

// Waits for and takes the lock at path; an empty path takes nothing. A
// failure is the path error "lock PATH: cause".
platform::Result<writeLock> lockWrites(const std::string& path);

// Takes the lock at path without waiting: nullopt while another holds it.
// An empty path takes nothing and answers an unheld lock.
platform::Result<std::optional<writeLock>> tryLockWrites(const std::string& path);

}  // namespace dornic::nodestore
