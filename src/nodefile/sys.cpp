/*
 * Wraps the POSIX calls the package shares and turns their errno into path errors. removeFile,
 * makeDirs and isReadFaulted go through the hooks in force, while writeAll and closeFile call the
 * system directly. errno must survive from the failing call to errnoPathError, so nothing that
 * could change it may run between them.
 */
#include "nodefile/sys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nodefile/hooks.h"


namespace dornic::nodefile {

using platform::Errno;
using platform::Error;
using platform::Fail;
using platform::MakePathError;
using platform::Result;

Error errnoPathError(std::string op, std::string path) {
  const int code = errno;
  return MakePathError(std::move(op), std::move(path), Errno(code));
}

bool isReadFaulted(std::string_view call, const std::string& path) {
  const auto& hook = CurrentHooks().readFault;
  if (!hook) return false;
  const int code = hook(call, path);
  if (code == 0) return false;
  // Callers treat true as the failed call itself and read errno next, so it is set last.
  errno = code;
  return true;
}

Result<> writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errnoPathError("write", path));
    }
    // A short write is resumed: if 4 of 10 bytes were taken, the next round offers the other 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<> closeFile(int fd, const std::string& path) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  if (::close(fd) != 0 && errno != EINTR) return Fail(errnoPathError("close", path));
  return {};
}

Error removeFile(const std::string& path) {
  if (CurrentHooks().unlink(path) != 0) return errnoPathError("remove", path);
  return {};
}

std::string parentDir(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // For "a//b/" the last slash leaves "a/", which is trimmed to "a".
  std::string_view dir = path.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? "/" : std::string(dir);
}

Result<> makeDirs(const std::string& dir) {
  if (auto st = Stat(dir); st) {
    if (st->IsDir()) return {};
    return Fail(MakePathError("mkdir", dir, Errno(ENOTDIR)));
  } else if (!platform::IsAbsent(st.error())) {
    // A status that cannot be read says nothing of what is there: making
    // the directory would only meet it as "file exists".
    return Fail(st.error());
  }
  std::string parent = parentDir(dir);
  // The recursion stops at an existing directory, "." or "/": for "a/b/c" with only "a" present,
  // "a/b" is made before "a/b/c".
  if (parent != dir && parent != "." && parent != "/") {
    if (auto made = makeDirs(parent); !made) return made;
  }
  if (CurrentHooks().mkdir(dir, 0755) == 0) return {};
  // Saved because the Lstat below may change errno, and the final error must report the mkdir
  // failure.
  const int code = errno;
  if (code == EEXIST) {
    // Another process may have made it meanwhile.
    auto st = Lstat(dir);
    if (st && st->IsDir()) return {};
    if (!st && !platform::IsAbsent(st.error())) return Fail(st.error());
  }
  return Fail(MakePathError("mkdir", dir, Errno(code)));
}

}  // namespace dornic::nodefile
