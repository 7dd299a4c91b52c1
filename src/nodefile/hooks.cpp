/*
 * Supplies the system defaults behind the replaceable file operations and keeps the table that
 * holds them in one process-wide object. Callers fetch that table through CurrentHooks and call a
 * member, which by default lands in one of the thin wrappers below. The path forms resolve
 * relative names from the working directory, while the At forms start from a directory that is
 * already open. Wrappers returning int leave errno for the caller to read at once; those returning
 * Result turn it into an error that names the paths.
 */
#include "nodefile/hooks.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "nodefile/sys.h"

namespace dornic::nodefile {

using platform::Errno;
using platform::Fail;
using platform::MakeLinkError;
using platform::Result;

// The table is built on the first call and shared by reference, so an assignment through that
// reference changes what later callers run.
Hooks& CurrentHooks() {
  // Designated initializers must follow the order in which Hooks declares its members. readChecked
  // and readFault start empty, and calling an empty std::function throws, so callers test them
  // first.
  static Hooks hooks{.link = SystemLink,
                     .renameNoReplace = NoReplaceRename,
                     .syncDirectory = SyncDir,
                     .createTemp = SystemCreateTemp,
                     .rename = SystemRename,
                     .unlink = SystemUnlink,
                     .mkdir = SystemMkdir,
                     .rmdir = SystemRmdir,
                     .syncFile = SystemSyncFile,
                     .isHeldOpen = [](const platform::Error&) { return false; },
                     .readChecked = {},
                     .readFault = {},
                     .linkAt = SystemLinkAt,
                     .renameNoReplaceAt = NoReplaceRenameAt,
                     .syncDirectoryAt = SyncDirAt,
                     .createTempAt = SystemCreateTempAt,
                     .renameAt = SystemRenameAt,
                     .unlinkAt = SystemUnlinkAt,
                     .mkdirAt = SystemMkdirAt,
                     .rmdirAt = SystemRmdirAt,
                     .openBeneath = SystemOpenBeneath,
                     .descriptorPath = ProcDescriptorPath};
  return hooks;
}

// O_EXCL makes the call fail with EEXIST when the name is taken, even by a dangling link, so an
// existing file is never opened for writing here.
int SystemCreateTemp(const std::string& path, unsigned perm) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(perm));
}

int SystemRename(const std::string& oldPath, const std::string& newPath) {
  return ::rename(oldPath.c_str(), newPath.c_str());
}

int SystemUnlink(const std::string& path) { return ::unlink(path.c_str()); }

int SystemMkdir(const std::string& dir, unsigned perm) { return ::mkdir(dir.c_str(), static_cast<mode_t>(perm)); }

int SystemRmdir(const std::string& dir) { return ::rmdir(dir.c_str()); }

int SystemSyncFile(int fd, const std::string&) { return ::fsync(fd); }

Result<> SystemLink(const std::string& oldPath, const std::string& newPath) {
  // Flags 0: a final symbolic link is linked itself, never followed.
  if (::linkat(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), 0) != 0)
    return Fail(MakeLinkError("link", oldPath, newPath, Errno(errno)));
  return {};
}

Result<> NoReplaceRename(const std::string& oldPath, const std::string& newPath) {
  // The kernel checks the target and renames in one step, so no file can appear in between and be
  // overwritten.
  if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0)
    return Fail(MakeLinkError("rename", oldPath, newPath, Errno(errno)));
  return {};
}

Result<> SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errnoPathError("open", dir));
  Result<> synced;
  // The error is built before the close, because close may overwrite errno.
  if (::fsync(fd) != 0) synced = Fail(errnoPathError("sync", dir));
  ::close(fd);
  return synced;
}

Result<> SystemLinkAt(const DirHandle& oldDir, const std::string& oldName, const DirHandle& newDir,
                      const std::string& newName) {
  if (::linkat(oldDir.Fd(), oldName.c_str(), newDir.Fd(), newName.c_str(), 0) != 0)
    return Fail(MakeLinkError("link", oldDir.Join(oldName), newDir.Join(newName), Errno(errno)));
  return {};
}

Result<> NoReplaceRenameAt(const DirHandle& oldDir, const std::string& oldName, const DirHandle& newDir,
                           const std::string& newName) {
  if (::renameat2(oldDir.Fd(), oldName.c_str(), newDir.Fd(), newName.c_str(), RENAME_NOREPLACE) != 0)
    return Fail(MakeLinkError("rename", oldDir.Join(oldName), newDir.Join(newName), Errno(errno)));
  return {};
}

Result<> SyncDirAt(const DirHandle& dir) {
  if (::fsync(dir.Fd()) != 0) return Fail(errnoPathError("sync", dir.Path()));
  return {};
}

int SystemCreateTempAt(const DirHandle& dir, const std::string& name, unsigned perm) {
  return ::openat(dir.Fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(perm));
}

int SystemRenameAt(const DirHandle& dir, const std::string& oldName, const std::string& newName) {
  return ::renameat(dir.Fd(), oldName.c_str(), dir.Fd(), newName.c_str());
}

int SystemUnlinkAt(const DirHandle& dir, const std::string& name) { return ::unlinkat(dir.Fd(), name.c_str(), 0); }

int SystemMkdirAt(const DirHandle& dir, const std::string& name, unsigned perm) {
  return ::mkdirat(dir.Fd(), name.c_str(), static_cast<mode_t>(perm));
}

int SystemRmdirAt(const DirHandle& dir, const std::string& name) {
  return ::unlinkat(dir.Fd(), name.c_str(), AT_REMOVEDIR);
}

int SystemOpenBeneath(int dirFd, const std::string& rel) {
  // The kernel rejects a nonzero mode when nothing is to be created, so the struct starts zeroed.
  // A rel that is absolute or climbs out through ".." fails with EXDEV.
  struct open_how how = {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof how));
}

Result<std::string> ProcDescriptorPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return Fail(errnoPathError("readlink", link));
    // readlink cuts a long target short without an error, so a result that fills the buffer may be
    // incomplete: 4096 bytes read into 4096 are discarded and asked for again with 8192.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      // Descriptors without a path, such as pipes, read as names like "pipe:[...]" and are
      // answered as ENOENT.
      if (!target.starts_with('/')) return Fail(platform::MakePathError("readlink", link, Errno(ENOENT)));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// EEXIST is not in this set, so an existing target never sends MoveFileExclusive on to its
// fallback.
bool IsNoReplaceUnsupported(const platform::Error& err) {
  return platform::IsErrno(err, EINVAL) || platform::IsErrno(err, ENOSYS);
}

}  // namespace dornic::nodefile
