#include "nodestore/recover.h"

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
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

// Whether root is, as it stands now, a working tree of gitDir: its .git is
// that directory, or a file whose "gitdir:" line names it.
bool isWorkingTreeOf(const std::string& root, const std::string& gitDir) {
  auto own = platform::RealPath(gitDir);
  if (!own) return false;
  const std::string dotGit = platform::JoinPath({root, ".git"});
  auto st = nodefile::Lstat(dotGit);
  if (!st || !(st->IsDir() || st->IsRegular())) return false;
  auto named = st->IsDir() ? Result<std::string>(dotGit) : store::GitFileTarget(dotGit);
  if (!named || named->empty()) return false;
  auto real = platform::RealPath(*named);
  return real && *real == *own;
}

// Rolls back the journal at the site, under the write lock its caller
// holds: see Recover.
Result<std::vector<std::string>> recoverHeld(const WriteSite& site) {
  const std::string path = tree::JournalPath(site.GitDir);
  if (path.empty()) return std::vector<std::string>{};
  // A process killed while it wrote its journal leaves the journal's
  // temporary file and no change; under the lock no live write owns it.
  if (auto cleared = nodefile::RemoveTempLeftovers(path); !cleared) return Fail(cleared.error());
  if (auto found = nodefile::Lstat(path); !found) {
    if (platform::Is(found.error(), platform::ErrNotExist)) return std::vector<std::string>{};
    return Fail(found.error());
  }
  const std::string journal = relative(site, path);
  const std::string inspect = fmt::format("inspect {}, then remove it", journal);
  auto j = tree::ReadJournal(path);
  if (!j) {
    if (platform::Is(j.error(), platform::ErrNotExist)) return std::vector<std::string>{};
    return Fail(platform::Error::Make<RecoveryError>(
        path, fmt::format("cannot roll back an interrupted change: {}", store::WithoutRoot(site.WorktreeRoot, j.error().Message())),
        j.error(), inspect));
  }
  const std::string change = fmt::format("an interrupted {} of {}", j->Command, j->Subject);
  if (!j->Root.empty() && j->Root != site.WorktreeRoot && isWorkingTreeOf(j->Root, site.GitDir))
    return std::vector<std::string>{fmt::format(
        "{}: {} in the working tree {} is left to that tree; a dornic command run there rolls it back", journal,
        change, j->Root)};
  auto failed = [&](const platform::Error& err, std::string_view hint = RecoveryError::CheckHint) {
    return Fail(platform::Error::Make<RecoveryError>(
        path, fmt::format("cannot roll back {}: {}", change, store::WithoutRoot(site.WorktreeRoot, err.Message())),
        err, std::string(hint)));
  };
  // Paths go by the working tree as it is now: a tree moved or copied since
  // is brought back in place, and never the one it was copied from.
  const tree::Journal here = tree::RebasedJournal(*j, site.WorktreeRoot);
  if (auto confined = tree::CheckConfined(here, site.Roots); !confined)
    return failed(platform::Wrap(confined.error(), "refusing the journal " + journal), inspect);

  platform::SignalHold held;
  // A change whose last step succeeded stands, journal or not; only one
  // marked as failed by its own writer is undone whatever the disk holds.
  if (here.Failed == 0) {
    auto completed = tree::IsCompleted(here);
    if (!completed) return failed(completed.error());
    if (*completed) {
      if (auto removed = tree::RemoveJournal(path); !removed) return failed(removed.error());
      return std::vector<std::string>{fmt::format("{} had completed: nothing rolled back", change)};
    }
  }
  auto done = tree::RollBack(here, site.Roots);
  if (!done) {
    // A path that only a link reaches: the journal is refused as one that
    // names a path outside the roots is.
    if (platform::Is(done.error(), tree::ErrUnconfined))
      return failed(platform::Wrap(done.error(), "refusing the journal " + journal), inspect);
    return failed(done.error());
  }
  if (auto removed = tree::RemoveJournal(path); !removed) return failed(removed.error());
  std::vector<std::string> warnings{
      fmt::format("rolled back {}: {} files restored", change, done->Restored)};
  for (const std::string& left : done->LeftAlone)
    warnings.push_back(
        fmt::format("{}: changed since the interrupted {}; left as it is", relative(site, left), j->Command));
  return warnings;
}

}  // namespace

WriteSite SiteOf(const store::Store& st) {
  if (st.GitDir.empty()) return {};
  return {st.GitDir, st.WorktreeRoot, {st.IssuesDir(), st.IssuesClosedDir(), st.KnowledgeDir()}};
}

Result<std::vector<std::string>> Recover(const store::Store& st) {
  const WriteSite site = SiteOf(st);
  const std::string path = tree::JournalPath(site.GitDir);
  if (path.empty()) return std::vector<std::string>{};
  // Most commands find nothing and take no lock: neither the journal nor a
  // temporary file of one.
  if (auto found = nodefile::Lstat(path); !found) {
    if (!platform::Is(found.error(), platform::ErrNotExist)) return Fail(found.error());
    if (!nodefile::HasTempLeftovers(path)) return std::vector<std::string>{};
  }
  auto lock = tryLockWrites(writeLockPath(site.GitDir));
  if (!lock) return Fail(lock.error());
  if (!*lock) return std::vector<std::string>{};
  return recoverHeld(site);
}

Result<writeLock> LockWrites(const WriteSite& site) {
  auto lock = lockWrites(writeLockPath(site.GitDir));
  if (!lock) return Fail(lock.error());
  auto warnings = recoverHeld(site);
  if (!warnings) return Fail(warnings.error());
  for (std::string& w : *warnings) tree::AddJournalWarning(std::move(w));
  return lock;
}

}  // namespace dornic::nodestore
