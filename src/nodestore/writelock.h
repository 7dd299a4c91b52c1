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
// file, not the process: a second take through another open of the file
// would wait for the first for ever. So a thread that holds the lock lends
// it to every take it makes meanwhile: the nested take answers a borrowed
// lock that neither takes nor releases anything, still journals beside the
// lock file, and leaves the holder's release to the holder. A command
// takes the lock once, before its first read of the store, and every write
// inside it borrows. Closing the file releases it; the file is created
// 0644 beside the index and never removed.

#include <optional>
#include <stop_token>
#include <string>

#include "platform/error.h"

namespace dornic::nodestore {

class writeLock {
 public:
  writeLock() = default;
  // The lock held through fd; it is lent to this thread's nested takes
  // until released.
  writeLock(int fd, std::string path);
  writeLock(writeLock&& other) noexcept
      : fd_(other.fd_), path_(std::move(other.path_)), isBorrowed_(other.isBorrowed_) {
    other.fd_ = -1;
    other.isBorrowed_ = false;
  }
  writeLock& operator=(writeLock&& other) noexcept;
  writeLock(const writeLock&) = delete;
  writeLock& operator=(const writeLock&) = delete;
  ~writeLock();

  // A nested take's answer while this thread holds the lock at path.
  static writeLock borrowed(std::string path);

  bool isHeld() const { return fd_ >= 0 || isBorrowed_; }
  bool isBorrowed() const { return isBorrowed_; }
  // The journal of the changes of several files made under this lock:
  // beside the lock file; empty for a lock without a path, which writes no
  // journal.
  std::string journalPath() const;

 private:
  void release();

  int fd_ = -1;
  std::string path_;
  bool isBorrowed_ = false;
};

// Whether this thread holds the lock at path, taken by a take of its own.
bool isWriteLockHeld(const std::string& path);

// "<gitDir>/dornic/write.lock"; empty for an empty gitDir.
std::string writeLockPath(const std::string& gitDir);

// The cause of a take whose wait was abandoned: it took nothing.
inline const platform::Error ErrWaitAbandoned = platform::New("the wait was abandoned");

// Waits for and takes the lock at path, or borrows it when this thread
// holds it already; an empty path takes nothing. A failure is the path
// error "lock PATH: cause".
//
// A stop requested on abandon ends the wait at once: the take fails with
// ErrWaitAbandoned and takes nothing, and so does a take that finds the
// stop requested before it starts, the lock free or not (a borrow excepted:
// its holder finishes first). With a stop source the kernel wait runs on a
// thread of its own, so that it keeps its place among the other writers
// while the caller can leave; after an abandon that thread drops the lock
// the moment it is granted. Without one the calling thread waits.
platform::Result<writeLock> lockWrites(const std::string& path, std::stop_token abandon = {});

// Whether err, a failed take, says that the lock cannot be taken here at
// all: its file, or the directory for it, cannot be made or opened (a git
// directory read-only to this user, a directory in the lock file's place).
bool isLockOutOfReach(const platform::Error& err);

// Takes the lock at path without waiting: nullopt while another holds it,
// this thread included (its holder is the one writing). An empty path takes
// nothing and answers an unheld lock.
platform::Result<std::optional<writeLock>> tryLockWrites(const std::string& path);

}  // namespace dornic::nodestore
