/*
 * Supplies the plain working parts of a refresh: replaceable calls, the ordered table of files
 * rows, the merged list of paths whose stamps may differ, and the frame of a pass. A pass begins
 * with newRefresher, gathers rows and warnings in that state, and ends with recordReport, which
 * moves the warnings into the report and stores it on the handle. Both lookups and set in fileMap
 * depend on one invariant: rows stay in ascending byte order of path.
 */
#include "index/pass.h"

#include <sched.h>

#include <algorithm>

#include "index/index.h"
#include "nodefile/read.h"

namespace dornic::index {

std::function<Result<>(sqlite::Tx&)> commitTx = [](sqlite::Tx& tx) { return tx.Commit(); };
std::function<Result<std::string>(const std::string&)> readNodeFile = nodefile::ReadRegularFile;
std::function<Result<nodefile::FileInfo>(const std::string&)> lstat = nodefile::Lstat;

bool Report::isChanged() const { return rebuilt || !parsed.empty() || !removed.empty() || walkClaimsChanged; }

Report::StampChanges Report::StampsChangedSince(std::string_view since) const {
  // A rebuild leaves foundGeneration empty, so an empty since is refused first; otherwise a caller
  // holding no stamps would match it.
  if (since.empty() || since != foundGeneration) return {};
  return {stampPaths, generation, true};
}

namespace {

bool byPath(const fileMap::value_type& row, std::string_view path) { return row.first < path; }

}  // namespace

fileMap::fileMap(std::vector<value_type> rows) : rows_(std::move(rows)) {
  auto less = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  if (std::is_sorted(rows_.begin(), rows_.end(), less)) return;
  // Positions are sorted and each row moved once.
  std::vector<std::pair<std::string_view, std::size_t>> order;
  order.reserve(rows_.size());
  // The views point into the rows' own strings, so no row may move until the sort is done; after
  // that only the positions are read.
  for (std::size_t i = 0; i < rows_.size(); i++) order.emplace_back(rows_[i].first, i);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<value_type> sorted;
  sorted.reserve(rows_.size());
  for (const auto& [_, i] : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
}

const recordedFile* fileMap::find(std::string_view path) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), path, byPath);
  return it != rows_.end() && it->first == path ? &it->second : nullptr;
}

const recordedFile* fileMap::find(std::string_view path, std::size_t& hint) const {
  auto lowerFrom = [&](std::size_t first) {
    return static_cast<std::size_t>(std::lower_bound(rows_.begin() + first, rows_.end(), path, byPath) -
                                    rows_.begin());
  };
  // The hint serves a path that sorts after the row before it: a sweep
  // meets its next rows within a few steps, and a search covers the rest.
  constexpr std::size_t steps = 4;
  std::size_t at = std::min(hint, rows_.size());
  // The hint holds only if the row before it sorts below path. With rows a, c, e and hint 2,
  // asking for c again finds c at position 1, so the whole table is searched.
  if (at > 0 && rows_[at - 1].first >= path) {
    at = lowerFrom(0);
  } else {
    for (std::size_t n = 0; n < steps && at < rows_.size() && rows_[at].first < path; n++) at++;
    if (at < rows_.size() && rows_[at].first < path) at = lowerFrom(at);
  }
  // On a miss the hint stays at the first row above path, since the next path may be that row.
  // With rows a, c and hint 1, asking for b leaves 1, and c is then found at once.
  hint = at;
  if (at == rows_.size() || rows_[at].first != path) return nullptr;
  hint = at + 1;
  return &rows_[at].second;
}

void fileMap::set(std::string_view path, recordedFile rec) {
  // The comparison is strict, so a path equal to the last one goes on to replace its row. Adding
  // or inserting can move rows, which ends the life of pointers from find.
  if (rows_.empty() || rows_.back().first < path) {
    rows_.emplace_back(std::string(path), std::move(rec));
    return;
  }
  auto it = std::lower_bound(rows_.begin(), rows_.end(), path, byPath);
  if (it != rows_.end() && it->first == path)
    it->second = std::move(rec);
  else
    rows_.insert(it, {std::string(path), std::move(rec)});
}

std::vector<std::string> stampPaths(const std::vector<std::string>& parsed, const std::vector<std::string>& removed,
                                    const std::vector<std::string>& verdictChanged) {
  std::vector<std::string> out;
  out.reserve(parsed.size() + removed.size() + verdictChanged.size());
  for (const auto* list : {&parsed, &removed, &verdictChanged}) out.insert(out.end(), list->begin(), list->end());
  std::sort(out.begin(), out.end());
  // unique drops only neighbours, so the sort must come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int statWorkers() {
  static const int n = [] {
    cpu_set_t set;
    // If the mask cannot be read, one worker is used. The result is computed once, so later
    // affinity changes go unnoticed.
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 8);
  }();
  return n;
}

// The values follow the member order of refresher. isSchemaNew starts false, and writeRefresh sets
// it once the schema is settled.
refresher Index::newRefresher(sqlite::Conn& tx, std::int64_t start) const {
  return refresher{tx,
                   store.Config,
                   nodestore::IssueReader(store.Config),
                   nodestore::NoteReader(),
                   store.WorktreeRoot,
                   relativeRoots(store.WorktreeRoot, store.IssueRoots()),
                   start,
                   false,
                   {},
                   {},
                   {},
                   {}};
}

index::Report Index::recordReport(index::Report rep, refresher& r) {
  rep.Warnings = std::move(r.warnings);
  std::sort(rep.Warnings.begin(), rep.Warnings.end(), [](const diagnose::Finding& a, const diagnose::Finding& b) {
    if (a.Path != b.Path) return a.Path < b.Path;
    if (a.Line != b.Line) return a.Line < b.Line;
    return a.Message < b.Message;
  });
  report = rep;
  return rep;
}

}  // namespace dornic::index
