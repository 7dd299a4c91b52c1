/*
 * Runs a change of several files as one unit that is either carried out or undone. Adders queue
 * steps, each with an apply, an undo and possibly a journal record, whose closures share state
 * through a shared pointer: apply stores what undo needs later. Apply collects the records and
 * writes the journal first, then runs the rewrites, then the other steps in the order they were
 * added. On a failure it undoes from the journal if one was written, else by calling the undos
 * backwards. Clean-ups run after the last step has succeeded, and their failures come back as
 * warnings.
 */
#include "tree/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "nodefile/fs.h"
#include "nodefile/hooks.h"
#include "nodefile/lf_writer.h"
#include "nodefile/move.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "platform/sighold.h"
#include "tree/errors.h"

namespace dornic::tree {

using platform::Errno;
using platform::Fail;
using platform::Is;
using platform::JoinNonNil;
using platform::MakePathError;
using platform::Result;

namespace {

using Primitives = Plan::Primitives;
using SharedPrimitives = std::shared_ptr<const Primitives>;

bool isNotExist(const platform::Error& err) { return Is(err, platform::ErrNotExist); }

// A failed read is an error and not false, so callers can tell an unreadable file from a changed
// one.
Result<bool> holdsContent(const std::string& path, std::string_view expected) {
  auto data = nodefile::ReadRegularFile(path);
  if (!data) return Fail(data.error());
  return *data == expected;
}

// What a journal record makes of its file's failed status or read: a file
// that is not there records nothing, since the step's apply fails on it
// before it changes anything; any other failure says nothing of the file,
// and the change fails before its first step.
Result<> recordedAbsent(const platform::Error& err) {
  if (platform::IsAbsent(err)) return {};
  return Fail(err);
}

Result<> checkUnchanged(const std::string& path, std::string_view expected) {
  auto same = holdsContent(path, expected);
  if (!same) return Fail(same.error());
  if (!*same) return Fail(MakePathError("rewrite", path, ErrChanged));
  return {};
}

// A rename that never replaces its target. Only where the system cannot
// rename without replacing does a status check and a plain rename stand in,
// which leaves a window for a file made in between.
Result<> systemRename(const std::string& oldPath, const std::string& newPath) {
  auto renamed = nodefile::CurrentHooks().renameNoReplace(oldPath, newPath);
  if (renamed || !nodefile::IsNoReplaceUnsupported(renamed.error())) return renamed;
  auto target = nodefile::Lstat(newPath);
  if (target) return Fail(platform::MakeLinkError("rename", oldPath, newPath, platform::ErrExist));
  if (!isNotExist(target.error())) return Fail(target.error());
  if (nodefile::CurrentHooks().rename(oldPath, newPath) != 0)
    return Fail(platform::MakeLinkError("rename", oldPath, newPath, Errno(errno)));
  return {};
}

Result<> systemUnlink(const std::string& path) {
  if (nodefile::CurrentHooks().unlink(path) != 0) return Fail(MakePathError("remove", path, Errno(errno)));
  return {};
}

// rmdir(2) removes only an empty directory: a file that took a directory's
// place in the meantime is never removed in its stead.
Result<> systemRmdir(const std::string& dir) {
  if (nodefile::CurrentHooks().rmdir(dir) != 0) return Fail(MakePathError("remove", dir, Errno(errno)));
  return {};
}

// A function set in the primitives takes the place of the system call. The remove function stands
// in for both unlink and rmdir, so it must cope with files and directories.
Result<> doRename(const Primitives& p, const std::string& oldPath, const std::string& newPath) {
  return p.rename ? p.rename(oldPath, newPath) : systemRename(oldPath, newPath);
}
Result<> doRemoveFile(const Primitives& p, const std::string& path) {
  return p.remove ? p.remove(path) : systemUnlink(path);
}
Result<> doRemoveDir(const Primitives& p, const std::string& dir) {
  return p.remove ? p.remove(dir) : systemRmdir(dir);
}
Result<> doCreate(const Primitives& p, const std::string& path, std::string_view content) {
  return p.create ? p.create(path, content) : nodefile::WriteFileExclusive(path, content);
}

platform::Error moveTargetError(const std::string& newPath) { return platform::Wrap(ErrMoveTarget, newPath); }

// Refuses an existing target of whatever kind with the move-target error. The early status check
// matters most when p.rename is set, since that function need not refuse to replace.
Result<> checkedRename(const Primitives& p, const std::string& oldPath, const std::string& newPath) {
  auto target = nodefile::Lstat(newPath);
  if (target) return Fail(moveTargetError(newPath));
  // A status that cannot be read says nothing of the target.
  if (!isNotExist(target.error())) return Fail(target.error());
  auto renamed = doRename(p, oldPath, newPath);
  // The check above leaves a window; the no-replace rename closes it, and
  // an existing target found there is the same refusal.
  if (!renamed && (Is(renamed.error(), platform::ErrExist) || platform::IsErrno(renamed.error(), ENOTEMPTY)))
    return Fail(moveTargetError(newPath));
  return renamed;
}

// Moves by linking the new name and then unlinking the old one, because a link does not replace an
// existing target. The file has both names for a moment but is never without one. A link that
// fails for another reason than an existing target, or a set rename function, leads to
// checkedRename instead.
Result<> moveFile(const Primitives& p, const std::string& oldPath, const std::string& newPath) {
  if (p.rename) return checkedRename(p, oldPath, newPath);
  auto linked = nodefile::Link(oldPath, newPath);
  if (!linked) {
    if (Is(linked.error(), platform::ErrExist)) return Fail(moveTargetError(newPath));
    return checkedRename(p, oldPath, newPath);
  }
  auto removed = systemUnlink(oldPath);
  if (removed) return {};
  // The old name could not be removed, so the new link is taken away again and the file keeps its
  // former name. A failure of that second removal is joined to the first.
  return Fail(platform::Wrap(JoinNonNil(removed.error(), {platform::ErrorOf(systemUnlink(newPath))}), oldPath));
}

// Expects the deepest directory first, as missingDirs returns them, since a parent can be removed
// only once its child is gone. A directory that is already missing counts as done, and a failure
// does not stop the rest.
Result<> removeMadeDirs(const Primitives& p, const std::vector<std::string>& dirs) {
  std::vector<platform::Error> failures;
  for (const std::string& dir : dirs) {
    if (auto st = nodefile::Lstat(dir); !st && isNotExist(st.error())) continue;
    if (auto removed = doRemoveDir(p, dir); !removed) failures.push_back(removed.error());
  }
  if (failures.empty()) return {};
  return Fail(platform::Join(failures));
}

Result<> makeDir(const std::string& dir, std::uint32_t perm) {
  if (nodefile::CurrentHooks().mkdir(dir, perm) != 0) return Fail(MakePathError("mkdir", dir, Errno(errno)));
  return {};
}

// Undoes the latest step first, because a later step may rest on an earlier one, such as a file in
// a directory made before it. The cause stays first in the joined error, and an undo that fails
// does not keep the remaining ones from running.
platform::Error rollBack(const std::vector<const Plan::Op*>& undos, const platform::Error& cause) {
  std::vector<platform::Error> failures{cause};
  for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
    if (!**it) continue;
    if (auto undone = (**it)(); !undone) failures.push_back(platform::Wrap(undone.error(), "rolling back"));
  }
  return platform::Join(failures);
}

}  // namespace

// Steps capture this shared pointer and not the plan, so their closures do not depend on the
// plan's address.
Plan::Plan() : prims_(std::make_shared<Primitives>()) {}

// Such a step has no record function and so adds nothing to the journal's steps.
void Plan::AddStep(Op apply, Op undo) { steps_.push_back({std::move(apply), std::move(undo), {}}); }

void Plan::AddCleanup(Op cleanup) { cleanups_.push_back(std::move(cleanup)); }

void Plan::AddRewrite(Rewrite rewrite) {
  struct state {
    Rewrite rw;
    std::string written;
    std::uint32_t perm = 0;
  };
  auto s = std::make_shared<state>();
  // The converted form is what undo and the journal compare with the file. It must be computed
  // before the next line moves the rewrite away.
  s->written = nodefile::ConvertedContent(rewrite.Content);
  s->rw = std::move(rewrite);
  // Reads s->perm when it is called, so apply must have stored the mode before the first use.
  auto restore = [s]() { return nodefile::WriteFileAtomicVerbatim(s->rw.Path, s->rw.Original, s->perm); };
  auto apply = [s, restore]() -> Result<> {
    auto st = nodefile::Stat(s->rw.Path);
    if (!st) return Fail(st.error());
    // The file must still hold the bytes the rewrite was computed from; otherwise an edit made
    // since then would be overwritten.
    if (auto ok = checkUnchanged(s->rw.Path, s->rw.Original); !ok) return ok;
    s->perm = st->Perm();
    auto replaced = nodefile::ReplaceFileAtomic(s->rw.Path, s->rw.Content);
    // A replacement whose directory could not be synced still placed the new
    // bytes; a failing step must leave its file as it was, and then says
    // that it changed nothing.
    if (!replaced && Is(replaced.error(), nodefile::ErrNotSynced)) {
      platform::Error restored = platform::ErrorOf(restore());
      // A restore that merely failed to sync has put the original bytes back too, so it also
      // counts as undone.
      if (!restored || Is(restored, nodefile::ErrNotSynced))
        return Fail(nodefile::UndoneAs(s->rw.Path, "changed", replaced.error()));
      return Fail(JoinNonNil(replaced.error(), {restored}));
    }
    return replaced;
  };
  auto undo = [s, restore]() -> Result<> {
    // Compares with the converted bytes, not with rw.Content, which may differ from what was
    // written. An edit made after the rewrite is kept and reported.
    auto same = holdsContent(s->rw.Path, s->written);
    if (!same) return Fail(same.error());
    if (!*same) return Fail(platform::New(fmt::format("{}: changed since the rewrite; left as it is", s->rw.Path)));
    return restore();
  };
  auto record = [s](std::vector<JournalStep>& steps) -> Result<> {
    // Runs before the first step, so the mode is the one from before the change. Before comes from
    // the rewrite and not from the disk; apply checks later that the two agree.
    auto st = nodefile::Stat(s->rw.Path);
    if (!st) return recordedAbsent(st.error());
    steps.push_back({.Kind = JournalStepKind::Rewrite,
                     .Path = s->rw.Path,
                     .Before = s->rw.Original,
                     .After = s->written,
                     .Mode = st->Perm()});
    return {};
  };
  // Rewrites have a list of their own and run ahead of the other steps, whatever the order of the
  // Add calls.
  rewrites_.push_back({std::move(apply), std::move(undo), std::move(record)});
}

void Plan::AddCreate(std::string path, std::string content) {
  struct state {
    std::string path, content, written;
    std::vector<std::string> made;
  };
  auto s = std::make_shared<state>();
  // Taken while content is still whole; two lines on it is moved into the state.
  s->written = nodefile::ConvertedContent(content);
  s->path = std::move(path);
  s->content = std::move(content);
  SharedPrimitives p = prims_;
  auto apply = [s, p]() -> Result<> {
    // The missing directories must be listed before the create, for afterwards nothing tells the
    // new ones from those that were there.
    auto missing = missingDirs(platform::Dir(s->path));
    if (!missing) return Fail(missing.error());
    auto created = doCreate(*p, s->path, s->content);
    if (!created) {
      // A create whose directory could not be synced, or whose temporary
      // name could not be removed, placed the file all the same; a failing
      // step takes it away again, and then says that it created nothing.
      platform::Error failed = created.error(), removed;
      if (nodefile::IsPlacedAnyway(failed)) {
        removed = platform::ErrorOf(doRemoveFile(*p, s->path));
        if (!removed) failed = nodefile::UndoneAs(s->path, "created", failed);
      }
      // The directories go after the file, since they must be empty to be removed. Nil errors drop
      // out of the join.
      return Fail(JoinNonNil(failed, {removed, platform::ErrorOf(removeMadeDirs(*p, *missing))}));
    }
    // Set on success alone, so undo removes just the directories that this step found missing.
    s->made = std::move(*missing);
    return {};
  };
  auto undo = [s, p]() -> Result<> {
    auto same = holdsContent(s->path, s->written);
    if (!same) return Fail(same.error());
    if (!*same) return Fail(platform::New(fmt::format("{}: changed since it was created; left as it is", s->path)));
    if (auto removed = doRemoveFile(*p, s->path); !removed) return removed;
    return removeMadeDirs(*p, s->made);
  };
  auto record = [s](std::vector<JournalStep>& steps) -> Result<> {
    // Seen from before the first step: two creates below the same missing directory both record
    // it, while in apply the second one finds it made.
    auto missing = missingDirs(platform::Dir(s->path));
    if (!missing) return Fail(missing.error());
    steps.push_back(
        {.Kind = JournalStepKind::Create, .Path = s->path, .After = s->written, .Dirs = std::move(*missing)});
    return {};
  };
  steps_.push_back({std::move(apply), std::move(undo), std::move(record)});
}

// An empty path turns the journal off, and failures are then undone through the steps' own undos.
void Plan::Journaled(std::string path, std::string subject, NodeRoots roots) {
  journal_ = std::move(path);
  subject_ = std::move(subject);
  roots_ = std::move(roots);
}

// Collects the records in the order in which Apply runs the steps. Returns nullopt when no journal
// is set or the change is too small to need one. Any failure here ends the change before a file is
// touched.
Result<std::optional<Plan::written>> Plan::writeJournal() const {
  if (journal_.empty()) return std::nullopt;
  written w{{JournalCommand(), subject_, roots_.WorktreeRoot, {}}, {}};
  for (auto* list : {&rewrites_, &steps_})
    for (const step& st : *list) {
      if (st.record) {
        if (auto recorded = st.record(w.journal.Steps); !recorded) return Fail(recorded.error());
      }
      // ends[i] is the number of records up to and including step i. For a rewrite, a step without
      // a record and a create it holds 1, 1, 2, so a step without a record still takes a place.
      w.ends.push_back(w.journal.Steps.size());
    }
  // A move or rename counts as two changes and other records as one. A lone create gives 1 and
  // gets no journal; a lone move gives 2 and gets one, as do two creates.
  int changes = 0;
  for (const JournalStep& s : w.journal.Steps)
    changes += s.Kind == JournalStepKind::MoveFile || s.Kind == JournalStepKind::RenameDir ? 2 : 1;
  // One file change is one atomic write or removal: nothing to bring back.
  if (changes < 2) return std::nullopt;
  if (auto named = NameJournalTree(w.journal); !named) return Fail(named.error());
  if (auto done = WriteJournal(journal_, w.journal); !done) return Fail(done.error());
  return w;
}

// ends[failed] takes in the failing step's own records, as that step may have been carried out in
// part. With ends 1, 1, 2 a failure at index 2 hands over 2, and one at index 1 hands over 1.
platform::Error Plan::undoJournaled(written& w, std::size_t failed, const platform::Error& cause) const {
  std::vector<platform::Error> failures{cause};
  for (platform::Error& err : UndoFailedChange(journal_, w.journal, w.ends[failed], roots_)) failures.push_back(std::move(err));
  return platform::Join(failures);
}

Result<std::vector<platform::Error>> Plan::Apply() {
  // The signals that end the program wait for the change and its clean-ups:
  // a lone create ends with its temporary file gone, a change of several
  // files with its journal gone and its emptied directories removed.
  platform::SignalHold held;
  // The journal must be on disk before the first step, or an interrupted change could not be
  // undone from it.
  auto journaled = writeJournal();
  if (!journaled) return Fail(journaled.error());
  std::vector<const Op*> undos;
  // Counts through both lists without a restart, to match the index into ends.
  std::size_t at = 0;
  for (auto* list : {&rewrites_, &steps_}) {
    for (const step& st : *list) {
      if (st.apply) {
        if (auto applied = st.apply(); !applied) {
          // A journaled change is undone from its records, and the undo closures are not called.
          if (*journaled) return Fail(undoJournaled(**journaled, at, applied.error()));
          return Fail(rollBack(undos, applied.error()));
        }
      }
      // Added only after success, so rollBack never undoes the failing step: an apply that fails
      // must clean up after itself. The pointer stays valid because the lists do not change during
      // the loop.
      undos.push_back(&st.undo);
      ++at;
    }
  }
  // Past this point the change stands: the clean-ups only remove emptied
  // directories, and a journal that cannot be removed is marked completed,
  // so that the next command removes it and undoes nothing.
  if (*journaled) EndChange(journal_, (*journaled)->journal);
  std::vector<platform::Error> warnings;
  for (const Op& cleanup : cleanups_) {
    if (!cleanup) continue;
    if (auto done = cleanup(); !done) warnings.push_back(done.error());
  }
  return warnings;
}

// Moves a file to a place whose parent directories may not exist yet, and takes those directories
// away again when the move fails or is undone.
void Plan::AddMove(std::string oldPath, std::string newPath) {
  auto made = std::make_shared<std::vector<std::string>>();
  SharedPrimitives p = prims_;
  auto apply = [=]() -> Result<> {
    auto missing = missingDirs(platform::Dir(newPath));
    if (!missing) return Fail(missing.error());
    if (auto moved = nodefile::MoveFileExclusive(oldPath, newPath); !moved)
      return Fail(platform::Join({moved.error(), platform::ErrorOf(removeMadeDirs(*p, *missing))}));
    *made = std::move(*missing);
    return {};
  };
  auto undo = [=]() -> Result<> {
    // The file must leave first, since its new directories can be removed only when empty. If it
    // cannot go back, they stay.
    if (auto back = nodefile::MoveFileExclusive(newPath, oldPath); !back) return back;
    return removeMadeDirs(*p, *made);
  };
  auto record = [=](std::vector<JournalStep>& steps) -> Result<> {
    auto missing = missingDirs(platform::Dir(newPath));
    if (!missing) return Fail(missing.error());
    steps.push_back({.Kind = JournalStepKind::MoveFile, .Path = oldPath, .To = newPath, .Dirs = std::move(*missing)});
    return {};
  };
  steps_.push_back({std::move(apply), std::move(undo), std::move(record)});
}

// Makes dir together with its missing ancestors. A parentFile that is not empty names a file that
// must still exist when directories have to be made; if dir is already there, it is not looked at.
void Plan::makeDirsStep(const std::string& dir, const std::string& parentFile) {
  auto made = std::make_shared<std::vector<std::string>>();
  SharedPrimitives p = prims_;
  auto apply = [dir, parentFile, made, p]() -> Result<> {
    auto missing = missingDirs(dir);
    if (!missing) return Fail(missing.error());
    if (missing->empty()) return {};
    if (!parentFile.empty()) {
      if (auto st = nodefile::Lstat(parentFile); !st) return Fail(st.error());
    }
    // missingDirs lists the deepest first, so the walk runs backwards to make a parent before its
    // child.
    for (auto it = missing->rbegin(); it != missing->rend(); ++it) {
      if (auto ok = makeDir(*it, 0755); !ok) {
        // Holds the directories made before the failing one, turned round for removeMadeDirs. If
        // missing is a/b/c, a/b, a and a/b/c fails, done is a, a/b and becomes a/b, a.
        std::vector<std::string> done(missing->rbegin(), it);
        std::reverse(done.begin(), done.end());
        return Fail(JoinNonNil(ok.error(), {platform::ErrorOf(removeMadeDirs(*p, done))}));
      }
    }
    *made = std::move(*missing);
    return {};
  };
  auto undo = [made, p]() { return removeMadeDirs(*p, *made); };
  auto record = [dir](std::vector<JournalStep>& steps) -> Result<> {
    auto missing = missingDirs(dir);
    if (!missing) return Fail(missing.error());
    // An existing directory leaves no record, so undoing from the journal has nothing to remove
    // for it.
    if (!missing->empty())
      steps.push_back({.Kind = JournalStepKind::MakeDirs, .Path = dir, .Dirs = std::move(*missing)});
    return {};
  };
  steps_.push_back({std::move(apply), std::move(undo), std::move(record)});
}

// Unlike AddMove this makes no directories, so the target's parent must exist when the step runs.
// The undo is the same move the other way round and also refuses a name that has been taken since.
void Plan::fileRenameStep(const std::string& oldPath, const std::string& newPath) {
  SharedPrimitives p = prims_;
  steps_.push_back({[=]() { return moveFile(*p, oldPath, newPath); }, [=]() { return moveFile(*p, newPath, oldPath); },
                    [=](std::vector<JournalStep>& steps) -> Result<> {
                      steps.push_back({.Kind = JournalStepKind::MoveFile, .Path = oldPath, .To = newPath});
                      return {};
                    }});
}

void Plan::renameStep(const std::string& oldPath, const std::string& newPath) {
  SharedPrimitives p = prims_;
  steps_.push_back({[=]() { return checkedRename(*p, oldPath, newPath); },
                    [=]() { return doRename(*p, newPath, oldPath); },
                    [=](std::vector<JournalStep>& steps) -> Result<> {
                      steps.push_back({.Kind = JournalStepKind::RenameDir, .Path = oldPath, .To = newPath});
                      return {};
                    }});
}

void Plan::removeDirStep(const std::string& dir) {
  auto perm = std::make_shared<std::uint32_t>(0);
  SharedPrimitives p = prims_;
  auto apply = [dir, perm, p]() -> Result<> {
    // The mode has to be read while the directory exists, as undo makes it anew with these bits.
    auto st = nodefile::Stat(dir);
    if (!st) return Fail(st.error());
    *perm = st->Perm();
    return doRemoveDir(*p, dir);
  };
  auto undo = [dir, perm]() -> Result<> {
    if (auto made = makeDir(dir, *perm); !made) return made;
    // mkdir is subject to the process's umask; the former bits are set as
    // they were.
    if (::chmod(dir.c_str(), *perm) != 0) return Fail(MakePathError("chmod", dir, Errno(errno)));
    return {};
  };
  auto record = [dir](std::vector<JournalStep>& steps) -> Result<> {
    auto st = nodefile::Stat(dir);
    if (!st) return recordedAbsent(st.error());
    steps.push_back({.Kind = JournalStepKind::RemoveDir, .Path = dir, .Mode = st->Perm()});
    return {};
  };
  steps_.push_back({std::move(apply), std::move(undo), std::move(record)});
}

// Removes one name of a file; names lists the names it may be linked back from. With isCopy set, a
// name that is already gone counts as success. expected is looked at when the step runs, so its
// value may be filled in after the step is queued; a null pointer or an empty optional skips the
// comparison.
void Plan::removeFileStep(const std::string& path, const std::vector<std::string>& names, bool isCopy,
                          std::shared_ptr<const std::optional<std::string>> expected) {
  struct state {
    bool isGone = false;
    std::string bytes;
    std::uint32_t perm = 0;
  };
  auto s = std::make_shared<state>();
  SharedPrimitives p = prims_;
  auto apply = [=]() -> Result<> {
    auto st = nodefile::Stat(path);
    if (!st) {
      if (isCopy && isNotExist(st.error())) {
        // Remembered so that undo does not bring back a name this step never removed.
        s->isGone = true;
        return {};
      }
      return Fail(st.error());
    }
    auto data = nodefile::ReadRegularFile(path);
    if (!data) return Fail(data.error());
    // An edit made after the caller read the node would be lost with the
    // file; linked copies are the same file and hold the same bytes.
    if (expected && expected->has_value() && **expected != *data)
      return Fail(MakePathError("remove", path, ErrChanged));
    // Kept in memory for the case that no other name is left to link from.
    s->bytes = std::move(*data);
    s->perm = st->Perm();
    return doRemoveFile(*p, path);
  };
  auto undo = [=]() -> Result<> {
    if (s->isGone) return {};
    // Linking from a surviving name makes path the same file again, where writing the bytes would
    // make a separate one. With path a and names a, b, a is linked from b if b exists; if b is
    // gone too, the kept bytes and mode are written.
    for (const std::string& name : names) {
      if (name == path) continue;
      auto st = nodefile::Lstat(name);
      if (st) return nodefile::Link(name, path);
      if (!platform::IsAbsent(st.error())) return Fail(st.error());
    }
    return nodefile::WriteFileAtomicVerbatim(path, s->bytes, s->perm);
  };
  auto record = [=](std::vector<JournalStep>& steps) -> Result<> {
    auto st = nodefile::Stat(path);
    if (!st) return recordedAbsent(st.error());
    auto data = nodefile::ReadRegularFile(path);
    if (!data) return recordedAbsent(data.error());
    steps.push_back({.Kind = JournalStepKind::RemoveFile,
                     .Path = path,
                     .Before = std::move(*data),
                     .Mode = st->Perm(),
                     .Names = names});
    return {};
  };
  steps_.push_back({std::move(apply), std::move(undo), std::move(record)});
}

// Queued as a clean-up and not as a step, so it runs once the change stands and its failure undoes
// nothing.
void Plan::emptiedDirsCleanup(const std::string& dir, const std::string& root) {
  SharedPrimitives p = prims_;
  cleanups_.push_back(
      [=]() { return removeEmptiedDirs(dir, root, [p](const std::string& d) { return doRemoveDir(*p, d); }); });
}

Result<std::vector<std::string>> missingDirs(const std::string& dir) {
  nodefile::Disk disk;
  return missingDirs(disk, dir);
}

// Climbs from dir to the first entry that exists and returns the missing ones, deepest first. If
// only r exists, "r/a/b" gives r/a/b, r/a. An entry of whatever kind ends the climb, a file or a
// dangling link too, since Lstat does not follow links.
Result<std::vector<std::string>> missingDirs(nodefile::FS& fsys, const std::string& dir) {
  std::vector<std::string> missing;
  for (std::string at = platform::Clean(dir);;) {
    auto st = fsys.Lstat(at);
    if (st) break;
    if (!isNotExist(st.error())) return Fail(st.error());
    missing.push_back(at);
    std::string parent = platform::Dir(at);
    // Dir returns its own argument at the top of a path, so without this test the loop would not
    // end.
    if (parent == at) break;
    at = std::move(parent);
  }
  return missing;
}

Result<> removeMadeDirs(const std::vector<std::string>& dirs) { return removeMadeDirs(Primitives{}, dirs); }

// True only strictly below root: for root "r", "r/a" passes while "r" and "s/a" do not. The slash
// in the prefix test lets a name such as "..a" through.
bool isBelowRoot(std::string_view path, std::string_view root) {
  auto rel = platform::Rel(platform::Clean(root), path);
  if (!rel) return false;
  return *rel != "." && *rel != ".." && !rel->starts_with("../");
}

// Climbs from dir towards root, removing directories while they are empty, and never removes root
// itself. With root r, an empty r/a/b and another file in r/a, just r/a/b goes. A dir outside root
// is left alone without an error.
Result<> removeEmptiedDirs(const std::string& dir, const std::string& root, const Plan::RemoveFunc& remove) {
  for (std::string at = platform::Clean(dir); isBelowRoot(at, root); at = platform::Dir(at)) {
    auto entries = nodefile::ReadDir(at);
    if (!entries) return Fail(platform::Error::Make<CleanupError>(at, entries.error()));
    if (!entries->empty()) return {};
    if (auto removed = remove(at); !removed) {
      // A file system that defers the removal (the staging overlay) keeps
      // the directory for now; the parents are not empty then either.
      if (Is(removed.error(), nodefile::ErrRemovalDeferred)) return {};
      return Fail(platform::Error::Make<CleanupError>(at, removed.error()));
    }
  }
  return {};
}

}  // namespace dornic::tree
