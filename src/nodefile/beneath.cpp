#include "nodefile/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "nodefile/hooks.h"
#include "nodefile/sys.h"
#include "platform/path.h"
#include "platform/realpath.h"

namespace dornic::nodefile {

using platform::Fail;
using platform::Result;

namespace {

constexpr int dirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// ELOOP: a link; ENOTDIR: a file that is not a directory; EXDEV: a path that
// would leave the root.
bool isNotBeneath(int code) { return code == ELOOP || code == ENOTDIR || code == EXDEV; }

// openat2 answers EAGAIN when a rename elsewhere raced its resolution: it
// is asked again, and one that keeps answering so is a passing failure, no
// answer about the path.
constexpr int openBeneathAttempts = 4;

platform::Error openError(int code, const std::string& path) {
  if (isNotBeneath(code)) return platform::MakePathError("open", path, ErrNotBeneath);
  return platform::MakePathError("open", path, platform::Errno(code));
}

// The walk where openat2 is missing: each element opened from the one
// before it, none followed if it is a link.
Result<DirHandle> walkBeneath(const DirHandle& root, const std::string& rel) {
  const std::string path = root.Join(rel);
  if (!platform::IsPlainRelative(rel)) return Fail(platform::MakePathError("open", path, ErrNotBeneath));
  int fd = root.Fd();
  auto step = [&](int next) {
    if (fd != root.Fd()) ::close(fd);
    fd = next;
  };
  for (std::string_view part : platform::SplitPath(rel)) {
    const std::string element(part);
    int next = ::openat(fd, element.c_str(), dirFlags | O_NOFOLLOW);
    if (next < 0) {
      const int code = errno;
      step(-1);
      return Fail(openError(code, path));
    }
    step(next);
  }
  return DirHandle(fd, path);
}

}  // namespace

Result<DirHandle> OpenDir(const std::string& path) {
  int fd = ::open(path.c_str(), dirFlags);
  if (fd < 0) return Fail(errnoPathError("open", path));
  return DirHandle(fd, path);
}

Result<DirHandle> OpenDirBeneath(const DirHandle& root, const std::string& rel) {
  const std::string path = root.Join(rel);
  if (rel.empty() || rel.starts_with('/')) return Fail(platform::MakePathError("open", path, ErrNotBeneath));
  int code = EAGAIN;
  for (int attempt = 0; attempt < openBeneathAttempts && code == EAGAIN; ++attempt) {
    const int fd = CurrentHooks().openBeneath(root.Fd(), rel);
    if (fd >= 0) return DirHandle(fd, path);
    code = errno;
  }
  // A seccomp filter that predates openat2 may answer EPERM in place of
  // ENOSYS; the walk is as safe, only slower.
  if (code == ENOSYS || code == EPERM) return walkBeneath(root, rel);
  return Fail(openError(code, path));
}

Result<std::string> RealPathOf(const DirHandle& dir) {
  if (auto named = CurrentHooks().descriptorPath(dir.Fd())) return named;
  // Without /proc: the real path of dir's path, opened again from "/"
  // through no link, must end at the directory dir holds. A link swapped
  // in on the way since the path was resolved stops the open, where a
  // status by the path would follow it to wherever it leads.
  auto real = platform::RealPath(dir.Path());
  if (!real) return Fail(real.error());
  auto top = OpenDir("/");
  if (!top) return Fail(top.error());
  std::optional<DirHandle> walked;
  if (*real != "/") {
    auto below = OpenDirBeneath(*top, real->substr(1));
    if (!below) return Fail(below.error());
    walked = std::move(*below);
  }
  struct stat opened, named;
  if (::fstat(dir.Fd(), &opened) != 0) return Fail(errnoPathError("stat", dir.Path()));
  if (::fstat(walked ? walked->Fd() : top->Fd(), &named) != 0) return Fail(errnoPathError("stat", *real));
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
    return Fail(platform::MakePathError("open", dir.Path(), ErrNotBeneath));
  return real;
}

}  // namespace dornic::nodefile
