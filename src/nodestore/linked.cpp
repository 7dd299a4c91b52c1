/*
 * Removes one of two directory entries that name the same node file. Both operations find the pair
 * through the tree's linked copies and compare the two names on the disk right before unlinking,
 * so a name that has meanwhile become a file of its own is left alone. That comparison belongs
 * under the write lock, which HealLinkedCopy takes itself and dropLinkedCopies expects its caller
 * to hold.
 */
#include "nodestore/linked.h"

#include <sys/stat.h>

#include <cerrno>

#include "diagnose/finding.h"
#include "nodefile/etag.h"
#include "nodefile/fileinfo.h"
#include "nodefile/hooks.h"
#include "tree/plan.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

// Whether both names are still one file; a name that is gone is not. A
// status that cannot be read is returned.
Result<bool> isSameFile(const std::string& a, const std::string& b) {
  auto x = nodefile::Lstat(a), y = nodefile::Lstat(b);
  // Absence alone may count as no longer the same file. Another failure says nothing about the
  // name, so it goes back to the caller and stops the removal.
  for (const auto* st : {&x, &y})
    if (!*st && !platform::IsAbsent(st->error())) return Fail(st->error());
  return x && y && nodefile::SameFile(*x, *y);
}

Result<> removeName(const std::string& path) {
  // A name that is already gone counts as removed.
  if (nodefile::CurrentHooks().unlink(path) != 0 && errno != ENOENT)
    return Fail(platform::MakePathError("remove", path, platform::Errno(errno)));
  return {};
}

}  // namespace

template <class T>
Result<> dropLinkedCopies(const Kind<T>& kind, const std::string& path, std::string_view id) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    platform::Error failed = platform::MakePathError("lstat", path, platform::Errno(errno));
    if (platform::IsAbsent(failed)) return {};
    return Fail(kind.fileError(path, failed));
  }
  // A single link means there is no other name, which spares the ordinary write a load of the
  // whole tree.
  if (st.st_nlink < 2) return {};
  auto loaded = kind.load();
  if (!loaded) return Fail(loaded.error());
  for (const tree::LinkedCopy& lc : loaded->LinkedCopies()) {
    // The path being written may be either side of the pair. If Of is a and the node's path is b,
    // writing a drops b and writing b drops a.
    if (lc.Node.ID != id || (lc.Of != path && lc.Node.Path != path)) continue;
    const std::string& other = lc.Of == path ? lc.Node.Path : lc.Of;
    // This has to come before the unlink, because removeName works on the real disk and not
    // through the kind's file system.
    if (!kind.isOnDisk())
      return Fail(platform::Error::Make<FileError>(
          kind.relative(path), 0, diagnose::LinkedCopyMessage(id, kind.relative(other), kind.codec().Noun), false));
    auto same = isSameFile(path, other);
    if (!same) return Fail(kind.fileError(other, same.error()));
    if (!*same) continue;
    if (auto removed = removeName(other); !removed) return Fail(kind.fileError(other, removed.error()));
  }
  return {};
}

template <class T>
Result<std::optional<Written>> HealLinkedCopy(const Kind<T>& kind, const tree::LinkedCopy& copy) {
  const std::string& dropped = copy.Node.Path;
  const std::string& kept = copy.Of;
  auto data = kind.fsys().ReadRegularFile(kept);
  if (!data) return Fail(kind.fileError(kept, data.error()));
  // The name in the node's home root stays; where neither or both lie in
  // it, the name the walk kept.
  std::string removed = dropped, stays = kept;
  if (kind.home()) {
    // A file that does not parse has no known home, so the walk's choice stands.
    if (auto rec = kind.codec().Parse(kind.relative(kept), *data)) {
      const std::string home = kind.home()(*rec);
      // With kept in issues, dropped in issues-closed and a home of issues-closed, the two swap
      // and the name in issues is removed.
      if (!home.empty() && !tree::isBelowRoot(kept, home) && tree::isBelowRoot(dropped, home))
        std::swap(removed, stays);
    }
  }
  auto lock = kind.lockWrites();
  if (!lock) return Fail(lock.error());
  auto same = isSameFile(removed, stays);
  if (!same) return Fail(kind.fileError(removed, same.error()));
  if (!*same) return std::optional<Written>();
  if (auto gone = removeName(removed); !gone) return Fail(kind.fileError(removed, gone.error()));
  return std::optional<Written>(Written{copy.Node.ID, kind.relative(stays), nodefile::ETag(*data), {}});
}

#define NODESTORE_LINKED(T)                                                                    \
  template Result<> dropLinkedCopies(const Kind<T>&, const std::string&, std::string_view);   \
  template Result<std::optional<Written>> HealLinkedCopy(const Kind<T>&, const tree::LinkedCopy&);
// The templates are defined in this file and only declared in the header, so a further record type
// needs its own line here.
NODESTORE_LINKED(issue::Issue)
NODESTORE_LINKED(knowledge::Note)

}  // namespace dornic::nodestore
