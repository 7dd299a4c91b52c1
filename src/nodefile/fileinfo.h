#pragma once
// File status and directory listings of the real disk. A FileInfo keeps the
// POSIX mode (kind and permission bits), the modification and change times
// to the nanosecond, and the device and inode that identify the file, so
// callers can tell two names of one file apart from two files and build
// change stamps ("<dev>:<ino>").

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace dornic::nodefile {

using platform::Result;
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// Whether mode's kind is a directory, symbolic link, block or character
// device, named pipe or socket. A mode without a known kind is not refused.
constexpr bool IsNotRegular(std::uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR:
    case S_IFLNK:
    case S_IFBLK:
    case S_IFCHR:
    case S_IFIFO:
    case S_IFSOCK:
      return true;
  }
  return false;
}

struct FileInfo {
  std::string name;  // the last element of the path
  std::int64_t size = 0;
  std::uint32_t mode = 0;  // st_mode: S_IFMT kind and permission bits
  Time modTime{};
  Time changeTime{};
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;

  bool IsDir() const { return (mode & S_IFMT) == S_IFDIR; }
  bool IsRegular() const { return (mode & S_IFMT) == S_IFREG; }
  bool IsSymlink() const { return (mode & S_IFMT) == S_IFLNK; }
  // The permission bits (lowest nine).
  std::uint32_t Perm() const { return mode & 0777; }
};

// Whether two statuses describe the same file (device and inode). A status
// without an inode (a file staged in memory) is never the same as another.
inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.ino != 0 && b.ino != 0 && a.dev == b.dev && a.ino == b.ino;
}

// One entry of a directory: its name and the kind bits of its mode (S_IFMT
// only; no permission bits).
struct DirEntry {
  std::string name;
  std::uint32_t mode = 0;

  bool IsDir() const { return (mode & S_IFMT) == S_IFDIR; }
  bool IsRegular() const { return (mode & S_IFMT) == S_IFREG; }
  bool IsSymlink() const { return (mode & S_IFMT) == S_IFLNK; }
};

// The status of path itself, not following a final symbolic link. Failures
// are path errors "lstat"; a missing file answers to ErrNotExist.
Result<FileInfo> Lstat(const std::string& path);
// The status of path, following symbolic links; failures are "stat" errors.
Result<FileInfo> Stat(const std::string& path);
// The status of an open file; name is given by the caller.
Result<FileInfo> Fstat(int fd, const std::string& path);
FileInfo FromStat(const struct stat& st, std::string name);

// The entries of dir without "." and "..", sorted by name byte by byte.
// Entries whose kind the directory does not record are classified by their
// own status (not following links); entries that vanish meanwhile are left
// out. Failures are path errors "open" or "readdir" with dir.
Result<std::vector<DirEntry>> ReadDir(const std::string& dir);

// What a listed name is joined to: dir cleaned, with its separator, as
// platform::JoinPath would put it before a name that is neither "", "."
// nor "..", nor holds "/".
std::string EntryPrefix(const std::string& dir);

}  // namespace dornic::nodefile
