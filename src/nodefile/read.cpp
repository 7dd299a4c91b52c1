#include "nodefile/read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "nodefile/sys.h"

namespace dornic::nodefile {

using platform::Fail;
using platform::MakePathError;

namespace {

// The failure of a file over limit: ErrTooLarge itself at the node files'
// bound, else an error that names the other bound and answers to it.
platform::Error tooLarge(const std::string& path, std::size_t limit) {
  if (limit == MaxNodeFileSize) return MakePathError("read", path, ErrTooLarge);
  return MakePathError("read", path,
                       platform::Wrapped(fmt::format("file is larger than {}", SizeText(limit)), {ErrTooLarge}));
}

Result<> checkReadable(const FileInfo& info, const std::string& path, std::size_t limit) {
  if (IsNotRegular(info.mode)) return Fail(MakePathError("read", path, ErrNotRegular));
  if (static_cast<std::uint64_t>(info.size) > limit) return Fail(tooLarge(path, limit));
  return {};
}

// Reads up to limit + 1 bytes, sized for what the status claims
// and grown only when the file grew. A read that stops short at the claimed
// size has met the end the status names, so no further read is asked to
// confirm it; any other short read (a file system that answers in pieces)
// reads on until the end.
Result<std::string> readBounded(int fd, std::int64_t claimed, const std::string& path, std::size_t bound) {
  const std::size_t limit = bound + 1;
  std::string buf(std::min<std::size_t>(static_cast<std::size_t>(claimed) + 1, limit), '\0');
  std::size_t total = 0;
  while (total < limit) {
    if (total == buf.size()) buf.resize(std::min(buf.size() * 2, limit));
    ssize_t n = isReadFaulted("read", path) ? -1 : ::read(fd, buf.data() + total, buf.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errnoPathError("read", path));
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (total == static_cast<std::size_t>(claimed) && total < buf.size()) break;
  }
  if (total == limit) return Fail(tooLarge(path, bound));
  buf.resize(total);
  return buf;
}

}  // namespace

namespace {

// Reads the file rel names from the open directory at (or the working
// directory), path naming it in errors.
Result<std::string> readOnce(int at, const std::string& rel, const std::string& path, std::size_t limit,
                             bool& isSwapped) {
  struct stat st;
  if (isReadFaulted("lstat", path) || ::fstatat(at, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errnoPathError("lstat", path));
  const FileInfo before = FromStat(st, rel);
  if (auto ok = checkReadable(before, path, limit); !ok) return Fail(ok.error());
  if (const auto& hook = CurrentHooks().readChecked) hook(path);

  // O_NOFOLLOW refuses a link swapped in after the check; O_NONBLOCK keeps a
  // named pipe swapped in from blocking the open.
  int fd = isReadFaulted("open", path) ? -1 : ::openat(at, rel.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return Fail(MakePathError("read", path, ErrNotRegular));
    return Fail(errnoPathError("open", path));
  }
  auto result = [&]() -> Result<std::string> {
    auto opened = Fstat(fd, path);
    if (!opened) return Fail(opened.error());
    if (!SameFile(before, *opened)) {
      isSwapped = true;
      return Fail(MakePathError("read", path, ErrNotRegular));
    }
    if (auto ok = checkReadable(*opened, path, limit); !ok) return Fail(ok.error());
    return readBounded(fd, opened->size, path, limit);
  }();
  ::close(fd);
  return result;
}

// A writer that replaces the file by a rename between the status and the
// open swaps it too; such a swap is read again, a few times, before it is
// refused, so a concurrent atomic replace does not fail the read.
Result<std::string> readRegular(int at, const std::string& rel, const std::string& path, std::size_t limit) {
  constexpr int attempts = 3;
  for (int i = 1;; ++i) {
    bool isSwapped = false;
    auto got = readOnce(at, rel, path, limit, isSwapped);
    if (got || !isSwapped || i == attempts) return got;
  }
}

}  // namespace

Result<std::string> ReadRegularFileUpTo(const std::string& path, std::size_t limit) {
  return readRegular(AT_FDCWD, path, path, limit);
}

Result<std::string> ReadRegularFile(const std::string& path) { return ReadRegularFileUpTo(path, MaxNodeFileSize); }

Result<std::string> ReadRegularFileAt(const DirHandle& dir, const std::string& name) {
  return readRegular(dir.Fd(), name, dir.Join(name), MaxNodeFileSize);
}

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  if (bytes > 0 && bytes % mebibyte == 0) return fmt::format("{} MiB", bytes / mebibyte);
  return fmt::format("{} bytes", bytes);
}

}  // namespace dornic::nodefile
