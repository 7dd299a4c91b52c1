/*
 * Moves a file onto a free name by trying up to three ways in turn: hard link plus removal of the
 * old name, no-replace rename, then status check plus plain rename. An existing target ends the
 * attempt at whichever step meets it. The changes to directory entries go through the hooks.
 */
#include "nodefile/move.h"

#include <cerrno>
#include <cstdio>

#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "nodefile/sys.h"

namespace dornic::nodefile {

using platform::Errno;
using platform::Fail;
using platform::Is;
using platform::MakeLinkError;

Result<> MoveFileExclusive(const std::string& oldPath, const std::string& newPath) {
  // Checked first so that a missing source creates no directories for the target.
  if (auto st = Lstat(oldPath); !st) return Fail(st.error());
  if (auto made = makeDirs(parentDir(newPath)); !made) return made;

  Hooks& hooks = CurrentHooks();
  auto linked = hooks.link(oldPath, newPath);
  if (linked) {
    platform::Error rm = removeFile(oldPath);
    if (!rm) return {};
    // The old name could not be removed, so the new one is taken back; if that fails too, its
    // error is joined to the first.
    return Fail(platform::JoinNonNil(rm, {removeFile(newPath)}));
  }
  if (Is(linked.error(), platform::ErrExist)) return linked;

  auto renamed = hooks.renameNoReplace(oldPath, newPath);
  // Only a system that cannot rename without replacing gets the fallback
  // below, whose check and rename leave a window for a file made between.
  if (renamed || !IsNoReplaceUnsupported(renamed.error())) return renamed;

  auto target = Lstat(newPath);
  if (target) return Fail(MakeLinkError("rename", oldPath, newPath, platform::ErrExist));
  if (!Is(target.error(), platform::ErrNotExist)) return Fail(target.error());
  if (hooks.rename(oldPath, newPath) != 0)
    return Fail(MakeLinkError("rename", oldPath, newPath, Errno(errno)));
  return {};
}

Result<> Link(const std::string& oldPath, const std::string& newPath) { return CurrentHooks().link(oldPath, newPath); }

Result<> RemoveEmptyDir(const std::string& dir) {
  auto st = Lstat(dir);
  if (!st) return Fail(st.error());
  if (!st->IsDir()) return Fail(platform::MakePathError("remove", dir, Errno(ENOTDIR)));
  if (CurrentHooks().rmdir(dir) != 0) return Fail(errnoPathError("remove", dir));
  return {};
}

}  // namespace dornic::nodefile
