// Create: the one way a new node file comes into being. The name is checked
// first (by the claims lookup when it can answer for the whole store, else
// by the tree loaded from disk), the record is built and encoded, and under
// the write lock the parent is found again, the record gated and the file
// created exclusively, so nothing is written unless every check passed and
// a file that appeared meanwhile is never overwritten.

#include <cerrno>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/hooks.h"
#include "nodestore/kind.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/sighold.h"
#include "tree/ids.h"
#include "tree/plan.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

// A create that placed its file and then failed takes the file, what is
// left of its temporary name, and the directories it made for it, away
// again: a failed create leaves no node. Answers whether the file is gone,
// with the failure to report, which then says the file was not created; a
// file that cannot be removed stands.
struct takenBack {
  bool isGone = false;
  platform::Error err;
};

takenBack takeBack(const std::string& path, const std::vector<std::string>& made, const platform::Error& err) {
  if (nodefile::CurrentHooks().unlink(path) != 0 && errno != ENOENT)
    return {false, platform::JoinNonNil(err, {platform::MakePathError("remove", path, platform::Errno(errno))})};
  // The temporary name that could not be removed is one of the create's
  // own, and the write lock is held: it goes now if it can, and with it the
  // last entry of a directory made for the file. One that stays is named in
  // err already.
  (void)nodefile::RemoveTempLeftovers(path);
  platform::Error removed;
  if (auto dirs = tree::removeMadeDirs(made); !dirs) removed = dirs.error();
  return {true, platform::JoinNonNil(nodefile::UndoneAs(path, "created", err), {removed})};
}

}  // namespace

template <class T>
Result<Created> Kind<T>::Create(std::string_view id, std::string_view parent, const BuildFunc& build) const {
  if (platform::Error err = tree::ValidateID(id)) return Fail(err);
  auto file = newNodeFile(id, parent);
  if (!file) return Fail(file.error());
  auto rec = build();
  if (!rec) return Fail(rec.error());
  auto bytes = encode(file->path, *rec);
  if (!bytes) return Fail(bytes.error());
  // Moves and removals take the lock too, so from here until the file is
  // placed no ancestor of the parent can go: the directories made above the
  // new file are the parent's, never a moved ancestor's chain made again.
  auto lock = lockWrites();
  if (!lock) return Fail(lock.error());
  if (auto settled = settleParent(*file, id, parent); !settled) return Fail(settled.error());
  if (auto gated = gateFormat(file->path, *bytes); !gated) return Fail(gated.error());
  auto made = tree::missingDirs(*fsys_, platform::Dir(file->path));
  if (!made) return Fail(made.error());
  auto written = [&]() -> Result<Written> {
    // The signals that end the program wait until the file is placed and
    // its temporary name gone, or until a failed create is taken back.
    platform::SignalHold held;
    auto placed = place(file->path, id, *bytes, createFile);
    if (placed || !isOnDisk() || !nodefile::IsPlacedAnyway(placed.error())) return placed;
    takenBack back = takeBack(file->path, *made, placed.error());
    if (back.isGone) return Fail(back.err);
    // The file stays where it was placed, whole, and names the new node:
    // the create stands, with what failed as its warning.
    return placedAnyway(file->path, id, *bytes, placed.error());
  }();
  *lock = writeLock();
  if (!written) {
    if (platform::Is(written.error(), platform::ErrExist))
      return Fail(existsError(id, tree::Node{std::string(id), file->path, "", {}}));
    return Fail(written.error());
  }
  if (parent.empty()) runSync(written->Effects);
  return Created{std::move(*written), std::move(file->problems)};
}

template <class T>
Result<> Kind<T>::settleParent(newFile& file, std::string_view id, std::string_view parent) const {
  if (file.parentPath.empty()) return {};
  auto st = fsys_->Lstat(file.parentPath);
  if (st) return {};
  if (!platform::IsAbsent(st.error())) return Fail(fileError(file.parentPath, st.error()));
  // The parent was moved or removed since the decision. The index that may
  // have made it can lag behind the disk, so the tree loaded now decides
  // again; a parent it no longer holds fails as its file's absence.
  platform::Error gone = fileError(file.parentPath, st.error());
  auto again = newNodeFileFromTree(id, parent);
  if (!again) return Fail(platform::Is(again.error(), tree::ErrNotFound) ? gone : again.error());
  file = std::move(*again);
  return {};
}

template <class T>
Result<newFile> Kind<T>::newNodeFile(std::string_view id, std::string_view parent) const {
  auto decided = newNodeFileFromClaims(id, parent);
  if (!decided) return Fail(decided.error());
  if (*decided) return std::move(**decided);
  return newNodeFileFromTree(id, parent);
}

template <class T>
Result<std::optional<newFile>> Kind<T>::newNodeFileFromClaims(std::string_view id, std::string_view parent) const {
  if (!claims_ || !resolver_) return std::nullopt;
  auto answer = claims_(std::string(id));
  if (!answer) return Fail(answer.error());
  if (!answer->IsClean) return std::nullopt;
  if (answer->IsFound) {
    tree::Claim claim = answer->Claim;
    claim.Path = platform::JoinPath({worktreeRoot_, claim.Path});
    return Fail(claimRefusal(id, claim));
  }
  std::string parentPath;
  if (!parent.empty()) {
    auto target = resolver_->Resolve(std::string(parent));
    if (!target) return Fail(resolveFailure(target.error()));
    parentPath = platform::JoinPath({worktreeRoot_, platform::FromSlash(target->Path)});
  }
  auto path = tree::NewNodePath(roots_, id, parentPath);
  if (!path) return Fail(resolveFailure(path.error()));
  return newFile{std::move(*path), std::move(parentPath), {}};
}

template <class T>
Result<newFile> Kind<T>::newNodeFileFromTree(std::string_view id, std::string_view parent) const {
  auto loaded = load();
  if (!loaded) return Fail(loaded.error());
  auto claim = loaded->Claimant(std::string(id), "",
                                [kind = *this](const std::string& path) { return kind.RecoverAliases(path); });
  if (!claim) return Fail(claim.error());
  if (*claim) return Fail(claimRefusal(id, **claim));
  auto file = newNodePath(*loaded, id, parent);
  if (!file) return Fail(resolveFailure(file.error()));
  std::string parentRel = file->parentPath.empty() ? "" : relative_(file->parentPath);
  auto passing = triage(loaded->Problems(), {relative_(file->path), parentRel});
  if (!passing) return Fail(passing.error());
  file->problems = std::move(*passing);
  return file;
}

template <class T>
Result<newFile> Kind<T>::newNodePath(const tree::Tree& loaded, std::string_view id, std::string_view parent) const {
  tree::Node parentNode;
  if (!parent.empty()) {
    auto found = loaded.Resolve(parent);
    if (!found) return Fail(found.error());
    parentNode = std::move(*found);
  }
  if (loaded.Roots().empty()) return Fail(platform::New("the tree has no root"));
  auto path = loaded.PathIn(loaded.Roots().front(), id, parentNode.ID);
  if (!path) return Fail(path.error());
  return newFile{std::move(*path), parentNode.Path, {}};
}

template <class T>
platform::Error Kind<T>::claimRefusal(std::string_view id, const tree::Claim& claim) const {
  std::string_view how = claim.IsAlias ? "an alias of" : "taken by";
  std::string message;
  switch (claim.Kind) {
    case tree::OrphanClaim:
      message = fmt::format("id {} is already {} this file, inside the orphan directory {}", platform::Quote(id), how,
                            relative_(claim.Dir));
      break;
    case tree::DuplicateClaim:
      message = fmt::format("id {} is already {} this file, left out for the duplicate id {}", platform::Quote(id),
                            how, platform::Quote(claim.Holder));
      break;
    case tree::UnparsedClaim:
      message = fmt::format("id {} may be an alias of {} {}, whose file does not parse: fix it first",
                            platform::Quote(id), codec_.Noun, claim.Holder);
      break;
    default:
      return existsError(id, tree::Node{claim.Holder, claim.Path, "", {}});
  }
  return platform::Error::Make<ExistsError>(relative_(claim.Path), std::string(id), claim.Holder, std::move(message));
}

#define NODESTORE_CREATE(T)                                                                                      \
  template Result<Created> Kind<T>::Create(std::string_view, std::string_view, const BuildFunc&) const;          \
  template Result<> Kind<T>::settleParent(newFile&, std::string_view, std::string_view) const;                  \
  template Result<newFile> Kind<T>::newNodeFile(std::string_view, std::string_view) const;                      \
  template Result<std::optional<newFile>> Kind<T>::newNodeFileFromClaims(std::string_view, std::string_view) const; \
  template Result<newFile> Kind<T>::newNodeFileFromTree(std::string_view, std::string_view) const;              \
  template Result<newFile> Kind<T>::newNodePath(const tree::Tree&, std::string_view, std::string_view) const;   \
  template platform::Error Kind<T>::claimRefusal(std::string_view, const tree::Claim&) const;
NODESTORE_CREATE(issue::Issue)
NODESTORE_CREATE(knowledge::Note)

}  // namespace dornic::nodestore
