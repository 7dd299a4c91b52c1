#include "nodestore/relocate.h"

#include <fmt/format.h>

#include <algorithm>

#include "frontmatter/decode.h"
#include "knowledge/refs.h"
#include "nodestore/edit.h"
#include "nodefile/atomic_write.h"
#include "nodefile/etag.h"
#include "nodefile/fileinfo.h"
#include "nodefile/lf_writer.h"
#include "platform/path.h"
#include "platform/sighold.h"
#include "tree/ids.h"
#include "tree/journal.h"
#include "tree/plan.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

bool isNotExist(const platform::Error& err) { return platform::Is(err, platform::ErrNotExist); }

// Removes the directories a move made, innermost first, where they are
// empty again; a directory another writer filled meanwhile stays.
void removeMadeDirs(nodefile::Relocator& relocator, const std::vector<std::string>& made) {
  for (const std::string& dir : made) (void)relocator.RemoveEmptyDir(dir);
}

// Puts back the bytes a file held before this call wrote written to it,
// unless another writer changed it since: that change is not destroyed.
Result<> restoreUnlessChanged(nodefile::FS& fsys, const std::string& path, const std::string& written,
                              std::string_view original) {
  auto now = fsys.ReadRegularFile(path);
  if (!now) return Fail(now.error());
  if (*now != written) return Fail(platform::New(fmt::format("{}: changed since the rewrite; left as it is", path)));
  return fsys.ReplaceFile(path, original);
}

// The journal of a relocation, step for step: the move, the write at the
// new path and each Note's rewrite, with the modes of the files they
// replace.
Result<tree::Journal> journalRelocation(const std::string& journal, const std::string& root, const relocation& r,
                                        std::string_view id, std::string_view oldBytes, std::string_view newBytes,
                                        const std::vector<std::string>& made,
                                        const std::vector<tree::Rewrite>& rewrites) {
  tree::Journal j{tree::JournalCommand(), std::string(id), root, {}};
  if (auto named = tree::NameJournalTree(j); !named) return Fail(named.error());
  auto old = nodefile::Stat(r.oldPath);
  if (!old) return Fail(old.error());
  j.Steps.push_back({.Kind = tree::JournalStepKind::MoveFile, .Path = r.oldPath, .To = r.newPath, .Dirs = made});
  j.Steps.push_back({.Kind = tree::JournalStepKind::Rewrite,
                     .Path = r.newPath,
                     .Before = std::string(oldBytes),
                     .After = nodefile::ConvertedContent(newBytes),
                     .Mode = old->Perm()});
  for (const tree::Rewrite& rw : rewrites) {
    // A Note that is gone fails its rewrite before it writes; one whose
    // status cannot be read stops the change before its first step.
    auto st = nodefile::Stat(rw.Path);
    if (!st && !platform::IsAbsent(st.error())) return Fail(st.error());
    j.Steps.push_back({.Kind = tree::JournalStepKind::Rewrite,
                       .Path = rw.Path,
                       .Before = rw.Original,
                       .After = nodefile::ConvertedContent(rw.Content),
                       .Mode = st ? st->Perm() : 0644});
  }
  if (auto written = tree::WriteJournal(journal, j); !written) return Fail(written.error());
  return j;
}

}  // namespace

std::vector<platform::Error> undoStack::rollBack() const {
  std::vector<platform::Error> failures;
  for (auto it = undos.rbegin(); it != undos.rend(); ++it)
    if (platform::Error err = platform::ErrorOf((*it)())) failures.push_back(platform::Wrap(err, "rolling back"));
  return failures;
}

template <class T>
std::optional<relocation> relocationOf(const Kind<T>& kind, const std::string& path, const T& rec) {
  if (!kind.home()) return std::nullopt;
  std::string home = kind.home()(rec);
  if (home.empty()) return std::nullopt;
  for (const std::string& root : kind.roots()) {
    auto rel = relativeBelow(root, path);
    if (!rel) continue;
    if (platform::Clean(root) == platform::Clean(home)) return std::nullopt;
    return relocation{path, platform::JoinPath({home, *rel}), root, home};
  }
  return std::nullopt;
}

template <class T>
Result<noteBytes> readNote(const Kind<T>& kind, const std::string& path) {
  auto data = kind.fsys().ReadRegularFile(path);
  if (!data) return Fail(data.error());
  return noteBytes{*data, *data};
}

template <class T>
Result<> rewriteNote(const Kind<T>& kind, const tree::Rewrite& rw) {
  auto now = kind.fsys().ReadRegularFile(rw.Path);
  if (!now) return Fail(now.error());
  if (*now != rw.Original) return Fail(platform::Wrap(tree::ErrChanged, rw.Path));
  return kind.fsys().ReplaceFile(rw.Path, rw.Content);
}

template <class T>
platform::Error moveFailure(const Kind<T>& kind, const relocation& r, std::string_view id, const platform::Error& err) {
  if (platform::Is(err, platform::ErrExist))
    return platform::Error::Make<FileError>(
        kind.relative(r.newPath), 0,
        fmt::format("a file is already here, so {} {} cannot move to it", kind.codec().Noun, id), false);
  return kind.fileError(r.oldPath, err);
}

template <class T>
platform::Error relocationError(const Kind<T>& kind, const std::string& path, const platform::Error& cause,
                                const std::vector<platform::Error>& rollbacks) {
  std::string message = cause.Message();
  for (const platform::Error& r : rollbacks) {
    std::string text = r.Message();
    std::replace(text.begin(), text.end(), '\n', ' ');
    message += "; " + text;
  }
  return kind.fileError(path, platform::Wrapped(std::move(message), {cause}));
}

template <class T>
std::optional<LeftDir> removeEmptiedDirs(const Kind<T>& kind, nodefile::Relocator& relocator, const std::string& dir,
                                         const std::string& root) {
  for (std::string at = platform::Clean(dir);; at = platform::Dir(at)) {
    auto rel = relativeBelow(root, at);
    if (!rel || *rel == ".") return std::nullopt;
    auto removed = relocator.RemoveEmptyDir(at);
    if (removed) continue;
    if (platform::Is(removed.error(), nodefile::ErrRemovalDeferred)) return std::nullopt;
    auto entries = kind.fsys().ReadDir(at);
    if (!entries || !entries->empty()) return std::nullopt;
    return LeftDir{kind.relative(at), kind.relativeText(removed.error().Message())};
  }
}

template <class T>
Result<relocateOutcome> relocate(const Kind<T>& kind, const relocation& r, std::string_view id,
                                 std::string_view oldBytes, std::string_view newBytes, const std::string& journal) {
  nodefile::FS& fsys = kind.fsys();
  auto* relocator = dynamic_cast<nodefile::Relocator*>(&fsys);
  if (!relocator)
    return Fail(kind.fileError(r.oldPath, platform::Wrapped(fmt::format("moving it to {}: {}", kind.relative(r.newPath),
                                                                        errNoRelocator.Message()),
                                                            {errNoRelocator})));

  // Every Note is read and planned before any file changes.
  std::string relOld = kind.relative(r.oldPath), relNew = kind.relative(r.newPath);
  rewriteSet set;
  auto planned = planRefRewrites(
      kind, set, {}, [&kind](const std::string& path) { return readNote(kind, path); },
      [&](const std::vector<std::string>& refs) { return knowledge::RewriteRefs(refs, relOld, relNew, "", ""); });
  if (!planned) return Fail(kind.fileError(r.oldPath, planned.error()));
  const refRewrites& notes = *planned;

  // Only the directories this move makes are removed again on a failure.
  auto made = tree::missingDirs(fsys, platform::Dir(r.newPath));
  if (!made) return Fail(kind.fileError(r.oldPath, made.error()));
  std::optional<tree::Journal> j;
  if (!journal.empty()) {
    auto journaled = journalRelocation(journal, kind.worktreeRoot(), r, id, oldBytes, newBytes, *made, set.rewrites);
    if (!journaled) {
      // A journal placed and taken away again: the change never started.
      if (platform::As<nodefile::UndoneError>(journaled.error()))
        return Fail(nodefile::UndoneAs(r.oldPath, "changed", journaled.error()));
      return Fail(kind.fileError(r.oldPath, journaled.error()));
    }
    j = std::move(*journaled);
  }
  // Once journaled, the signals that end the program wait for the change.
  // A journaled step that fails is undone from the journal with every step
  // before it, since it may have written before it failed; without a
  // journal (a batch's staging, a store without a git directory) each step
  // that succeeded pushed its own undo.
  platform::SignalHold held;
  undoStack undo;
  auto undoFrom = [&](std::size_t step) {
    if (j) return tree::UndoFailedChange(journal, *j, step + 1, kind.nodeRoots());
    return undo.rollBack();
  };
  // A journaled step that placed its write and then failed is undone from
  // the journal with the steps before it: where every undo succeeded, the
  // failure says that nothing changed.
  auto failure = [&](const platform::Error& cause, const std::vector<platform::Error>& rollbacks) {
    if (j && rollbacks.empty() && nodefile::IsPlacedAnyway(cause))
      return nodefile::UndoneAs(r.oldPath, "changed", cause);
    return relocationError(kind, r.oldPath, cause, rollbacks);
  };
  if (auto moved = relocator->MoveFile(r.oldPath, r.newPath); !moved) {
    if (j) {
      if (auto rollbacks = undoFrom(0); !rollbacks.empty())
        return Fail(relocationError(kind, r.oldPath, moved.error(), rollbacks));
    } else {
      removeMadeDirs(*relocator, *made);
    }
    return Fail(moveFailure(kind, r, id, moved.error()));
  }
  undo.push([&]() -> Result<> {
    if (auto back = relocator->MoveFile(r.newPath, r.oldPath); !back) return back;
    removeMadeDirs(*relocator, *made);
    return {};
  });

  if (auto written = fsys.ReplaceFile(r.newPath, newBytes); !written)
    return Fail(failure(written.error(), undoFrom(1)));
  std::string written = nodefile::ConvertedContent(newBytes);
  undo.push([&]() { return restoreUnlessChanged(fsys, r.newPath, written, oldBytes); });

  for (std::size_t i = 0; i < set.rewrites.size(); ++i) {
    const tree::Rewrite& rw = set.rewrites[i];
    if (auto done = rewriteNote(kind, rw); !done) {
      std::vector<platform::Error> rollbacks = undoFrom(2 + i);
      if (platform::Is(done.error(), tree::ErrChanged)) return Fail(kind.changedError(rw.Path, rollbacks));
      return Fail(failure(done.error(), rollbacks));
    }
    undo.push([&fsys, &rw, wrote = nodefile::ConvertedContent(rw.Content)]() {
      return restoreUnlessChanged(fsys, rw.Path, wrote, rw.Original);
    });
  }

  // The change stands; the emptied directories go after its journal.
  if (j) tree::EndChange(journal, *j);
  relocateOutcome out{{std::string(id), relNew, nodefile::ETag(written), {}}, {}};
  if (auto left = removeEmptiedDirs(kind, *relocator, platform::Dir(r.oldPath), r.oldRoot))
    out.written.Effects.LeftDirs.add(*left);
  for (const std::string& path : notes.unread) out.written.Effects.UncheckedNotes.add(kind.relative(path));
  for (const tree::Rewrite& rw : set.rewrites)
    if (frontmatter::HasComments(rw.Original)) out.commented.push_back(kind.relative(rw.Path));
  return out;
}

template <class T>
Result<Relocated> Relocate(const Kind<T>& kind, const std::string& path) {
  if (!kind.home()) return Relocated{};
  auto data = kind.fsys().ReadRegularFile(path);
  if (!data) {
    if (isNotExist(data.error())) return Relocated{};
    return Fail(kind.fileError(path, data.error()));
  }
  auto rec = kind.codec().Parse(kind.relative(path), *data);
  if (!rec) return Relocated{};
  auto r = relocationOf(kind, path, *rec);
  if (!r) return Relocated{};
  // The file must still hold what was read when it moves: the move writes
  // those bytes again at the new place.
  auto lock = kind.lockWrites();
  if (!lock) return Fail(lock.error());
  if (auto same = recheck(kind, path, nodefile::ETag(*data)); !same) return Fail(same.error());
  auto done = relocate(kind, *r, tree::IDOf(path), *data, *data, lock->journalPath());
  if (!done) return Fail(done.error());
  *lock = writeLock();
  for (const std::string& note : done->commented) done->written.Effects.DroppedComments.add(note);
  kind.runSync(done->written.Effects);
  return Relocated{std::move(done->written), true};
}

#define NODESTORE_RELOCATE(T)                                                                                        \
  template Result<Relocated> Relocate(const Kind<T>&, const std::string&);                                           \
  template std::optional<relocation> relocationOf(const Kind<T>&, const std::string&, const T&);                     \
  template Result<relocateOutcome> relocate(const Kind<T>&, const relocation&, std::string_view, std::string_view,   \
                                            std::string_view, const std::string&);                                   \
  template Result<noteBytes> readNote(const Kind<T>&, const std::string&);                                           \
  template Result<> rewriteNote(const Kind<T>&, const tree::Rewrite&);                                               \
  template platform::Error moveFailure(const Kind<T>&, const relocation&, std::string_view, const platform::Error&); \
  template platform::Error relocationError(const Kind<T>&, const std::string&, const platform::Error&,               \
                                           const std::vector<platform::Error>&);                                     \
  template std::optional<LeftDir> removeEmptiedDirs(const Kind<T>&, nodefile::Relocator&, const std::string&,        \
                                                    const std::string&);
NODESTORE_RELOCATE(issue::Issue)
NODESTORE_RELOCATE(knowledge::Note)

}  // namespace dornic::nodestore
