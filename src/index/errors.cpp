#include "index/errors.h"

#include "index/sqlite.h"
#include "store/store.h"

namespace dornic::index {

std::string BusyError::Message() const {
  return path + ": " + ErrBusy.Message() +
         ": another dornic command, such as dornic reindex, is rebuilding or writing it; retry when it finishes";
}

bool hasPrimaryCode(const Error& err, std::initializer_list<int> codes) {
  const auto* driver = platform::As<sqlite::DriverError>(err);
  if (driver == nullptr) return false;
  int primary = driver->Code() & primaryCodeMask;
  for (int c : codes)
    if (primary == c) return true;
  return false;
}

Error asBusyError(const std::string& path, const Error& err) {
  if (!err || platform::Is(err, ErrBusy) || !hasPrimaryCode(err, busyCodes)) return err;
  return Error::Make<BusyError>(path, err);
}

Error relativePathError(const std::string& worktreeRoot, const Error& err) {
  const auto* p = platform::As<platform::PathError>(err);
  if (p == nullptr) return err;
  return platform::Wrap(err, store::RelativePath(worktreeRoot, p->path).path);
}

}  // namespace dornic::index
