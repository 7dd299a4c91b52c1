#include "check/leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

#include "nodefile/atomic_write.h"
#include "nodefile/dir_handle.h"
#include "nodefile/hooks.h"
#include "nodefile/sys.h"

namespace dornic::check {

using platform::Fail;
using platform::Result;

namespace {

// One scan: whether it removes what it finds, the paths found or removed,
// and the directories seen, by device and inode.
struct scan {
  bool isRemoving = false;
  std::vector<std::string> paths;
  std::set<std::pair<dev_t, ino_t>> seen;
};

Result<> scanDir(nodefile::DirHandle dir, bool isDescending, scan& s);

// Scans the directory at fd, unless a root scanned before holds it. An fd
// below zero is the failed open of path: absent or a link, it holds none.
Result<> scanOpened(int fd, const std::string& path, bool isDescending, scan& s) {
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {};
    return Fail(platform::MakePathError("open", path, platform::Errno(errno)));
  }
  nodefile::DirHandle dir(fd, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(platform::MakePathError("stat", path, platform::Errno(errno)));
  if (!s.seen.insert({st.st_dev, st.st_ino}).second) return {};
  return scanDir(std::move(dir), isDescending, s);
}

Result<> scanDir(nodefile::DirHandle dir, bool isDescending, scan& s) {
  auto entries = nodefile::readEntries(dir.Fd(), dir.Path());
  if (!entries) return Fail(entries.error());
  for (const nodefile::DirEntry& e : *entries) {
    if (e.IsRegular() && nodefile::IsTempName(e.name)) {
      const std::string path = dir.Join(e.name);
      if (s.isRemoving) {
        // Whatever took the name since the listing is left alone.
        struct stat st;
        if (::fstatat(dir.Fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          return Fail(platform::MakePathError("lstat", path, platform::Errno(errno)));
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (nodefile::CurrentHooks().unlinkAt(dir, e.name) != 0) {
          if (errno == ENOENT) continue;
          return Fail(platform::MakePathError("remove", path, platform::Errno(errno)));
        }
      }
      s.paths.push_back(path);
      continue;
    }
    if (!isDescending || !e.IsDir() || e.name.starts_with(".")) continue;
    const int fd = ::openat(dir.Fd(), e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (auto scanned = scanOpened(fd, dir.Join(e.name), true, s); !scanned) return scanned;
  }
  return {};
}

Result<std::vector<std::string>> scanStore(const store::Store& st, bool isRemoving) {
  scan s{isRemoving, {}, {}};
  const std::pair<std::string, bool> dirs[] = {
      {st.Root, false}, {st.IssuesDir(), true}, {st.IssuesClosedDir(), true}, {st.KnowledgeDir(), true}};
  for (const auto& [path, isDescending] : dirs) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (auto scanned = scanOpened(fd, path, isDescending, s); !scanned) return Fail(scanned.error());
  }
  return std::move(s.paths);
}

}  // namespace

Result<std::vector<std::string>> FindTempLeftovers(const store::Store& st) { return scanStore(st, false); }

Result<std::vector<std::string>> RemoveTempLeftovers(const store::Store& st) { return scanStore(st, true); }

}  // namespace dornic::check
