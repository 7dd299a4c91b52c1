#include "nodestore/recover.h"

#include <fmt/format.h>

#include "nodestore/writelock.h"
#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "platform/path.h"
#include "platform/sighold.h"
#include "tree/journal.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

// A process killed while it wrote its journal leaves the journal's
// temporary file and no change; it goes under the lock, never while a live
// writer holds it.
Result<> clearJournalTemps(const store::Store& st, const std::string& path) {
  auto entries = nodefile::ReadDir(platform::Dir(path));
  if (!entries) return {};
  const std::string prefix = "." + platform::Base(path) + ".tmp-";
  bool isLeft = false;
  for (const nodefile::DirEntry& e : *entries) isLeft = isLeft || e.name.starts_with(prefix);
  if (!isLeft) return {};
  auto lock = tryLockWrites(writeLockPath(st.GitDir));
  if (!lock) return Fail(lock.error());
  if (!*lock) return {};
  return nodefile::RemoveTempLeftovers(path);
}

}  // namespace

Result<std::vector<std::string>> Recover(const store::Store& st) {
  const std::string path = tree::JournalPath(st.GitDir);
  if (path.empty()) return std::vector<std::string>{};
  if (auto found = nodefile::Lstat(path); !found) {
    if (!platform::Is(found.error(), platform::ErrNotExist)) return Fail(found.error());
    if (auto cleared = clearJournalTemps(st, path); !cleared) return Fail(cleared.error());
    return std::vector<std::string>{};
  }
  auto lock = tryLockWrites(writeLockPath(st.GitDir));
  if (!lock) return Fail(lock.error());
  if (!*lock) return std::vector<std::string>{};

  // Read only now: its writer may have finished between the look and the
  // lock.
  auto j = tree::ReadJournal(path);
  if (!j) {
    if (platform::Is(j.error(), platform::ErrNotExist)) return std::vector<std::string>{};
    return Fail(platform::Error::Make<RecoveryError>(
        path, fmt::format("cannot roll back an interrupted change: {}", j.error().Message()), j.error()));
  }
  auto failed = [&](const platform::Error& err) {
    return Fail(platform::Error::Make<RecoveryError>(
        path, fmt::format("cannot roll back an interrupted {} of {}: {}", j->Command, j->Subject,
                          st.WithoutRoot(err.Message())),
        err));
  };
  platform::SignalHold held;
  // Paths go by the working tree as it is now: a tree moved or copied since
  // is brought back in place, and never the one it was copied from.
  auto done = tree::RollBack(tree::RebasedJournal(*j, st.WorktreeRoot));
  if (!done) return failed(done.error());
  if (auto removed = tree::RemoveJournal(path); !removed) return failed(removed.error());
  std::vector<std::string> warnings{fmt::format("rolled back an interrupted {} of {}: {} files restored", j->Command,
                                                j->Subject, done->Restored)};
  for (const std::string& left : done->LeftAlone)
    warnings.push_back(
        fmt::format("{}: changed since the interrupted {}; left as it is", st.Relative(left), j->Command));
  return warnings;
}

}  // namespace dornic::nodestore
