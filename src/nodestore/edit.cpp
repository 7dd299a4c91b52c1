#include "nodestore/edit.h"

#include "frontmatter/decode.h"
#include "nodefile/atomic_write.h"
#include "nodefile/etag.h"
#include "nodestore/linked.h"
#include "platform/path.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

template <class T>
Result<> recheck(const Kind<T>& kind, const std::string& path, std::string_view etag) {
  beforeRecheck(path);
  auto now = kind.fsys().ReadRegularFile(path);
  if (!now) return Fail(kind.fileError(path, now.error()));
  std::string current = nodefile::ETag(*now);
  if (current != etag) return Fail(kind.conflictError(path, etag, current));
  return {};
}

template <class T>
Edited Edit(const Kind<T>& kind, std::string_view ref, std::string_view ifMatch, const ChangeFunc<T>& change) {
  if (!kind.resolver()) return {{}, errNoResolver};
  auto target = kind.resolver()->Resolve(std::string(ref));
  if (!target) return {{}, target.error()};
  Edited out{{target->ID, target->Path, "", {}}, {}};
  auto fail = [&out](platform::Error err) {
    out.Err = std::move(err);
    return out;
  };

  // Held from the first read to the end of the write: writers that name no
  // etag then apply their change to the latest file one after another,
  // instead of failing each other at the re-check.
  auto lock = kind.lockWrites();
  if (!lock) return fail(lock.error());
  std::string path = platform::JoinPath({kind.worktreeRoot(), platform::FromSlash(target->Path)});
  auto data = kind.fsys().ReadRegularFile(path);
  if (!data) return fail(kind.fileError(path, data.error()));
  std::string etag = nodefile::ETag(*data);
  if (!ifMatch.empty() && ifMatch != etag) return fail(kind.conflictError(path, ifMatch, etag));
  auto rec = kind.codec().Parse(target->Path, *data);
  if (!rec) return fail(kind.fileError(path, rec.error()));
  bool hadComments = frontmatter::HasComments(*data);

  auto changed = change(*rec);
  if (!changed) return fail(changed.error());
  auto bytes = kind.encode(path, *changed);
  if (!bytes) return fail(bytes.error());
  // The re-check still catches an edit made outside the program.
  if (auto same = recheck(kind, path, etag); !same) return fail(same.error());
  if (auto gated = kind.gateFormat(path, *bytes); !gated) return fail(gated.error());
  if (auto dropped = dropLinkedCopies(kind, path, target->ID); !dropped) return fail(dropped.error());

  Written written;
  std::vector<std::string> notesCommented;
  if (auto r = relocationOf(kind, path, *changed)) {
    auto done = relocate(kind, *r, target->ID, *data, *bytes, lock->journalPath());
    if (!done) return fail(done.error());
    written = std::move(done->written);
    notesCommented = std::move(done->commented);
  } else {
    auto placed = kind.place(path, target->ID, *bytes, replaceFile);
    if (placed) {
      written = std::move(*placed);
    } else if (platform::Is(placed.error(), nodefile::ErrNotSynced)) {
      // The rename put the new bytes in place and only the directory's sync
      // failed after it: every later read sees them, so the edit stands,
      // with the failure as its warning.
      written = kind.placedAnyway(path, target->ID, *bytes, placed.error());
    } else {
      return fail(placed.error());
    }
  }
  *lock = writeLock();
  if (hadComments) written.Effects.DroppedComments.add(written.Path);
  for (const std::string& note : notesCommented) written.Effects.DroppedComments.add(note);
  kind.runSync(written.Effects);
  return {std::move(written), {}};
}

#define NODESTORE_EDIT(T)                                                                         \
  template Edited Edit(const Kind<T>&, std::string_view, std::string_view, const ChangeFunc<T>&); \
  template Result<> recheck(const Kind<T>&, const std::string&, std::string_view);
NODESTORE_EDIT(issue::Issue)
NODESTORE_EDIT(knowledge::Note)

}  // namespace dornic::nodestore
