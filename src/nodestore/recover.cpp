#include "nodestore/recover.h"

#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "platform/realpath.h"
#include "platform/sighold.h"
#include "tree/journal.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

std::string relative(const WriteSite& site, std::string_view path) {
  return store::RelativePath(site.WorktreeRoot, path).path;
}

// Who rolls back a journal found in the git directory.
enum class owner { here, thatTree };

// The directory at path by device and inode, links followed; nothing where
// nothing is there.
Result<std::optional<tree::DirIdentity>> identityOf(const std::string& path) {
  auto st = nodefile::Stat(path);
  if (!st) {
    if (platform::IsAbsent(st.error())) return std::nullopt;
    return Fail(st.error());
  }
  return tree::DirIdentity{st->dev, st->ino};
}

// Whose the journal j is, for the working tree of site. It is this tree's
// when this tree's root is the directory it records, by whatever path (a
// link left at the old path, a move within one file system), or when its
// root leads where this tree's does. It is left to the tree at its root
// only when that root exists, is another directory than this tree's root
// and the one the journal records, and is a working tree of this git
// directory; and the journal of a tree that had no .git is never rolled
// back by a tree that has one, whose store is another. Any other journal (a
// copied tree's, or one moved to another file system) is this tree's, its
// paths rebased. A journal written before the directory and the .git were
// recorded is judged by its root alone. A status or real path that fails
// for another reason than absence is returned: the journal then stays.
Result<owner> ownerOf(const tree::Journal& j, const WriteSite& site) {
  if (j.Completed || j.Root.empty() || j.Root == site.WorktreeRoot) return owner::here;
  auto here = identityOf(site.WorktreeRoot);
  if (!here) return Fail(here.error());
  if (j.RootDir && *here == j.RootDir) return owner::here;
  auto there = identityOf(j.Root);
  if (!there) return Fail(there.error());
  if (*there) {
    auto realThere = platform::RealPath(j.Root);
    if (!realThere && !platform::IsAbsent(realThere.error())) return Fail(realThere.error());
    auto realHere = platform::RealPath(site.WorktreeRoot);
    if (!realHere) return Fail(realHere.error());
    if (realThere && *realThere == *realHere) return owner::here;
    if (**there != *here && (!j.RootDir || **there == *j.RootDir)) {
      auto isTree = store::IsWorkingTreeOf(j.Root, site.GitDir);
      if (!isTree) return Fail(isTree.error());
      if (*isTree) return owner::thatTree;
    }
  }
  if (j.HadGit == false) {
    auto git = nodefile::Lstat(platform::JoinPath({site.WorktreeRoot, ".git"}));
    if (git) return owner::thatTree;
    if (!platform::IsAbsent(git.error())) return Fail(git.error());
  }
  return owner::here;
}

// Whether a rollback stopped on what the tree holds rather than on the
// disk: a step's file now a link, a directory or too large, a path it may
// not read or pass, or one longer than the system takes.
bool isHeldByTree(const platform::Error& err) {
  if (platform::Is(err, nodefile::ErrNotRegular) || platform::Is(err, nodefile::ErrTooLarge)) return true;
  for (int code : {EACCES, EPERM, ELOOP, EISDIR, ENOTDIR, EXDEV, ENAMETOOLONG})
    if (platform::IsErrno(err, code)) return true;
  return false;
}

// "an interrupted COMMAND of SUBJECT": the change a journal stands for.
std::string changeOf(const tree::Journal& j) { return fmt::format("an interrupted {} of {}", j.Command, j.Subject); }

// The failure of a recovery at the site: "cannot roll back WHAT: CAUSE",
// for the file at path (the journal, or what stands in its way), with the
// hint.
platform::Error recoveryFailure(const WriteSite& site, const std::string& path, std::string_view what,
                                const platform::Error& err, std::string hint) {
  return platform::Error::Make<RecoveryError>(
      path, fmt::format("cannot roll back {}: {}", what, store::WithoutRoot(site.WorktreeRoot, err.Message())), err,
      std::move(hint));
}

std::string inspectHint(const WriteSite& site, std::string_view path) {
  return fmt::format("inspect {}, then remove it", relative(site, path));
}

// The failure of a journal not read to its end, or of a leftover of one
// that could not be removed, at path: what the tree holds there (a
// directory, a journal that does not decode, a file over its bound, one it
// may not read) comes back at every run, so the file is to be inspected and
// removed; a failure of the disk may pass, and a later run reads it.
platform::Error unreadJournal(const WriteSite& site, const std::string& path, const platform::Error& err) {
  const bool isRefused = isHeldByTree(err) || platform::As<platform::ErrnoError>(err) == nullptr;
  return recoveryFailure(site, path, "an interrupted change", err,
                         isRefused ? inspectHint(site, path) : std::string(RecoveryError::CheckHint));
}

// Rolls back the journal at the site, under the write lock its caller
// holds: see Recover.
Result<std::vector<std::string>> recoverHeld(const WriteSite& site) {
  const std::string path = tree::JournalPath(site.GitDir);
  if (path.empty()) return std::vector<std::string>{};
  // A process killed while it wrote its journal leaves the journal's
  // temporary file and no change; under the lock no live write owns it.
  if (auto cleared = nodefile::RemoveTempLeftovers(path); !cleared) {
    const auto* at = platform::As<platform::PathError>(cleared.error());
    return Fail(unreadJournal(site, at ? at->path : path, cleared.error()));
  }
  auto j = tree::ReadJournal(path);
  if (!j) {
    if (platform::Is(j.error(), platform::ErrNotExist)) return std::vector<std::string>{};
    return Fail(unreadJournal(site, path, j.error()));
  }
  const std::string journal = relative(site, path);
  const std::string inspect = inspectHint(site, path);
  const std::string change = changeOf(*j);
  auto failed = [&](const platform::Error& err, std::string_view hint = RecoveryError::CheckHint) {
    return Fail(recoveryFailure(site, path, change, err, std::string(hint)));
  };
  // A journal marked completed is only removed, below, whichever working
  // tree wrote it: nothing it names is touched.
  auto whose = ownerOf(*j, site);
  if (!whose) return failed(platform::Wrap(whose.error(), "find whose journal it is"));
  if (*whose == owner::thatTree)
    return std::vector<std::string>{fmt::format("{}: {} in the working tree {} is left to that tree; {}", journal,
                                                change, j->Root, tree::LeftJournalRemedy(*j, site.GitDir, journal))};
  // A failure on what the tree holds comes back at every run until the file
  // is dealt with, and a path outside the roots, or one that only a link
  // reaches, refuses the journal; an I/O failure may pass, and a later run
  // finishes, while removing the journal would leave the change half done.
  auto stopped = [&](const platform::Error& err) {
    if (platform::Is(err, tree::ErrUnconfined))
      return failed(platform::Wrap(err, "refusing the journal " + journal), inspect);
    // What stands under a temporary name beside a step's file is to be
    // looked at, not the journal.
    if (std::string stray = nodefile::StrayTempPath(err); !stray.empty()) return failed(err, inspectHint(site, stray));
    return failed(err, isHeldByTree(err) ? std::string_view(inspect) : RecoveryError::CheckHint);
  };
  // The journal goes once the change is rolled back or found standing; one
  // gone whose directory could not be synced ended it all the same.
  auto removeJournal = [&](std::vector<std::string> warnings) -> Result<std::vector<std::string>> {
    auto dropped = tree::DropJournal(path);
    if (!dropped) return failed(dropped.error());
    if (!dropped->empty()) warnings.push_back(store::WithoutRoot(site.WorktreeRoot, *dropped));
    return warnings;
  };
  // Paths go by the working tree as it is now: a tree moved or copied since
  // is brought back in place, and never the one it was copied from.
  const tree::Journal here = tree::RebasedJournal(*j, site.WorktreeRoot);
  if (auto confined = tree::CheckConfined(here, site.Roots); !confined) return stopped(confined.error());

  platform::SignalHold held;
  // The marks speak first: a change marked completed by its own writer
  // stands and one marked failed is undone, whatever the disk holds since.
  // An unmarked change whose every step stands stood.
  const std::string standing = fmt::format("{} had completed: nothing rolled back", change);
  if (here.Completed) return removeJournal({standing});
  if (here.Failed == 0) {
    auto completed = tree::IsCompleted(here);
    if (!completed) return stopped(completed.error());
    if (*completed) return removeJournal({standing});
  }
  auto done = tree::RollBack(here, NodeRootsOf(site));
  if (!done) return stopped(done.error());
  std::vector<std::string> warnings{
      fmt::format("rolled back {}: {} {} restored", change, done->Restored, done->Restored == 1 ? "file" : "files")};
  for (const std::string& left : done->LeftAlone)
    warnings.push_back(
        fmt::format("{}: changed since the interrupted {}; left as it is", relative(site, left), j->Command));
  return removeJournal(std::move(warnings));
}

// Removes the journal at the site when it is marked completed, keeping the
// warning of a removal whose directory could not be synced; any other
// journal, or one that does not read, stays for the change that meets it.
Result<> dropCompletedJournal(const WriteSite& site) {
  const std::string path = tree::JournalPath(site.GitDir);
  if (path.empty()) return {};
  auto j = tree::ReadJournal(path);
  if (!j || !j->Completed) return {};
  auto dropped = tree::DropJournal(path);
  if (!dropped)
    return Fail(recoveryFailure(site, path, changeOf(*j), dropped.error(), std::string(RecoveryError::CheckHint)));
  if (!dropped->empty()) tree::AddJournalWarning(store::WithoutRoot(site.WorktreeRoot, *dropped));
  return {};
}

}  // namespace

WriteSite SiteOf(const store::Store& st) {
  if (st.GitDir.empty()) return {};
  return {st.GitDir, st.WorktreeRoot, {st.IssuesDir(), st.IssuesClosedDir(), st.KnowledgeDir()}, st.GitCommonDir};
}

tree::NodeRoots NodeRootsOf(const WriteSite& site) {
  return {site.WorktreeRoot, {site.GitDir, site.GitCommonDir}, site.Roots};
}

Result<bool> HasJournal(const store::Store& st) {
  const WriteSite site = SiteOf(st);
  const std::string path = tree::JournalPath(site.GitDir);
  if (path.empty()) return false;
  if (auto found = nodefile::Lstat(path); !found) {
    if (!platform::Is(found.error(), platform::ErrNotExist)) return Fail(unreadJournal(site, path, found.error()));
    return nodefile::HasTempLeftovers(path);
  }
  return true;
}

Result<std::vector<std::string>> Recover(const store::Store& st) {
  // Most commands find nothing and take no lock: neither the journal nor a
  // temporary file of one.
  auto found = HasJournal(st);
  if (!found) return Fail(found.error());
  if (!*found) return std::vector<std::string>{};
  const WriteSite site = SiteOf(st);
  // Under this thread's own hold (a take that rolled back nothing, as
  // check's) the journal is rolled back all the same: a command starts no
  // change of its own before it recovers, so what stands is a killed one's.
  // A take of its own would answer the lock as busy and skip it.
  const std::string lockPath = writeLockPath(site.GitDir);
  if (isWriteLockHeld(lockPath)) return recoverHeld(site);
  auto lock = tryLockWrites(lockPath);
  if (!lock) return Fail(lock.error());
  if (!*lock) return std::vector<std::string>{};
  return recoverHeld(site);
}

Result<writeLock> LockWrites(const WriteSite& site, std::stop_token abandon) {
  auto lock = lockWrites(writeLockPath(site.GitDir), std::move(abandon));
  if (!lock) return Fail(lock.error());
  // The holder rolled back what it found when it took the lock, and no
  // other writer has run since: a journal there now is one of this
  // thread's own changes, left marked completed where the change stood but
  // its journal could not be removed. It goes before the next change
  // writes its own; any other stops that change as it meets it.
  if (lock->isBorrowed()) {
    if (auto dropped = dropCompletedJournal(site); !dropped) return Fail(dropped.error());
    return lock;
  }
  auto warnings = recoverHeld(site);
  if (!warnings) return Fail(warnings.error());
  for (std::string& w : *warnings) tree::AddJournalWarning(std::move(w));
  return lock;
}

}  // namespace dornic::nodestore
