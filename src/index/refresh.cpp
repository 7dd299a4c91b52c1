// The two passes of a refresh. The read-only pass decides whether anything
// differs without taking the write lock; only then does the write pass run,
// in one write transaction that changes the index completely or not at all.
// An unchanged store that holds many racy files old enough to settle gets
// the write pass too, once, when the lock is free at once, so that later
// read passes need not read those files again.
#include <atomic>
#include <memory>

#include "index/change.h"
#include "index/index.h"
#include "index/indexfile.h"
#include "index/nodes.h"
#include "index/verdicts.h"
#include "index/walk.h"
#include "platform/parallel.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

Result<bool> Index::Refresh() {
  auto rep = refreshPasses(false, true);
  if (!rep) return Fail(rep.error());
  return rep->isChanged();
}

Result<bool> Index::RefreshAfterWrite() {
  auto rep = refreshPasses(false, false);
  if (!rep) return Fail(rep.error());
  return rep->isChanged();
}

Result<index::Report> Index::refreshPasses(bool isForced, bool isReadFirst) {
  auto sinceEpoch = std::chrono::floor<std::chrono::seconds>(now()).time_since_epoch();
  std::int64_t start = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
  auto passes = [&]() -> Result<index::Report> {
    if (isReadFirst) {
      std::size_t settleable = 0;
      auto read = readRefresh(start, settleable);
      if (!read) return Fail(read.error());
      if (read->second) {
        if (settleable < settleAt) return std::move(read->first);
        if (auto settled = settleRefresh(start)) return std::move(*settled);
        return std::move(read->first);
      }
    }
    // The read pass's report is dropped: the write pass gathers everything
    // again in its own transaction.
    return writeRefresh(start, isForced);
  };
  auto rep = passes();
  if (!rep) return Fail(asBusyError(Path(store), rep.error()));
  return rep;
}

std::optional<index::Report> Index::settleRefresh(std::int64_t start) {
  // Nothing waits for the lock: the read pass's answer is already right, and
  // a later refresh settles the files once the lock is free.
  sqlite3_busy_timeout(db.Handle(), 0);
  auto rep = writeRefresh(start, false);
  sqlite3_busy_timeout(db.Handle(), static_cast<int>(defaultBusyTimeout.count()));
  if (!rep) return std::nullopt;
  return std::move(*rep);
}

Result<std::pair<index::Report, bool>> Index::readRefresh(std::int64_t start, std::size_t& settleable) {
  auto tx = sqlite::Tx::Begin(db, "BEGIN DEFERRED");
  if (!tx) return Fail(Wrap(tx.error(), Path(store) + ": begin read refresh"));
  auto pass = [&]() -> Result<std::pair<index::Report, bool>> {
    refresher r = newRefresher(db, start);
    // The walk starts at once. On a pool thread meanwhile, as the
    // connection is idle until the walk ends: the schema check and the
    // generation (unless rows are kept), the files rows (unless kept), the
    // refusal probe and, unless kept, the count of usable Issues. The walk's
    // early stop uses the rows from the moment they arrive.
    Result<bool> current = false;
    Result<std::string> gen = std::string();
    bool isCountKept = false;
    std::atomic<const fileMap*> arrived = nullptr;
    Result<std::shared_ptr<const fileMap>> recorded = Fail(Error());
    Result<bool> refusing = false;
    Result<int> indexed = 0;
    // Set when the schema is not current: the write pass follows, so the
    // walk stops.
    std::atomic<bool> isWalkMoot = false;
    auto readSchema = [&] {
      current = isSchemaCurrent(db, storeHash());
      if (!current || !*current) {
        isWalkMoot.store(true, std::memory_order_relaxed);
        return false;
      }
      gen = readGeneration(db);
      if (!gen) return false;
      isCountKept = !gen->empty() && keptIndexed.first == *gen;
      if (!gen->empty() && *gen == kept.generation && kept.files) {
        recorded = kept.files;
        arrived.store(recorded->get(), std::memory_order_release);
      }
      return true;
    };
    // What a schema check that did not pass answers: its error, or that
    // the write pass must run.
    auto schemaOutcome = [&]() -> Result<std::pair<index::Report, bool>> {
      if (!current) return Fail(databaseError(current.error()));
      if (!*current) return std::pair{index::Report{}, false};
      return Fail(databaseError(gen.error()));
    };
    // A handle with kept rows learns first whether they still hold, so its
    // walk can stop from the first file.
    const bool isSchemaReadFirst = kept.files != nullptr;
    if (isSchemaReadFirst && !readSchema()) return schemaOutcome();
    auto readStored = [&] {
      if (!isSchemaReadFirst && !readSchema()) return;
      if (!recorded) {
        recorded = recordedAt(*this, r, *gen);
        if (!recorded) return;
        arrived.store(recorded->get(), std::memory_order_release);
      }
      refusing = hasRefusingVerdicts(r);
      // Nothing refused means nothing left out, and then every row counts.
      if (refusing && !isCountKept) indexed = countIndexed(r, *refusing);
    };
    Result<std::vector<foundFile>> found = Fail(Error());
    {
      platform::Beside reader(readStored);
      // The walk stops at the first file whose status differs from its
      // row: the comparison would find the same, and the write pass walks
      // again.
      tree::StopFunc atChange = stopAtChange(r.worktreeRoot, arrived);
      found = walkStore(store, r, [&](const std::string& path, const nodefile::FileInfo& info) {
        return isWalkMoot.load(std::memory_order_relaxed) || atChange(path, info);
      });
    }
    if (!current || !*current || !gen) return schemaOutcome();
    if (!recorded) return Fail(databaseError(recorded.error()));
    if (!found && platform::Is(found.error(), tree::ErrWalkStopped)) return std::pair{index::Report{}, false};
    if (!found) return Fail(found.error());
    auto same = isUnchanged(r, *found, **recorded, refusing, settleable);
    if (!same) return Fail(databaseError(same.error()));
    if (!*same) return std::pair{index::Report{}, false};
    // Every write pass renews the generation, so a count taken under this
    // one still holds.
    if (!isCountKept) {
      if (!indexed) return Fail(databaseError(indexed.error()));
      keptIndexed = {*gen, *indexed};
    }
    index::Report rep;
    rep.foundGeneration = *gen;
    rep.generation = *gen;
    rep.Indexed = keptIndexed.second;
    return std::pair{recordReport(std::move(rep), r), true};
  };
  auto out = pass();
  // A read pass never commits.
  if (auto rolled = tx->Rollback(); !rolled) {
    Error err = databaseError(Wrap(rolled.error(), "end read refresh"));
    return Fail(out ? err : platform::Join({out.error(), err}));
  }
  return out;
}

Result<index::Report> Index::writeRefresh(std::int64_t start, bool isForced) {
  auto tx = sqlite::Tx::Begin(db, "BEGIN IMMEDIATE");
  if (!tx) return Fail(Wrap(tx.error(), Path(store) + ": begin refresh"));
  auto fail = [&](const Error& err) -> Result<index::Report> {
    auto rolled = tx->Rollback();
    return Fail(rolled ? err : platform::Join({err, rolled.error()}));
  };
  index::Report rep;
  auto rebuilt = ensureSchema(db, storeHash(), isForced);
  if (!rebuilt) return fail(databaseError(rebuilt.error()));
  rep.rebuilt = *rebuilt;
  if (rep.rebuilt)
    if (auto ok = widenFtsHash(db); !ok) return fail(databaseError(ok.error()));
  if (!rep.rebuilt) {
    auto found = readGeneration(db);
    if (!found) return fail(databaseError(found.error()));
    rep.foundGeneration = std::move(*found);
  }
  refresher r = newRefresher(db, start);
  r.isSchemaNew = rep.rebuilt;
  auto found = walkStore(store, r);
  if (!found) return fail(found.error());
  auto recorded = recordedUnder(*this, r, rep);
  if (!recorded) return fail(databaseError(recorded.error()));
  if (auto ok = sync(r, *found, **recorded, rep); !ok) return fail(databaseError(ok.error()));
  auto claimsChanged = replaceWalkClaims(r);
  if (!claimsChanged) return fail(databaseError(claimsChanged.error()));
  rep.walkClaimsChanged = *claimsChanged;
  if (auto ok = persistMembership(r, rep.parsed, rep.removed, rep.rebuilt); !ok)
    return fail(databaseError(ok.error()));
  if (auto ok = renewGeneration(r); !ok) return fail(databaseError(ok.error()));
  auto gen = readGeneration(db);
  if (!gen) return fail(databaseError(gen.error()));
  rep.generation = std::move(*gen);
  rep.stampPaths = stampPaths(rep.parsed, rep.removed, r.verdictChanged);
  auto indexed = countIndexed(r, true);
  if (!indexed) return fail(databaseError(indexed.error()));
  rep.Indexed = *indexed;
  auto patched = patchedNodes(*this, db, rep.foundGeneration, rep.generation, rep.stampPaths);
  if (!patched) return fail(patched.error());
  if (rep.rebuilt)
    if (auto ok = dropFtsHashSetting(db); !ok) return fail(databaseError(ok.error()));
  if (auto ok = commitTx(*tx); !ok) return fail(Wrap(ok.error(), Path(store) + ": commit refresh"));
  kept = keptFiles{rep.generation, std::make_shared<const fileMap>(std::move(r.files))};
  keptIndexed = {rep.generation, rep.Indexed};
  if (patched->second) keptNodes = std::move(patched->first);
  return recordReport(std::move(rep), r);
}

Result<int> Index::countIndexed(refresher& r, bool isAnyLeftOut) {
  auto rows = r.tx.Query(isAnyLeftOut ? "SELECT count(*) FROM issues WHERE excluded = 0" : "SELECT count(*) FROM issues");
  if (!rows) return Fail(Wrap(rows.error(), "count indexed issues"));
  auto more = rows->Next();
  if (!more) return Fail(Wrap(more.error(), "count indexed issues"));
  return *more ? static_cast<int>(rows->Int(0)) : 0;
}

}  // namespace dornic::index
