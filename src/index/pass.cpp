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
  if (since.empty() || since != foundGeneration) return {};
  return {stampPaths, generation, true};
}

std::vector<std::string> stampPaths(const std::vector<std::string>& parsed, const std::vector<std::string>& removed,
                                    const std::vector<std::string>& verdictChanged) {
  std::vector<std::string> out;
  out.reserve(parsed.size() + removed.size() + verdictChanged.size());
  for (const auto* list : {&parsed, &removed, &verdictChanged}) out.insert(out.end(), list->begin(), list->end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int statWorkers() {
  static const int n = [] {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, 8);
  }();
  return n;
}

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
