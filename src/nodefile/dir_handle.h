#pragma once
// An open directory that calls act relative to (linkat, renameat2, unlinkat,
// mkdirat, openat), so that what its path names now cannot change where
// they act. It keeps the path it was opened as, for messages only.

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "nodefile/fileinfo.h"

namespace dornic::nodefile {

class DirHandle {
 public:
  DirHandle() = default;
  // Takes fd over: it is closed with the handle.
  DirHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~DirHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirHandle(DirHandle&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}
  DirHandle& operator=(DirHandle&& o) noexcept {
    std::swap(fd_, o.fd_);
    std::swap(path_, o.path_);
    return *this;
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  // The path of the entry name, as messages show it.
  std::string Join(std::string_view name) const { return EntryPrefix(path_) + std::string(name); }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace dornic::nodefile
