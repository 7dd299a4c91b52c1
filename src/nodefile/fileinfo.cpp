/*
 * Turns kernel status and directory records into FileInfo and DirEntry values. The three status
 * calls differ in how they reach the file and share FromStat for the conversion. ReadDir opens a
 * directory and leaves the reading to readEntries, which also serves callers that already hold a
 * descriptor. Failures carry the operation and the path, built from errno right after the call
 * that failed.
 */
#include "nodefile/fileinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "nodefile/sys.h"
#include "platform/path.h"

namespace dornic::nodefile {

using platform::Fail;

namespace {

Time toTime(const struct timespec& ts) {
  return Time(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

std::uint32_t kindOf(unsigned char type) {
  switch (type) {
    case DT_REG: return S_IFREG;
    case DT_DIR: return S_IFDIR;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
  }
  // DT_UNKNOWN ends here too; readEntries then asks for the entry's own status.
  return 0;
}

}  // namespace

FileInfo FromStat(const struct stat& st, std::string name) {
  FileInfo info;
  info.name = std::move(name);
  info.size = st.st_size;
  info.mode = st.st_mode;
  info.modTime = toTime(st.st_mtim);
  info.changeTime = toTime(st.st_ctim);
  info.dev = st.st_dev;
  info.ino = st.st_ino;
  return info;
}

Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (isReadFaulted("lstat", path) || ::lstat(path.c_str(), &st) != 0) return Fail(errnoPathError("lstat", path));
  return FromStat(st, platform::Base(path));
}

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (isReadFaulted("stat", path) || ::stat(path.c_str(), &st) != 0) return Fail(errnoPathError("stat", path));
  return FromStat(st, platform::Base(path));
}

Result<FileInfo> Fstat(int fd, const std::string& path) {
  struct stat st;
  if (isReadFaulted("fstat", path) || ::fstat(fd, &st) != 0) return Fail(errnoPathError("stat", path));
  return FromStat(st, platform::Base(path));
}

// Reads from the descriptor's current offset to the end and leaves fd open, so the caller passes a
// freshly opened directory and closes it. A failure partway drops the entries gathered so far.
Result<std::vector<DirEntry>> readEntries(int fd, const std::string& dir) {
  // Records are read in place through a dirent64 pointer, whose 64-bit fields need this alignment.
  alignas(8) char buf[32 * 1024];
  std::vector<DirEntry> entries;
  if (isReadFaulted("readdir", dir)) return Fail(errnoPathError("readdir", dir));
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errnoPathError("readdir", dir));
    }
    if (n == 0) break;
    for (long off = 0; off < n;) {
      // The C library's dirent64 has the layout of the kernel's records.
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + off);
      // Advanced before any continue below, or a skipped entry would be parsed again forever.
      off += e->d_reclen;
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::uint32_t mode = kindOf(e->d_type);
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          return Fail(errnoPathError("lstat", dir + "/" + e->d_name));
        }
        mode = st.st_mode & S_IFMT;
      }
      entries.push_back({std::string(name), mode});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// One open and one getdents64 buffer per listing: the system's directory
// stream would add a status and a flags query of the directory.
Result<std::vector<DirEntry>> ReadDir(const std::string& dir) {
  int fd = isReadFaulted("open", dir) ? -1 : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errnoPathError("open", dir));
  // Any error is already built from errno in here, so the close that follows cannot change it.
  auto entries = readEntries(fd, dir);
  ::close(fd);
  return entries;
}

std::string EntryPrefix(const std::string& dir) {
  std::string prefix = platform::JoinPath({dir, "x"});
  prefix.pop_back();
  return prefix;
}

}  // namespace dornic::nodefile
