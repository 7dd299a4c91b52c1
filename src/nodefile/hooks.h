#pragma once
// The system calls that stand between the write algorithms and the disk.
// Each hook holds its system default from start and the program never
// changes it; tests swap one in a ScopedHooks to simulate file systems
// without hard links, without no-replace renames, with a directory that
// cannot be synced, or a file swapped while it is read, and to end or hold
// a process at one exact file operation. Every change a write makes to a
// directory's entries passes through one of them.

#include <functional>
#include <string>
#include <string_view>

#include "nodefile/dir_handle.h"
#include "platform/error.h"

namespace dornic::nodefile {

struct Hooks {
  // A second name for a file: linkat(2) without following a final link;
  // failures are link errors "link".
  std::function<platform::Result<>(const std::string& oldPath, const std::string& newPath)> link;
  // A rename that never replaces: renameat2(RENAME_NOREPLACE). An existing
  // target answers to ErrExist, a missing source to ErrNotExist, and a
  // system without support gives EINVAL or ENOSYS.
  std::function<platform::Result<>(const std::string& oldPath, const std::string& newPath)> renameNoReplace;
  // Flushes a directory's entries to disk.
  std::function<platform::Result<>(const std::string& dir)> syncDirectory;
  // The calls below answer as the system calls do: 0 (a descriptor for
  // createTemp) or -1 with errno set.
  // Creates a new file exclusively for writing, close-on-exec, with perm.
  std::function<int(const std::string& path, unsigned perm)> createTemp;
  // rename(2), replacing an existing target.
  std::function<int(const std::string& oldPath, const std::string& newPath)> rename;
  std::function<int(const std::string& path)> unlink;
  std::function<int(const std::string& dir, unsigned perm)> mkdir;
  std::function<int(const std::string& dir)> rmdir;
  // Flushes the open file fd, written at path, to disk: fsync(2).
  std::function<int(int fd, const std::string& path)> syncFile;
  // Whether a failed replacing rename met a target held open by another
  // process, so that it is retried after a short wait. Other systems than
  // Windows replace open files, so the default is always false.
  std::function<bool(const platform::Error& err)> isHeldOpen;
  // Called by ReadRegularFile between its status check and its open; empty
  // by default. Tests swap or grow the file here.
  std::function<void(const std::string& path)> readChecked;
  // Asked before each system call by which the package reads: a status
  // ("stat", "lstat", "fstat"), an open ("open"), a read of a file ("read")
  // or of a directory's entries ("readdir"), with the path it names. It
  // answers 0 to let the call run, or the errno the call fails with. Empty
  // by default; tests fail one status, open, read or listing of a path,
  // and walks ask it from several threads at once.
  std::function<int(std::string_view call, const std::string& path)> readFault;

  // The same calls relative to open directories, for writes that must not
  // follow what a path names now (a rollback of a journal): each name is
  // one entry of its directory, and errors name the joined paths. They
  // answer as their path forms do.
  std::function<platform::Result<>(const DirHandle& oldDir, const std::string& oldName, const DirHandle& newDir,
                                   const std::string& newName)>
      linkAt;
  std::function<platform::Result<>(const DirHandle& oldDir, const std::string& oldName, const DirHandle& newDir,
                                   const std::string& newName)>
      renameNoReplaceAt;
  std::function<platform::Result<>(const DirHandle& dir)> syncDirectoryAt;
  std::function<int(const DirHandle& dir, const std::string& name, unsigned perm)> createTempAt;
  // renameat(2) within one directory, replacing an existing target.
  std::function<int(const DirHandle& dir, const std::string& oldName, const std::string& newName)> renameAt;
  std::function<int(const DirHandle& dir, const std::string& name)> unlinkAt;
  std::function<int(const DirHandle& dir, const std::string& name, unsigned perm)> mkdirAt;
  std::function<int(const DirHandle& dir, const std::string& name)> rmdirAt;
  // Opens the directory rel below the open directory dirFd through no link:
  // openat2(2) with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, a descriptor or -1
  // with errno, ENOSYS where the system has no openat2. Tests answer ENOSYS
  // to try the walk that stands in for it.
  std::function<int(int dirFd, const std::string& rel)> openBeneath;
  // Where the open descriptor fd leads, as /proc/self/fd names it: its
  // absolute path, or a failure where the system has no /proc. Tests fail
  // it to try the check that stands in for it.
  std::function<platform::Result<std::string>(int fd)> descriptorPath;
};

// The hooks in force.
Hooks& CurrentHooks();

// The system defaults behind the hooks.
platform::Result<> SystemLink(const std::string& oldPath, const std::string& newPath);
platform::Result<> NoReplaceRename(const std::string& oldPath, const std::string& newPath);
platform::Result<> SyncDir(const std::string& dir);
int SystemCreateTemp(const std::string& path, unsigned perm);
int SystemRename(const std::string& oldPath, const std::string& newPath);
int SystemUnlink(const std::string& path);
int SystemMkdir(const std::string& dir, unsigned perm);
int SystemRmdir(const std::string& dir);
int SystemSyncFile(int fd, const std::string& path);
platform::Result<> SystemLinkAt(const DirHandle& oldDir, const std::string& oldName, const DirHandle& newDir,
                                const std::string& newName);
platform::Result<> NoReplaceRenameAt(const DirHandle& oldDir, const std::string& oldName, const DirHandle& newDir,
                                     const std::string& newName);
platform::Result<> SyncDirAt(const DirHandle& dir);
int SystemCreateTempAt(const DirHandle& dir, const std::string& name, unsigned perm);
int SystemRenameAt(const DirHandle& dir, const std::string& oldName, const std::string& newName);
int SystemUnlinkAt(const DirHandle& dir, const std::string& name);
int SystemMkdirAt(const DirHandle& dir, const std::string& name, unsigned perm);
int SystemRmdirAt(const DirHandle& dir, const std::string& name);
int SystemOpenBeneath(int dirFd, const std::string& rel);
platform::Result<std::string> ProcDescriptorPath(int fd);

// Whether a no-replace rename failed because the system cannot do it (EINVAL,
// ENOSYS), so a fallback may take over.
bool IsNoReplaceUnsupported(const platform::Error& err);

// Restores the hooks as they were when it was made.
class ScopedHooks {
 public:
  ScopedHooks() : saved_(CurrentHooks()) {}
  ~ScopedHooks() { CurrentHooks() = saved_; }
  ScopedHooks(const ScopedHooks&) = delete;
  ScopedHooks& operator=(const ScopedHooks&) = delete;
  Hooks& operator*() { return CurrentHooks(); }
  Hooks* operator->() { return &CurrentHooks(); }

 private:
  Hooks saved_;
};

}  // namespace dornic::nodefile
