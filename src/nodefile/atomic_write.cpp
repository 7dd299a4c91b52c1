/*
 * Writes files so that a reader sees either the old content or the new: content goes to a hidden
 * temporary file beside the target, gets its mode, is flushed unless the caller declines, and is
 * then renamed or linked into place, after which the directory is synced. The single-file writers
 * share writeFileAtomic or writeFileExclusive, WriteFilesAtomic does a batch with one flush per
 * file system, and WriteFileAtomicAt works through an open directory. The leftover functions find
 * temporary files by the name pattern used here. Errors tell a file that was not placed from one
 * that was placed but not synced or tidied up.
 */
#include "nodefile/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "nodefile/lf_writer.h"
#include "nodefile/read.h"
#include "nodefile/sys.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "platform/sighold.h"

namespace dornic::nodefile {

using platform::Errno;
using platform::Error;
using platform::Fail;
using platform::Is;
using platform::JoinNonNil;
using platform::MakePathError;
using platform::Wrap;

namespace {

constexpr std::uint32_t filePermissions = 0644;
// Four retries follow the first attempt, so a rename waits at most 150 ms in all before it gives
// up.
constexpr std::chrono::milliseconds renameBackoff[] = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                                                       std::chrono::milliseconds(40), std::chrono::milliseconds(80)};

// Borrows both the descriptor and the path: it closes nothing, and the path string must outlive
// it.
class fdSink final : public ByteSink {
 public:
  fdSink(int fd, const std::string& path) : fd_(fd), path_(path) {}
  Result<> WriteAll(std::string_view data) override { return writeAll(fd_, data, path_); }

 private:
  int fd_;
  const std::string& path_;
};

// One generator per thread, so the workers of WriteFilesAtomic draw numbers without a lock. The
// names must stay pure decimal digits, since isTempOf accepts nothing else.
std::uint32_t randomNumber() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<std::uint32_t>(gen());
}

// Leaves fd open and the file in place on success and failure alike; closing and removing are the
// caller's part.
Result<> fillTemp(int fd, const std::string& tmp, std::string_view content, bool isConvertingCRLF, std::uint32_t perm,
                  bool isSyncing) {
  fdSink sink(fd, tmp);
  if (isConvertingCRLF) {
    lfWriter lf(sink);
    if (auto n = lf.Write(content); !n) return Fail(n.error());
    if (auto flushed = lf.flush(); !flushed) return flushed;
  } else if (auto written = sink.WriteAll(content); !written) {
    return written;
  }
  // Set explicitly: the creation mask must not change the mode of the result.
  if (::fchmod(fd, perm) != 0) return Fail(errnoPathError("chmod", tmp));
  // Comes after the content and the mode, so that the sync follows the last change made to the
  // file.
  if (isSyncing && CurrentHooks().syncFile(fd, tmp) != 0) return Fail(errnoPathError("sync", tmp));
  return {};
}

// The start of the temporary names of path's writes.
std::string tempPrefix(const std::string& path) { return "." + platform::Base(path) + ".tmp-"; }

// Writes content to a new hidden file beside path and answers its name. An
// unsynced file is left for the caller to flush before it is renamed.
Result<std::string> writeTemp(const std::string& path, std::string_view content, bool isConvertingCRLF,
                              std::uint32_t perm, bool isCreatingDir, bool isSyncing = true) {
  const std::string dir = parentDir(path);
  if (isCreatingDir) {
    if (auto made = makeDirs(dir); !made) return Fail(made.error());
  }
  // The temporary file shares the target's directory because a rename cannot cross file systems.
  const std::string prefix = dir + "/" + tempPrefix(path);
  std::string tmp;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    tmp = prefix + std::to_string(randomNumber());
    // Starts at 0600, so other users cannot open the file while it is being filled; fillTemp
    // widens the mode at the end.
    fd = CurrentHooks().createTemp(tmp, 0600);
    if (fd >= 0) break;
    // Saved at once, as building the error text below may change errno. Only a taken name is worth
    // another number; any other failure ends the loop, as does the 10001st collision.
    const int code = errno;
    if (code != EEXIST || attempt == 10000) return Fail(MakePathError("open", prefix + "*", Errno(code)));
  }
  if (auto filled = fillTemp(fd, tmp, content, isConvertingCRLF, perm, isSyncing); !filled) {
    Error closed = platform::ErrorOf(closeFile(fd, tmp));
    return Fail(JoinNonNil(filled.error(), {closed, removeFile(tmp)}));
  }
  if (auto closed = closeFile(fd, tmp); !closed) return Fail(JoinNonNil(closed.error(), {removeFile(tmp)}));
  return tmp;
}

// lstat does not follow links, so a symbolic link counts as an existing target even when it points
// nowhere. That fits the rename, which replaces the link itself.
Result<> checkReplaceTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return {};
  if (errno == ENOENT) return Fail(MakePathError("replace", path, platform::ErrNotExist));
  return Fail(errnoPathError("lstat", path));
}

Error renameOnce(const std::string& from, const std::string& to) {
  if (CurrentHooks().rename(from, to) != 0) return platform::MakeLinkError("rename", from, to, Errno(errno));
  return {};
}

// Renames tmp over path, retrying while the target is held open by another
// process. A replacing write checks before each retry that its target still
// exists, so a file deleted meanwhile is not brought back.
Result<> replaceRename(const std::string& tmp, const std::string& path, bool isReplacing) {
  // No target check precedes this first attempt, because writeFileAtomic has just made one. On
  // failure tmp stays where it is and the caller removes it.
  Error err = renameOnce(tmp, path);
  for (auto wait : renameBackoff) {
    // Leaves the loop on success as well as on a failure that waiting cannot cure.
    if (!err || !CurrentHooks().isHeldOpen(err)) break;
    std::this_thread::sleep_for(wait);
    if (isReplacing) {
      if (auto ok = checkReplaceTarget(path); !ok) return ok;
    }
    err = renameOnce(tmp, path);
  }
  if (err) return Fail(Wrap(err, path));
  return {};
}

bool isSyncUnsupported(const Error& err) {
  return platform::IsErrno(err, EINVAL) || platform::IsErrno(err, ENOTSUP) || platform::IsErrno(err, EOPNOTSUPP);
}

// Carries both the sentinel and the cause, so that Is finds either: IsPlacedAnyway looks for the
// first, placedCauses extracts the second.
Error notSynced(const std::string& path, const Error& cause) {
  return platform::Wrapped(path + ": " + ErrNotSynced.Message() + ": " + cause.Message(), {ErrNotSynced, cause});
}

// Syncs dir, answering nothing where the system cannot sync a directory.
Error syncDir(const std::string& dir) {
  auto synced = CurrentHooks().syncDirectory(dir);
  if (synced || isSyncUnsupported(synced.error())) return {};
  return synced.error();
}

Result<> syncWrittenDir(const std::string& path) {
  if (Error err = syncDir(parentDir(path))) return Fail(notSynced(path, err));
  return {};
}

// Flushes everything written to the file system that holds dir, unless
// flushed already holds the answer for that file system.
Error flushFileSystemOf(const std::string& dir, std::map<dev_t, Error>& flushed) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoPathError("open", dir);
  Error err;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    err = errnoPathError("stat", dir);
  } else {
    // The device number is the key, so two directories on one file system cost one syncfs. A
    // failure is remembered too and answers for later directories there, while the empty Error of
    // a new entry means success.
    auto [it, isNew] = flushed.try_emplace(st.st_dev);
    if (isNew && ::syncfs(fd) != 0) it->second = errnoPathError("sync", dir);
    err = it->second;
  }
  return JoinNonNil(err, {platform::ErrorOf(closeFile(fd, dir))});
}

Result<> writeFileAtomic(const std::string& path, std::string_view content, bool isConvertingCRLF, std::uint32_t perm,
                         bool isReplacing, bool isSyncing = true) {
  // The signals that end the program wait until the temporary file is
  // renamed or removed: an interrupted write leaves none behind.
  platform::SignalHold held;
  // A replacing write creates no directories: where the parent is missing, the target is missing
  // as well, and that is what gets reported.
  auto tmp = writeTemp(path, content, isConvertingCRLF, perm, !isReplacing, isSyncing);
  if (!tmp) {
    // A replacing write into a missing directory reports the missing target
    // rather than the temporary file it could not make.
    if (isReplacing && Is(tmp.error(), platform::ErrNotExist)) {
      if (auto ok = checkReplaceTarget(path); !ok) return ok;
    }
    return Fail(Wrap(tmp.error(), path));
  }
  if (isReplacing) {
    // A rename would create a target that is not there, so a replacing write has to look before
    // it.
    if (auto ok = checkReplaceTarget(path); !ok) return Fail(JoinNonNil(ok.error(), {removeFile(*tmp)}));
  }
  // Once the rename succeeds the temporary name is gone, so the later returns have nothing to
  // remove.
  if (auto ok = replaceRename(*tmp, path, isReplacing); !ok) return Fail(JoinNonNil(ok.error(), {removeFile(*tmp)}));
  if (!isSyncing) return {};
  return syncWrittenDir(path);
}

// Copies tmp to a new file at path, for systems with neither hard links nor
// no-replace renames; O_EXCL still refuses an existing path.
Result<> copyExclusive(const std::string& tmp, const std::string& path) {
  int src = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) return Fail(errnoPathError("open", tmp));
  int dst = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, filePermissions);
  // On EEXIST the file at path belongs to someone else and must stay. Past this point path was
  // made by this call, which is why the failures below may remove it.
  if (dst < 0) {
    Error err = errno == EEXIST ? platform::ErrExist : errnoPathError("open", path);
    return Fail(JoinNonNil(err, {platform::ErrorOf(closeFile(src, tmp))}));
  }
  // Held in a lambda so that each early return still reaches the two closes below.
  auto fill = [&]() -> Result<> {
    char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::read(src, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(errnoPathError("read", tmp));
      }
      if (n == 0) break;
      if (auto ok = writeAll(dst, std::string_view(buf, static_cast<std::size_t>(n)), path); !ok) return ok;
    }
    if (::fchmod(dst, filePermissions) != 0) return Fail(errnoPathError("chmod", path));
    if (CurrentHooks().syncFile(dst, path) != 0) return Fail(errnoPathError("sync", path));
    return {};
  };
  Error filled = platform::ErrorOf(fill());
  Error dstClosed = platform::ErrorOf(closeFile(dst, path));
  Error srcClosed = platform::ErrorOf(closeFile(src, tmp));
  // A failed close of the destination counts as a failed write, since some file systems report a
  // write error only then. The first failure leads and the others are joined to it.
  if (filled || dstClosed) {
    Error first = filled ? filled : dstClosed;
    Error rm = removeFile(path);
    return Fail(JoinNonNil(first, {filled ? dstClosed : Error(), srcClosed, rm}));
  }
  if (srcClosed) return Fail(srcClosed);
  return {};
}

// isTempRenamed tells the caller that the temporary name no longer exists. It is false after a
// link or a copy, where the temporary file remains beside the new one and still has to be removed.
struct placement {
  bool isTempRenamed = false;
  Error err;
};

// Tries a hard link, then a rename that refuses to replace, then a copy. An existing path ends the
// attempt at once, as no later way may overwrite it; any other error only leads to the next way,
// and the copy's error is the one reported.
placement placeExclusive(const std::string& tmp, const std::string& path) {
  Hooks& hooks = CurrentHooks();
  auto linked = hooks.link(tmp, path);
  if (linked) return {};
  if (Is(linked.error(), platform::ErrExist)) return {false, platform::ErrExist};
  auto renamed = hooks.renameNoReplace(tmp, path);
  if (renamed) return {true, {}};
  if (Is(renamed.error(), platform::ErrExist)) return {false, platform::ErrExist};
  return {false, platform::ErrorOf(copyExclusive(tmp, path))};
}

// With the prefix ".a.md.tmp-", the name ".a.md.tmp-12" matches, while ".a.md.tmp-" and
// ".a.md.tmp-12x" do not. The strict test keeps the removal functions away from files that merely
// look alike.
bool isTempOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  for (char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::vector<Error> WriteFilesAtomic(const std::vector<FileWrite>& files, std::size_t workers,
                                    const std::function<Error()>& beforePlacing) {
  // Both vectors run parallel to files. An empty failure means success so far, and a non-empty
  // temps[i] marks a temporary file that still waits to be placed; the later loops skip the rest.
  // One file's failure does not stop the others.
  std::vector<Error> failures(files.size());
  std::vector<std::string> temps(files.size());
  // Each worker touches only the elements of its own index, so the vectors need no lock. The files
  // are left unsynced here because the flush below covers them together.
  platform::ForEachIndex(files.size(), workers, [&](std::size_t i) {
    auto tmp = writeTemp(files[i].Path, files[i].Content, true, filePermissions, true, false);
    if (tmp)
      temps[i] = std::move(*tmp);
    else
      failures[i] = Wrap(tmp.error(), files[i].Path);
  });
  // A file that fails before its rename loses its temporary file.
  auto drop = [&](std::size_t i, const Error& err) {
    failures[i] = Wrap(JoinNonNil(err, {removeFile(temps[i])}), files[i].Path);
    temps[i].clear();
  };

  // One flush per file system brings every temporary file to disk before
  // any is renamed, so a crash leaves each target old or new.
  std::map<dev_t, Error> flushed;
  std::map<std::string, Error> dirs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (temps[i].empty()) continue;
    // Each parent directory is looked at once, and flushed narrows that to one flush per file
    // system. Files in a/ and b/ on one device cost two opens and one syncfs.
    auto [dir, isNew] = dirs.try_emplace(parentDir(files[i].Path));
    if (isNew) dir->second = flushFileSystemOf(dir->first, flushed);
    if (dir->second) drop(i, dir->second);
  }
  // The last point at which the whole batch can be called off: no target has been touched yet, and
  // an error here drops each file still waiting. An empty function skips the check.
  if (Error err = beforePlacing ? beforePlacing() : Error()) {
    for (std::size_t i = 0; i < files.size(); ++i)
      if (!temps[i].empty()) drop(i, err);
    return failures;
  }

  // Groups the files that were renamed by directory, so that each directory is synced once, after
  // all its renames.
  std::map<std::string, std::vector<std::size_t>> placed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (temps[i].empty()) continue;
    if (auto ok = replaceRename(temps[i], files[i].Path, false); !ok)
      failures[i] = JoinNonNil(ok.error(), {removeFile(temps[i])});
    else
      placed[parentDir(files[i].Path)].push_back(i);
  }
  for (const auto& [dir, written] : placed) {
    // These files already hold their new content, so the failure is marked with ErrNotSynced
    // instead of reading as a write that did not happen.
    if (Error err = syncDir(dir))
      for (std::size_t i : written) failures[i] = notSynced(files[i].Path, err);
  }
  return failures;
}

Result<> RemoveTempLeftovers(const std::string& path) {
  const std::string dir = parentDir(path);
  auto entries = ReadDir(dir);
  if (!entries) {
    // A missing directory holds no leftovers, so there is nothing to do.
    if (Is(entries.error(), platform::ErrNotExist)) return {};
    return Fail(entries.error());
  }
  const std::string prefix = tempPrefix(path);
  // A killed write leaves a regular file; anything else there is none of
  // its doing and stops the removal, once every leftover is gone, so that
  // what stays does not hang on the order of the listing.
  std::optional<Error> stray;
  for (const DirEntry& e : *entries) {
    if (!isTempOf(e.name, prefix)) continue;
    std::string tmp = platform::JoinPath({dir, e.name});
    if (!e.IsRegular()) {
      if (!stray) stray = MakePathError("remove", tmp, ErrNotRegular);
      continue;
    }
    // ENOENT means that someone else removed the file first, which serves as well. Any other
    // failure returns at once and takes precedence over a stray entry seen earlier.
    if (CurrentHooks().unlink(tmp) != 0 && errno != ENOENT) return Fail(errnoPathError("remove", tmp));
  }
  if (stray) return Fail(*stray);
  return {};
}

Result<> RemoveTempLeftoversAt(const DirHandle& dir, const std::string& name) {
  // A descriptor of its own: a listing reads on from where the last one
  // stopped.
  int fd = ::openat(dir.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errnoPathError("open", dir.Path()));
  auto entries = readEntries(fd, dir.Path());
  ::close(fd);
  if (!entries) return Fail(entries.error());
  const std::string prefix = tempPrefix(name);
  // As RemoveTempLeftovers: the leftovers go before a stray entry stops it.
  std::optional<Error> stray;
  for (const DirEntry& e : *entries) {
    if (!isTempOf(e.name, prefix)) continue;
    if (!e.IsRegular()) {
      if (!stray) stray = MakePathError("remove", dir.Join(e.name), ErrNotRegular);
      continue;
    }
    if (CurrentHooks().unlinkAt(dir, e.name) != 0 && errno != ENOENT)
      return Fail(errnoPathError("remove", dir.Join(e.name)));
  }
  if (stray) return Fail(*stray);
  return {};
}

// Recognises the stray error of the two removal functions by its operation "remove" and its cause
// ErrNotRegular; a change to either there has to be repeated here. Any other error gives an empty
// string.
std::string StrayTempPath(const Error& err) {
  const auto* at = platform::As<platform::PathError>(err);
  if (at == nullptr || at->op != "remove" || !Is(at->cause, ErrNotRegular)) return "";
  return at->path;
}

bool IsTempName(std::string_view name) {
  // The last ".tmp-" counts, as the target's own name may contain one. Its position must exceed 1
  // so that a name stands between the leading dot and the marker: ".a.tmp-7" has it at 2 and
  // passes, "..tmp-7" has it at 1 and fails.
  const std::size_t tmp = name.rfind(".tmp-");
  return tmp != std::string_view::npos && tmp > 1 && name.front() == '.' &&
         isTempOf(name, name.substr(0, tmp + std::string_view(".tmp-").size()));
}

bool HasTempLeftovers(const std::string& path) {
  auto entries = ReadDir(parentDir(path));
  // Only a directory that is not there surely holds none; RemoveTempLeftovers
  // reports a listing that fails otherwise.
  if (!entries) return !platform::IsAbsent(entries.error());
  const std::string prefix = tempPrefix(path);
  return std::any_of(entries->begin(), entries->end(), [&](const DirEntry& e) { return isTempOf(e.name, prefix); });
}

// The same sequence as writeFileAtomic, with operations that take the open directory and a bare
// name; the joined paths name files in errors and for the sync hook. It creates no directories,
// converts no line ends and tries the rename once.
Result<> WriteFileAtomicAt(const DirHandle& dir, const std::string& name, std::string_view content,
                           std::uint32_t mode) {
  const std::string path = dir.Join(name), prefix = tempPrefix(name);
  platform::SignalHold held;
  Hooks& hooks = CurrentHooks();
  std::string tmp;
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    tmp = prefix + std::to_string(randomNumber());
    fd = hooks.createTempAt(dir, tmp, 0600);
    if (fd >= 0) break;
    const int code = errno;
    if (code != EEXIST || attempt == 10000)
      return Fail(Wrap(MakePathError("open", dir.Join(prefix) + "*", Errno(code)), path));
  }
  auto removeTemp = [&]() -> Error {
    if (hooks.unlinkAt(dir, tmp) != 0) return errnoPathError("remove", dir.Join(tmp));
    return {};
  };
  if (auto filled = fillTemp(fd, dir.Join(tmp), content, false, mode & 0777, true); !filled) {
    Error closed = platform::ErrorOf(closeFile(fd, dir.Join(tmp)));
    return Fail(Wrap(JoinNonNil(filled.error(), {closed, removeTemp()}), path));
  }
  if (auto closed = closeFile(fd, dir.Join(tmp)); !closed)
    return Fail(Wrap(JoinNonNil(closed.error(), {removeTemp()}), path));
  if (hooks.renameAt(dir, tmp, name) != 0) {
    Error renamed = platform::MakeLinkError("rename", dir.Join(tmp), path, Errno(errno));
    return Fail(Wrap(JoinNonNil(renamed, {removeTemp()}), path));
  }
  auto synced = hooks.syncDirectoryAt(dir);
  // A system that cannot sync directories counts as success, as in syncDir. By now the file is in
  // place, so nothing is removed.
  if (!synced && !isSyncUnsupported(synced.error())) return Fail(notSynced(path, synced.error()));
  return {};
}

Result<> WriteFileAtomic(const std::string& path, std::string_view content) {
  return writeFileAtomic(path, content, true, filePermissions, false);
}

Result<> ReplaceFileAtomic(const std::string& path, std::string_view content) {
  return writeFileAtomic(path, content, true, filePermissions, true);
}

Result<> WriteFileAtomicVerbatim(const std::string& path, std::string_view content, std::uint32_t mode) {
  // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky: 04755
  // becomes 0755.
  return writeFileAtomic(path, content, false, mode & 0777, false);
}

// Neither the file nor its directory is synced, so success says nothing about what survives a
// power loss. The rename still shows readers one whole version.
Result<> WriteFileAtomicUnsynced(const std::string& path, std::string_view content, std::uint32_t mode) {
  return writeFileAtomic(path, content, false, mode & 0777, false, false);
}

Result<> ReplaceFileVerbatim(const std::string& path, std::string_view content) {
  // The current mode is read before the write, because the rename puts a new file in place of the
  // old one and its mode would otherwise be lost. A failure here ends the call before a temporary
  // file exists.
  auto st = Stat(path);
  if (!st) return Fail(st.error());
  return writeFileAtomic(path, content, false, st->Perm(), true);
}

namespace {

Result<> writeFileExclusive(const std::string& path, std::string_view content, bool isConvertingCRLF,
                            std::uint32_t perm) {
  // As for writeFileAtomic: no temporary file outlives a signal.
  platform::SignalHold held;
  auto tmp = writeTemp(path, content, isConvertingCRLF, perm, true);
  if (!tmp) return Fail(Wrap(tmp.error(), path));
  auto [isTempRenamed, placeErr] = placeExclusive(*tmp, path);
  Error rm;
  // Needed after a failed placement and also after a link or a copy, both of which leave the
  // temporary name behind. After a rename there is nothing left to remove.
  if (!isTempRenamed) rm = removeFile(*tmp);
  if (placeErr) return Fail(Wrap(JoinNonNil(placeErr, {rm}), path));
  // Here the file is complete at path and only the tidying failed, hence a sentinel of its own
  // that IsPlacedAnyway accepts.
  if (rm) return Fail(platform::Wrapped(path + ": " + ErrTempLeft.Message() + ": " + rm.Message(), {ErrTempLeft, rm}));
  return syncWrittenDir(path);
}

}  // namespace

bool IsPlacedAnyway(const Error& err) { return Is(err, ErrNotSynced) || Is(err, ErrTempLeft); }

namespace {

// The causes of what failed in a placed write's failure: the failures its
// ErrNotSynced or ErrTempLeft stand beside, or err itself where it has none.
std::vector<Error> placedCauses(const Error& err) {
  if (auto* undone = dynamic_cast<const UndoneError*>(err.Value())) return undone->Causes;
  std::vector<Error> parts = err.Unwrap();
  auto isPlacedMark = [](const Error& p) { return p == ErrNotSynced || p == ErrTempLeft; };
  if (std::ranges::any_of(parts, isPlacedMark)) {
    // For an error made by notSynced the parts are ErrNotSynced and the cause, so the cause alone
    // remains.
    std::erase_if(parts, isPlacedMark);
    return parts;
  }
  // No mark at this level: look inside each part, so that a wrapped or joined placed failure is
  // found at any depth. An error without parts stands for itself.
  std::vector<Error> out;
  for (const Error& p : parts)
    for (Error& c : placedCauses(p)) out.push_back(std::move(c));
  if (out.empty()) out.push_back(err);
  return out;
}

// err's text without the "written, but " of its placed writes.
std::string undoneReason(const Error& err) {
  std::string text = err.Message();
  constexpr std::string_view written = "written, but ";
  for (const Error& sentinel : {ErrNotSynced, ErrTempLeft}) {
    const std::string said = sentinel.Message();
    for (auto at = text.find(said); at != std::string::npos; at = text.find(said, at))
      text.erase(at, written.size());
  }
  return text;
}

}  // namespace

std::string UndoneError::Message() const {
  if (What.empty()) return Reason;
  std::string_view reason = Reason;
  // Avoids naming the path twice: with Path "a", What "saved" and Reason "a: disk full" the text
  // is "a: not saved: disk full".
  if (reason.starts_with(Path + ": ")) reason.remove_prefix(Path.size() + 2);
  return Path + ": not " + What + ": " + std::string(reason);
}

Error Undone(const Error& placed) {
  // Already undone errors pass through unchanged, so calling this twice does no harm.
  if (dynamic_cast<const UndoneError*>(placed.Value())) return placed;
  return Error::Make<UndoneError>("", "", undoneReason(placed), placedCauses(placed));
}

Error UndoneAs(std::string path, std::string what, const Error& err) {
  Error undone = Undone(err);
  // The cast holds because both returns of Undone give an UndoneError. The reference points into
  // undone, which therefore has to stay alive until the new error is built.
  const auto& u = static_cast<const UndoneError&>(*undone.Value());
  // Takes the full message and not just the reason, so an earlier account survives inside the new
  // one: "a: not saved: disk full" retold for path "b" and "moved" reads "b: not moved: a: not
  // saved: disk full".
  return Error::Make<UndoneError>(std::move(path), std::move(what), u.Message(), u.Causes);
}

// Swaps only the word for what was not done and keeps path, reason and causes. Errors of another
// type, or with an empty What, come back as they are.
Error Retold(const Error& err, std::string what) {
  auto* u = dynamic_cast<const UndoneError*>(err.Value());
  if (!u || u->What.empty()) return err;
  return Error::Make<UndoneError>(u->Path, std::move(what), u->Reason, u->Causes);
}

Result<> WriteFileExclusive(const std::string& path, std::string_view content) {
  return writeFileExclusive(path, content, true, filePermissions);
}

Result<> WriteFileExclusiveVerbatim(const std::string& path, std::string_view content, std::uint32_t mode) {
  return writeFileExclusive(path, content, false, mode & 0777);
}

}  // namespace dornic::nodefile
