/*
 * Provides directory listings in two forms and binds the real disk to the file functions. The
 * default FS::List pairs entries from ReadDir with a pathListing, which sends each status back
 * through the same FS by joined path. Disk overrides it with ListDir, whose openListing keeps the
 * descriptor and resolves names against it. Both ListDir and nested listings go through listAt,
 * which opens, takes the directory's status and then reads the entries, in that order.
 */
#include "nodefile/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "nodefile/atomic_write.h"
#include "nodefile/move.h"
#include "nodefile/read.h"
#include "nodefile/sys.h"
#include "platform/path.h"

namespace dornic::nodefile {

namespace {

// Entries from the file system's ReadDir, each status by the joined path.
class pathListing final : public Listing {
 public:
  // Keeps a reference to fsys, which must outlive the listing and every listing made from it.
  pathListing(FS& fsys, const std::string& dir) : fsys_(fsys), prefix_(EntryPrefix(dir)) {}
  Result<FileInfo> Lstat(const std::string& name) override { return fsys_.Lstat(prefix_ + name); }
  Result<FileInfo> Stat(const std::string& name) override { return fsys_.Stat(prefix_ + name); }
  Result<std::unique_ptr<Listing>> List(const std::string& name) override { return fsys_.List(prefix_ + name); }

 private:
  FS& fsys_;
  std::string prefix_;
};

// A directory kept open: statuses are taken relative to it, with the
// joined path in their errors.
class openListing final : public Listing {
 public:
  // Takes fd over and closes it on destruction; copying is deleted because two owners would close
  // it twice.
  openListing(int fd, const std::string& dir) : fd_(fd), dir_(dir) {}
  ~openListing() override { ::close(fd_); }
  openListing(const openListing&) = delete;
  openListing& operator=(const openListing&) = delete;

  Result<FileInfo> Lstat(const std::string& name) override { return statAt(name, "lstat", AT_SYMLINK_NOFOLLOW); }
  Result<FileInfo> Stat(const std::string& name) override { return statAt(name, "stat", 0); }
  Result<std::unique_ptr<Listing>> List(const std::string& name) override;

 private:
  Result<FileInfo> statAt(const std::string& name, const char* op, int flags) {
    struct stat st;
    // Used for the fault check and the error text only; the lookup itself goes by name from fd_.
    const std::string path = EntryPrefix(dir_) + name;
    if (isReadFaulted(op, path) || ::fstatat(fd_, name.c_str(), &st, flags) != 0) {
      // Saved first, since building the error may allocate and overwrite errno.
      const int code = errno;
      return platform::Fail(platform::MakePathError(op, path, platform::Errno(code)));
    }
    return FromStat(st, name);
  }

  int fd_;
  std::string dir_;
};

// A change within this long of the listing may share its time stamp with a
// later change, so the status then cannot tell them apart.
constexpr std::chrono::seconds settleTime{1};

// The listing of dir, opened as path relative to the open directory at
// (or to the working directory).
Result<std::unique_ptr<Listing>> listAt(int at, const std::string& path, const std::string& dir) {
  // A relative path starts at the descriptor at, while dir is only what errors and the fault check
  // show.
  int fd = isReadFaulted("open", dir) ? -1 : ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return platform::Fail(errnoPathError("open", dir));
  // From here the listing owns fd, so the failure return below closes it.
  auto out = std::make_unique<openListing>(fd, dir);
  auto now = std::chrono::system_clock::now();
  // Taken before the entries are read, so a change during the read gives the directory a later
  // stamp than the one kept. The later of both times counts, because a program can set a
  // modification time back. With the last change at 10.0 s, a listing at 11.2 s keeps the status,
  // while one at 10.5 s or exactly 11.0 s does not. A failed status only leaves SettledStatus
  // unset.
  if (auto st = Fstat(fd, dir); st && std::max(st->modTime, st->changeTime) + settleTime < now)
    out->SettledStatus = std::move(*st);
  auto entries = readEntries(fd, dir);
  if (!entries) return platform::Fail(entries.error());
  out->Entries = std::move(*entries);
  return out;
}

Result<std::unique_ptr<Listing>> openListing::List(const std::string& name) {
  // Opened from fd_, so a rename of the parent's path does not lead it elsewhere. The result has
  // its own descriptor and may outlive this listing.
  return listAt(fd_, name, EntryPrefix(dir_) + name);
}

}  // namespace

Result<std::unique_ptr<Listing>> ListDir(const std::string& dir) { return listAt(AT_FDCWD, dir, dir); }

bool HasSameStamp(const FileInfo& a, const FileInfo& b) {
  return a.dev == b.dev && a.ino == b.ino && a.modTime == b.modTime && a.changeTime == b.changeTime;
}

Result<std::unique_ptr<Listing>> FS::List(const std::string& dir) {
  auto entries = ReadDir(dir);
  if (!entries) return platform::Fail(entries.error());
  auto out = std::make_unique<pathListing>(*this, dir);
  out->Entries = std::move(*entries);
  return out;
}

Result<std::unique_ptr<Listing>> Disk::List(const std::string& dir) { return ListDir(dir); }

Result<> Disk::CreateFile(const std::string& path, std::string_view content) {
  return WriteFileExclusive(path, content);
}
Result<FileInfo> Disk::Lstat(const std::string& path) { return nodefile::Lstat(path); }
Result<std::vector<DirEntry>> Disk::ReadDir(const std::string& dir) { return nodefile::ReadDir(dir); }
Result<std::string> Disk::ReadRegularFile(const std::string& path) { return nodefile::ReadRegularFile(path); }
Result<> Disk::ReplaceFile(const std::string& path, std::string_view content) {
  return ReplaceFileAtomic(path, content);
}
Result<FileInfo> Disk::Stat(const std::string& path) { return nodefile::Stat(path); }
Result<> Disk::MoveFile(const std::string& oldPath, const std::string& newPath) {
  return MoveFileExclusive(oldPath, newPath);
}
Result<> Disk::RemoveEmptyDir(const std::string& dir) { return nodefile::RemoveEmptyDir(dir); }

}  // namespace dornic::nodefile
