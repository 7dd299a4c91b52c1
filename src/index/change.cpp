#include "index/change.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>

#include "index/index.h"
#include "index/indexfile.h"
#include "index/verdicts.h"
#include "nodefile/etag.h"
#include "platform/parallel.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

bool isStatChanged(const recordedFile& rec, const foundFile& found) {
  return rec.size != found.size || rec.mtime != found.mtime || rec.ctime != found.ctime ||
         rec.identity != found.identity;
}

bool isRacy(const recordedFile& rec) {
  std::int64_t since = rec.refreshed - std::chrono::nanoseconds(racyGranularity).count();
  return rec.mtime >= since || rec.ctime >= since;
}

bool isDirty(const recordedFile& rec, const foundFile& found) { return isStatChanged(rec, found) || isRacy(rec); }

bool isSettleable(const recordedFile& rec, std::int64_t start) {
  std::int64_t before = start - std::chrono::nanoseconds(racyGranularity).count();
  return isRacy(rec) && rec.mtime < before && rec.ctime < before;
}

std::size_t settleAt = 256;

bool isContentRecorded(const recordedFile& rec, const foundFile& found) {
  if (rec.etag.empty()) return false;
  auto data = readNodeFile(found.absolute);
  return data && nodefile::ETag(*data) == rec.etag;
}

Result<fileMap> recordedFiles(refresher& r) {
  auto fail = [](const Error& err) { return Fail(Wrap(err, "read indexed files")); };
  auto rows = r.tx.Query("SELECT path, size, mtime, ctime, identity, refreshed, problems, etag FROM files");
  if (!rows) return fail(rows.error());
  std::vector<fileMap::value_type> out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return fail(more.error());
    if (!*more) return fileMap(std::move(out));
    out.emplace_back(rows->Text(0), recordedFile{rows->Int(1), rows->Int(2), rows->Int(3), rows->Text(4),
                                                 rows->Int(5), rows->OptText(6), rows->Text(7)});
  }
}

Result<std::shared_ptr<const fileMap>> recordedAt(Index& ix, refresher& r, const std::string& generation) {
  if (!generation.empty() && generation == ix.kept.generation && ix.kept.files) return ix.kept.files;
  auto files = recordedFiles(r);
  if (!files) return Fail(files.error());
  auto shared = std::make_shared<const fileMap>(std::move(*files));
  ix.kept = keptFiles{generation, shared};
  return shared;
}

Result<std::shared_ptr<const fileMap>> recordedUnder(Index& ix, refresher& r, const Report& rep) {
  if (rep.rebuilt) return std::make_shared<const fileMap>();
  if (!rep.foundGeneration.empty() && rep.foundGeneration == ix.kept.generation && ix.kept.files)
    return ix.kept.files;
  auto files = recordedFiles(r);
  if (!files) return Fail(files.error());
  return std::make_shared<const fileMap>(std::move(*files));
}

Result<> rewarn(refresher& r, const std::string& path, const std::optional<std::string>& problems) {
  if (!problems) return {};
  auto findings = decodeProblems(*problems);
  if (!findings)
    return Fail(platform::Wrapped("index holds bad problems for " + path + ": " + findings.error().Message(),
                                  {findings.error(), ErrBadRow}));
  r.warnings.insert(r.warnings.end(), findings->begin(), findings->end());
  return {};
}

Result<bool> isUnchanged(refresher& r, const std::vector<foundFile>& found, const fileMap& recorded,
                         const Result<bool>& refusing, std::size_t& settleable) {
  std::size_t hint = 0;
  for (const auto& f : found) {
    const recordedFile* row = recorded.find(f.path, hint);
    if (row == nullptr) return false;
    const recordedFile& rec = *row;
    if (isStatChanged(rec, f)) return false;
    if (isRacy(rec)) {
      if (!isContentRecorded(rec, f)) return false;
      settleable += isSettleable(rec, r.refreshed);
    }
    if (auto ok = rewarn(r, f.path, rec.problems); !ok) return Fail(ok.error());
  }
  // Every found file is recorded, so a further row is a file that is gone.
  if (found.size() < recorded.size()) return false;
  auto stored = storedWalkClaims(r);
  if (!stored) return Fail(stored.error());
  if (*stored != walkClaimKeys(r)) return false;
  if (!refusing) return Fail(refusing.error());
  if (!*refusing) return true;
  return isMembershipStored(r);
}

namespace {

// Below this many files to index the early reads are not worth their
// workers.
constexpr std::size_t minReadAhead = 16;

// Reads and decodes the files at the positions given on up to statWorkers
// workers, each writing only its own slots, while the caller takes the
// slots in order as they complete: indexFile still writes every row, in
// walk order, on the caller's thread, from the first file read on.
class readAhead {
 public:
  readAhead(const refresher& r, const std::vector<foundFile>& found, const std::vector<std::size_t>& positions)
      : slots_(positions.size()), done_(positions.size()) {
    auto work = [this, &r, &found, &positions] {
      platform::ForEachIndex(slots_.size(), static_cast<std::size_t>(statWorkers()), [&](std::size_t k) {
        if (!isStopped_.load(std::memory_order_relaxed)) slots_[k] = readIndexedFile(r, found[positions[k]]);
        done_[k].store(true, std::memory_order_release);
        done_[k].notify_one();
      });
    };
    try {
      pool_ = std::jthread(work);
    } catch (const std::system_error&) {
      work();  // no thread: every slot is read before the first is taken
    }
  }
  // Unread slots are passed over once the caller stops taking them.
  ~readAhead() { isStopped_.store(true, std::memory_order_relaxed); }

  // The reading of slot k, once it is complete.
  const fileReading& Take(std::size_t k) {
    done_[k].wait(false, std::memory_order_acquire);
    return slots_[k];
  }

 private:
  std::vector<fileReading> slots_;
  std::vector<std::atomic<bool>> done_;
  std::atomic<bool> isStopped_ = false;
  std::jthread pool_;  // last: joined before the slots go
};

}  // namespace

Result<> sync(refresher& r, const std::vector<foundFile>& found, const fileMap& recorded, Report& rep) {
  // The rows are set in the order of the found files, path order, so each
  // one is appended.
  r.files.clear();
  r.files.reserve(found.size());
  std::vector<const recordedFile*> rows(found.size());
  std::vector<std::size_t> toIndex;
  std::size_t hint = 0;
  for (std::size_t i = 0; i < found.size(); i++) {
    rows[i] = recorded.find(found[i].path, hint);
    if (rows[i] == nullptr || isDirty(*rows[i], found[i])) toIndex.push_back(i);
  }
  std::optional<readAhead> early;
  if (toIndex.size() >= minReadAhead && statWorkers() >= 2) early.emplace(r, found, toIndex);

  std::size_t known = 0, next = 0;
  for (std::size_t i = 0; i < found.size(); i++) {
    const foundFile& f = found[i];
    bool isKnown = rows[i] != nullptr;
    known += isKnown;
    if (next == toIndex.size() || toIndex[next] != i) {
      r.files.set(f.path, *rows[i]);
      if (auto ok = rewarn(r, f.path, rows[i]->problems); !ok) return ok;
      continue;
    }
    auto gone = indexFile(r, f, isKnown, early ? &early->Take(next) : nullptr);
    next++;
    if (!gone) return Fail(gone.error());
    if (!*gone) {
      rep.parsed.push_back(f.path);
    } else if (isKnown) {
      rep.removed.push_back(f.path);
    }
  }
  if (known < recorded.size()) {
    // The recorded rows without a found file, swept beside the found
    // paths in path order.
    std::vector<std::string_view> paths;
    paths.reserve(found.size());
    for (const auto& f : found) paths.push_back(f.path);
    if (!std::is_sorted(paths.begin(), paths.end())) std::sort(paths.begin(), paths.end());
    std::size_t at = 0;
    for (const auto& [path, rec] : recorded) {
      while (at < paths.size() && paths[at] < path) at++;
      if (at < paths.size() && paths[at] == path) continue;
      if (auto ok = forget(r, path, true); !ok) return ok;
      rep.removed.push_back(path);
    }
  }
  std::sort(rep.removed.begin(), rep.removed.end());
  return {};
}

}  // namespace dornic::index
