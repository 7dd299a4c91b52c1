#include "export/dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/sys.h"
#include "platform/parallel.h"
#include "platform/realpath.h"

namespace dornic::exporthtml {

using platform::Error;
using platform::Fail;
using platform::Result;

std::function<void()> beforeClear = [] {};

namespace {

// The removals that run at once.
constexpr std::size_t removers = 16;

// A descriptor closed when it goes away.
class fdHandle {
 public:
  explicit fdHandle(int fd) : fd_(fd) {}
  ~fdHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  fdHandle(const fdHandle&) = delete;
  fdHandle& operator=(const fdHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Error pathErr(const char* op, const std::string& path) { return nodefile::errnoPathError(op, path); }

// The names in the directory open at fd (read from its start; each
// descriptor is listed once), "." and ".." left out.
Result<std::vector<std::string>> listNames(int fd, const std::string& path) {
  auto entries = nodefile::readEntries(fd, path);
  if (!entries) return Fail(entries.error());
  std::vector<std::string> names;
  for (auto& e : *entries) names.push_back(std::move(e.name));
  return names;
}

Result<> removeEntry(int dirFd, const std::string& dirPath, const std::string& name);

// Removes everything inside the directory open at fd. The entries go side
// by side: freeing a file's blocks costs the system far more than taking its
// name out of the directory, and only the latter waits for the others. The
// failure answered is the first in listing order.
Result<> emptyDir(int fd, const std::string& path) {
  auto names = listNames(fd, path);
  if (!names) return Fail(names.error());
  std::vector<Error> failures(names->size());
  platform::ForEachIndex(names->size(), removers,
                         [&](std::size_t i) { failures[i] = platform::ErrorOf(removeEntry(fd, path, (*names)[i])); });
  for (const Error& err : failures)
    if (err) return Fail(err);
  return {};
}

// Removes one entry of the directory open at dirFd with everything beneath
// it. Nothing is followed: a link, even one swapped in for a directory
// after its status was taken, is unlinked itself.
Result<> removeEntry(int dirFd, const std::string& dirPath, const std::string& name) {
  std::string path = dirPath + "/" + name;
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return Fail(pathErr("lstat", path));
  }
  if (S_ISDIR(st.st_mode)) {
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fdHandle sub(fd);
      if (auto r = emptyDir(sub.get(), path); !r) return r;
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return Fail(pathErr("remove", path));
      return {};
    }
    if (errno != ELOOP && errno != ENOTDIR) {
      if (errno == ENOENT) return {};
      return Fail(pathErr("open", path));
    }
    // No longer a directory: fall through and unlink whatever stands there.
  }
  if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
    if (errno == ENOENT) return {};
    return Fail(pathErr("remove", path));
  }
  return {};
}

// Makes a new hidden directory inside the directory open at fd and answers
// its name. A killed export leaves it behind, and the next export removes
// it with every other entry.
Result<std::string> makeAsideDir(int fd, const std::string& path) {
  for (int n = 0;; ++n) {
    std::string name = fmt::format(".dornic-export-old-{}-{}", ::getpid(), n);
    if (::mkdirat(fd, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST || n == 1000) return Fail(pathErr("mkdir", path + "/" + name));
  }
}

Error refusal(const std::string& dir, const Error& sentinel) {
  return platform::Wrap(sentinel, dir);
}

}  // namespace

Result<std::string> resolvePath(const std::string& path) {
  std::error_code ec;
  std::string abs = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (ec) return Fail(platform::MakePathError("abs", path, platform::Errno(ec.value())));
  if (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  auto existing = platform::ExistingDirectory(abs);
  if (!existing) return Fail(existing.error());
  if (existing->Missing.empty()) return existing->Path;
  std::string out = existing->Path;
  if (out != "/") out += "/";
  return out + existing->Missing;
}

Result<preparedDir> prepareDirAside(const std::string& dir, const std::string& storeDir) {
  auto exp = resolvePath(dir);
  if (!exp) return Fail(exp.error());
  auto sto = resolvePath(storeDir);
  if (!sto) return Fail(sto.error());
  if (platform::IsInside(*sto, *exp)) return Fail(refusal(*exp, ErrInsideStore));
  if (platform::IsInside(*exp, *sto)) return Fail(refusal(*exp, ErrHoldsStore));

  // A missing directory counts as empty; it is made now, as the marker
  // write would make it, so that all that follows runs on one descriptor.
  if (auto made = nodefile::makeDirs(*exp); !made) return Fail(made.error());
  int fd = ::open(exp->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(pathErr("open", *exp));
  fdHandle handle(fd);
  auto names = listNames(fd, *exp);
  if (!names) return Fail(names.error());
  if (!names->empty()) {
    struct stat st {};
    std::string marker(markerName);
    if (::fstatat(fd, marker.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Fail(pathErr("lstat", *exp + "/" + marker));
      return Fail(refusal(*exp, ErrForeignDir));
    }
  }
  if (auto w = nodefile::WriteFileAtomic(*exp + "/" + std::string(markerName), markerText); !w) return Fail(w.error());
  beforeClear();
  preparedDir out{*exp, {}};
  if (std::ranges::all_of(*names, [](const std::string& name) { return name == markerName; })) return out;
  // The old entries leave their names at once, moved into one hidden
  // directory, so the new pages can be written while they are removed. An
  // entry that cannot be moved is removed in place.
  auto aside = makeAsideDir(fd, *exp);
  if (!aside) return Fail(aside.error());
  out.Aside = std::move(*aside);
  for (const auto& name : *names) {
    if (name == markerName) continue;
    if (::renameat(fd, name.c_str(), fd, (out.Aside + "/" + name).c_str()) == 0 || errno == ENOENT) continue;
    if (auto r = removeEntry(fd, *exp, name); !r) return Fail(r.error());
  }
  return out;
}

Result<> removeAside(const preparedDir& dir) {
  if (dir.Aside.empty()) return {};
  const std::string path = dir.Path + "/" + dir.Aside;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(pathErr("open", path));
  {
    fdHandle handle(fd);
    // Failures name the entries where they stood before they were moved.
    if (auto r = emptyDir(fd, dir.Path); !r) return r;
  }
  if (::rmdir(path.c_str()) != 0) return Fail(pathErr("remove", path));
  return {};
}

Result<std::string> prepareDir(const std::string& dir, const std::string& storeDir) {
  auto prepared = prepareDirAside(dir, storeDir);
  if (!prepared) return Fail(prepared.error());
  if (auto removed = removeAside(*prepared); !removed) return Fail(removed.error());
  return prepared->Path;
}

}  // namespace dornic::exporthtml
