/*
 * Keeps one batch's file changes in memory and answers file system calls from them, falling back
 * to the disk for what the batch has not touched. files_, dirs_ and removed_ together overlay the
 * disk, and lookups go through status, which fixes their precedence. order_ has one slot per
 * staged file and writes_ logs slot numbers, so a slot must keep its number once given. The
 * mutating methods finish their fallible checks before they change that state, which is what lets
 * a failed call leave it intact.
 */
#include "stage/overlay.h"

#include <algorithm>

#include "nodefile/etag.h"
#include "nodefile/lf_writer.h"
#include "nodefile/read.h"
#include "platform/path.h"

namespace dornic::stage {

using platform::Fail;
using platform::Is;
using platform::MakePathError;

// ErrRemovalDeferred is attached as the cause, so platform::Is matches this error by that value as
// well as by its own text.
const platform::Error errDirOnDisk = platform::Wrapped(
    nodefile::ErrRemovalDeferred.Message() + ": a directory on disk is removed only when the staged writes land",
    {nodefile::ErrRemovalDeferred});
const platform::Error errDirNotEmpty = platform::New("directory not empty");
const platform::Error errNotDirectory = platform::New("not a directory");

namespace {

// The type bits must go in beside the permissions: with 0755 alone a staged directory could not be
// told from a file by its mode.
nodefile::FileInfo stagedFileInfo(const std::string& path, std::int64_t size, bool isDir) {
  nodefile::FileInfo info;
  info.name = platform::Base(path);
  info.size = isDir ? 0 : size;
  info.mode = isDir ? (S_IFDIR | dirPermissions) : (S_IFREG | filePermissions);
  return info;
}

bool isNotExist(const platform::Error& err) { return Is(err, platform::ErrNotExist); }

}  // namespace

// Ownership by a shared_ptr is required, since Catalog calls shared_from_this, which throws on an
// overlay that no shared_ptr owns.
std::shared_ptr<Overlay> New(const store::Store& store) { return std::make_shared<Overlay>(store); }

Result<nodefile::FileInfo> Overlay::status(const std::string& op, const std::string& given, bool follow) {
  const std::string path = platform::Clean(given);
  // files_ is asked before removed_ because a path can be in both: after a.md moves to b.md, a new
  // a.md may be created, and it must be seen as present.
  if (auto f = files_.find(path); f != files_.end())
    return stagedFileInfo(path, static_cast<std::int64_t>(f->second.data.size()), false);
  if (dirs_.contains(path)) return stagedFileInfo(path, 0, true);
  if (removed_.contains(path)) return Fail(MakePathError(op, given, platform::ErrNotExist));
  return follow ? nodefile::Stat(path) : nodefile::Lstat(path);
}

Result<nodefile::FileInfo> Overlay::Stat(const std::string& path) { return status("stat", path, true); }
Result<nodefile::FileInfo> Overlay::Lstat(const std::string& path) { return status("lstat", path, false); }

Result<std::vector<nodefile::DirEntry>> Overlay::ReadDir(const std::string& given) {
  const std::string dir = platform::Clean(given);
  std::map<std::string, std::uint32_t> byName;
  auto disk = nodefile::ReadDir(dir);
  // A missing directory on disk is accepted just for one the batch would make; any other read
  // failure is passed on even for those.
  if (!disk && !(dirs_.contains(dir) && isNotExist(disk.error()))) return Fail(disk.error());
  if (disk) {
    const std::string prefix = nodefile::EntryPrefix(dir);
    for (nodefile::DirEntry& e : *disk)
      if (!removed_.contains(prefix + e.name)) byName[e.name] = e.mode;
  }
  // Staged names are added after removed_ has filtered the disk's, so a vacated path that was
  // filled again is listed.
  for (const auto& [path, f] : files_)
    if (platform::Dir(path) == dir) byName[platform::Base(path)] = S_IFREG;
  // The first test keeps a directory that is its own parent, as a file system root is, from being
  // listed inside itself.
  for (const std::string& d : dirs_)
    if (d != dir && platform::Dir(d) == dir) byName[platform::Base(d)] = S_IFDIR;
  std::vector<nodefile::DirEntry> out;
  out.reserve(byName.size());
  for (auto& [name, mode] : byName) out.push_back({name, mode});
  return out;
}

Result<std::string> Overlay::original(const std::string& path) {
  if (auto it = originals_.find(path); it != originals_.end()) return it->second;
  auto data = nodefile::ReadRegularFile(path);
  if (!data) return Fail(data.error());
  // A failed read is not kept, so a later call tries the disk again. Keys are cleaned paths; an
  // uncleaned one would fix a second copy of the same file.
  originals_.emplace(path, *data);
  return data;
}

Result<std::string> Overlay::ReadRegularFile(const std::string& given) {
  const std::string path = platform::Clean(given);
  if (auto f = files_.find(path); f != files_.end()) {
    // Staging accepts content of any size, so the limit is applied here, when the bytes are read
    // back.
    if (f->second.data.size() > nodefile::MaxNodeFileSize) return Fail(MakePathError("read", path, nodefile::ErrTooLarge));
    return f->second.data;
  }
  if (dirs_.contains(path)) return Fail(MakePathError("read", path, nodefile::ErrNotRegular));
  if (removed_.contains(path)) return Fail(MakePathError("read", path, platform::ErrNotExist));
  return original(path);
}

Result<> Overlay::ReplaceFile(const std::string& given, std::string_view content) {
  const std::string path = platform::Clean(given);
  std::string data = nodefile::ConvertedContent(content);
  if (auto f = files_.find(path); f != files_.end()) {
    f->second.data = std::move(data);
    wrote(path);
    return {};
  }
  // Without this check a path the batch moved away would pass, because originals_ still holds its
  // bytes and original would succeed.
  if (auto st = Lstat(path); !st && isNotExist(st.error())) return Fail(MakePathError("replace", path, platform::ErrNotExist));
  // Reading the old bytes now also fixes them in originals_, where Plan looks them up with at()
  // for each rewrite.
  if (auto before = original(path); !before) return Fail(before.error());
  files_.emplace(path, stagedFile{std::move(data), false, ""});
  order_.push_back(path);
  writes_.push_back(order_.size() - 1);
  return {};
}

// Notes a staging write of path, which order_ already holds.
void Overlay::wrote(const std::string& path) {
  // A path missing from order_ would give order_.size(), a position with no file, so callers
  // update order_ first.
  writes_.push_back(static_cast<std::size_t>(std::find(order_.begin(), order_.end(), path) - order_.begin()));
}

// The directories the overlay lacks on the way to dir, deepest first, up to
// the first that exists, which must be a directory.
Result<std::vector<std::string>> Overlay::missingDirs(const std::string& dir) {
  auto missing = tree::missingDirs(*this, dir);
  if (!missing) return missing;
  // The list runs deepest first, so its last item is the topmost missing directory. For a/b/c with
  // just a present it is [a/b/c, a/b], and the directory to check is a.
  std::string existing = missing->empty() ? platform::Clean(dir) : platform::Dir(missing->back());
  if (!missing->empty() && existing == missing->back()) return missing;  // nothing above exists
  auto st = Stat(existing);
  if (!st) return Fail(st.error());
  if (!st->IsDir()) return Fail(MakePathError("mkdir", existing, errNotDirectory));
  return missing;
}

Result<> Overlay::CreateFile(const std::string& given, std::string_view content) {
  const std::string path = platform::Clean(given);
  std::string data = nodefile::ConvertedContent(content);
  auto st = Lstat(path);
  if (st) return Fail(MakePathError("create", path, platform::ErrExist));
  if (!isNotExist(st.error())) return Fail(st.error());
  auto missing = missingDirs(platform::Dir(path));
  if (!missing) return Fail(missing.error());
  // The directories are recorded once nothing can fail any more, so a refused create leaves none
  // behind.
  dirs_.insert(missing->begin(), missing->end());
  files_.insert_or_assign(path, stagedFile{std::move(data), true, ""});
  order_.push_back(path);
  writes_.push_back(order_.size() - 1);
  return {};
}

// Lifts the file out of the overlay for MoveFile, which must store the record again under the new
// path. Nothing is erased on a failing path.
Result<stagedFile> Overlay::take(const std::string& path) {
  if (dirs_.contains(path)) return Fail(MakePathError("move", path, nodefile::ErrNotRegular));
  stagedFile rec;
  if (auto f = files_.find(path); f != files_.end()) {
    rec = std::move(f->second);
    files_.erase(f);
  } else {
    auto before = original(path);
    if (!before) return Fail(before.error());
    rec.data = std::move(*before);
  }
  // Just the first move of a file from disk sets movedFrom. Moving a to b and then b to c keeps a
  // as the origin, and b never enters removed_, since it held nothing on disk for the batch to
  // move away.
  if (!rec.isNew && rec.movedFrom.empty()) {
    rec.movedFrom = path;
    removed_.insert(path);
  }
  return rec;
}

Result<> Overlay::MoveFile(const std::string& givenOld, const std::string& givenNew) {
  const std::string oldPath = platform::Clean(givenOld), newPath = platform::Clean(givenNew);
  if (auto st = Lstat(oldPath); !st) return Fail(st.error());
  if (auto st = Lstat(newPath); st) {
    return Fail(MakePathError("move", newPath, platform::ErrExist));
  } else if (!isNotExist(st.error())) {
    return Fail(st.error());
  }
  auto missing = missingDirs(platform::Dir(newPath));
  if (!missing) return Fail(missing.error());
  auto rec = take(oldPath);
  if (!rec) return Fail(rec.error());
  // Back at its origin: after a to b and b to a, movedFrom is empty and a leaves removed_, so Plan
  // emits a rewrite and no move.
  if (rec->movedFrom == newPath) {
    rec->movedFrom.clear();
    removed_.erase(newPath);
  }
  dirs_.insert(missing->begin(), missing->end());
  files_.insert_or_assign(newPath, std::move(*rec));
  // The slot is renamed in place, so positions already in writes_ still mean the same file. The
  // write is noted afterwards, because wrote searches for the new path.
  if (auto it = std::find(order_.begin(), order_.end(), oldPath); it != order_.end())
    *it = newPath;
  else
    order_.push_back(newPath);
  wrote(newPath);
  return {};
}

Result<> Overlay::RemoveEmptyDir(const std::string& given) {
  const std::string dir = platform::Clean(given);
  if (dirs_.contains(dir)) {
    // The merged listing is used, so staged files, staged subdirectories and anything that has
    // since appeared on disk all count as content.
    auto entries = ReadDir(dir);
    if (!entries) return Fail(entries.error());
    if (!entries->empty()) return Fail(MakePathError("remove", dir, errDirNotEmpty));
    dirs_.erase(dir);
    return {};
  }
  auto st = Lstat(dir);
  if (!st) return Fail(st.error());
  if (st->IsDir()) return Fail(MakePathError("remove", dir, errDirOnDisk));
  return Fail(MakePathError("remove", dir, errNotDirectory));
}

Result<std::string> Overlay::OriginalETag(const std::string& given) {
  const std::string path = platform::Clean(given);
  std::string from = path;
  if (auto f = files_.find(path); f != files_.end()) {
    // Tested before the disk is consulted: a file created where another was moved away must not
    // take the etag of the earlier file's bytes.
    if (f->second.isNew) return Fail(MakePathError("read", path, platform::ErrNotExist));
    if (!f->second.movedFrom.empty()) from = f->second.movedFrom;
  }
  auto before = original(from);
  if (!before) return Fail(before.error());
  return nodefile::ETag(*before);
}

std::vector<std::string> Overlay::issueRoots() const {
  std::vector<std::string> roots;
  for (const std::string& r : store_.IssueRoots()) roots.push_back(platform::Clean(r));
  return roots;
}

std::string Overlay::issueRootOf(const std::string& path) const {
  if (!path.ends_with(".md")) return "";
  for (const std::string& root : issueRoots()) {
    auto rel = platform::Rel(root, path);
    if (rel && platform::IsLocal(*rel)) return root;
  }
  return "";
}

}  // namespace dornic::stage
