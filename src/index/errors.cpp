/*
 * Tests failures by walking their tree of causes and rewords them for the user. hasPrimaryCode
 * does the walk, asBusyError uses it to pick what becomes a BusyError, and the other two functions
 * put a worktree-relative path in front.
 */
#include "index/errors.h"

#include "index/sqlite.h"
#include "store/store.h"

namespace dornic::index {

std::string BusyError::Message() const {
  return path + ": " + ErrBusy.Message() +
         ": another dornic command, such as dornic reindex, is rebuilding or writing it; retry when it finishes";
}

bool hasPrimaryCode(const Error& err, std::initializer_list<int> codes) {
  if (!err) return false;
  // Every driver error counts: a busy failure joined after another one (a
  // rollback after a failed pass) is still a busy index.
  if (const auto* driver = dynamic_cast<const sqlite::DriverError*>(err.Value())) {
    // An extended code such as 261 masks to 5, its primary code, and so counts as busy.
    int primary = driver->Code() & primaryCodeMask;
    for (int c : codes)
      if (primary == c) return true;
  }
  for (const Error& cause : err.Unwrap())
    if (hasPrimaryCode(cause, codes)) return true;
  return false;
}

Error asBusyError(const std::string& path, const Error& err) {
  // A second BusyError would hide the text of one already made.
  if (!err || platform::Is(err, ErrBusy) || !hasPrimaryCode(err, busyCodes)) return err;
  return Error::Make<BusyError>(path, err);
}

Error relativePathError(const std::string& worktreeRoot, const Error& err) {
  const auto* p = platform::As<platform::PathError>(err);
  if (p == nullptr) return err;
  return platform::Wrap(err, store::RelativePath(worktreeRoot, p->path).path);
}

Error unreadableError(const std::string& worktreeRoot, std::string_view rel, const Error& err) {
  std::string cause = err.Message();
  std::string rootPrefix = worktreeRoot + "/";
  // Searching restarts at the front, so a prefix formed by a cut goes too; each cut shortens the
  // text, so the loop ends.
  for (std::size_t at; (at = cause.find(rootPrefix)) != std::string::npos;) cause.erase(at, rootPrefix.size());
  return platform::Wrapped(
      std::string(rel) + ": " + cause + "; make the file readable or move it out of the store, then run the command again",
      {err});
}

}  // namespace dornic::index
