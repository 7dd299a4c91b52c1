#pragma once
// The system calls that stand between the write algorithms and the disk.
// Each hook holds its system default from start and the program never
// changes it; tests swap one in a ScopedHooks to simulate file systems
// without hard links, without no-replace renames, with a directory that
// cannot be synced, or a file swapped while it is read.

#include <functional>
#include <string>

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
  // Whether a failed replacing rename met a target held open by another
  // process, so that it is retried after a short wait. Other systems than
  // Windows replace open files, so the default is always false.
  std::function<bool(const platform::Error& err)> isHeldOpen;
  // Called by ReadRegularFile between its status check and its open; empty
  // by default. Tests swap or grow the file here.
  std::function<void(const std::string& path)> readChecked;
};

// The hooks in force.
Hooks& CurrentHooks();

// The system defaults behind the hooks.
platform::Result<> SystemLink(const std::string& oldPath, const std::string& newPath);
platform::Result<> NoReplaceRename(const std::string& oldPath, const std::string& newPath);
platform::Result<> SyncDir(const std::string& dir);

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
