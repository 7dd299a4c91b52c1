#include "nodefile/hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "nodefile/sys.h"

namespace dornic::nodefile {

using platform::Errno;
using platform::Fail;
using platform::MakeLinkError;
using platform::Result;

Hooks& CurrentHooks() {
  static Hooks hooks{SystemLink, NoReplaceRename, SyncDir, [](const platform::Error&) { return false; }, {}};
  return hooks;
}

Result<> SystemLink(const std::string& oldPath, const std::string& newPath) {
  // Flags 0: a final symbolic link is linked itself, never followed.
  if (::linkat(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), 0) != 0)
    return Fail(MakeLinkError("link", oldPath, newPath, Errno(errno)));
  return {};
}

Result<> NoReplaceRename(const std::string& oldPath, const std::string& newPath) {
  if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0)
    return Fail(MakeLinkError("rename", oldPath, newPath, Errno(errno)));
  return {};
}

Result<> SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errnoPathError("open", dir));
  Result<> synced;
  if (::fsync(fd) != 0) synced = Fail(errnoPathError("sync", dir));
  ::close(fd);
  return synced;
}

bool IsNoReplaceUnsupported(const platform::Error& err) {
  return platform::IsErrno(err, EINVAL) || platform::IsErrno(err, ENOSYS);
}

}  // namespace dornic::nodefile
