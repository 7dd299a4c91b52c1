#pragma once
// The finding collector of the store check and its tree loading. The check
// does not trust the index: it loads the Issue tree and the Knowledge tree
// from the files as they stand, and every problem the loading meets (a
// refused file, a git conflict marker, front matter that does not parse,
// the tree's own problems) becomes a located finding instead of a failure.
// One checker serves one call of Run or SeedWarnings.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnose/finding.h"
#include "nodestore/reader.h"
#include "platform/error.h"
#include "platform/parallel.h"
#include "rawfm/conflict.h"
#include "store/store.h"
#include "tree/tree.h"

namespace dornic::check {

// The file read of every check loading: a regular file of at most 1 MiB.
// A slot so that tests can replace the read as a whole; a replacement must
// allow concurrent calls.
extern std::function<platform::Result<std::string>(const std::string& path)> readRegularFile;

// "repeated-alias" becomes "duplicate"; every other code is kept.
std::string kindCode(std::string_view code);

// A repeated id: a "duplicate" problem that names another file and no alias.
bool isRepeatedID(const tree::Error& problem);

// A file as readFile answers it: its bytes when read, nothing after a refusal.
struct fileData {
  std::string data;
  bool isRead = false;
};

class checker {
 public:
  explicit checker(const store::Store& st) : store(st) {}

  // Appends a finding at path made working-tree relative (an outside path
  // stays whole), with forward slashes. Takes no lock: a caller on a reader
  // task holds mu.
  void add(std::string_view path, int line, std::string code, std::string message);

  // Reads path through readRegularFile. A refusal (not regular, too large)
  // is a "not-regular" finding, added under mu, and no data; any other
  // failure is "RELPATH: cause", still answering to what the cause answers
  // (a vanished file to "does not exist", which makes the tree load again).
  platform::Result<fileData> readFile(const std::string& path);

  // One "conflict" finding per git conflict marker of a file, as
  // rawfm::ConflictMarkers found them. Under mu; a reader task scans its
  // data unlocked first.
  void checkConflictMarkers(const std::string& path, const std::vector<rawfm::ConflictMarker>& markers);

  // The parse failure of path as a "frontmatter" finding, unless a
  // "conflict" finding with its line and message is already there (a
  // marker inside the front matter is reported once). Under mu.
  void addParseFailure(const std::string& path, const diagnose::Finding& failure);

  // Loads the tree of roots with reader on one worker per processor, then
  // turns the tree's problems into findings: the linked-copy pairs, the name
  // clashes of repeated ids, then every other problem, its alias problems at
  // aliasesLine of the file. When a file vanished between walk and read the
  // load runs again: the first attempt's findings are dropped and onRetry
  // empties the reader maps, so the second attempt's reads alone stand.
  platform::Result<tree::Tree> loadTree(const std::vector<std::string>& roots, std::string_view noun,
                                        tree::AliasFunc reader, const std::function<int(const std::string&)>& aliasesLine,
                                        const std::function<void()>& onRetry);

  const store::Store& store;
  std::vector<diagnose::Finding> problems;
  std::mutex mu;
  // Cycle findings say "dependency cycle" without the cycle itself.
  bool isCycleTextOmitted = false;
  // Set by the Issue phase: whether Heal would move nothing.
  bool isSettled = false;

 private:
  std::string relative(std::string_view path) const;
};

// The threads the check spreads its work over.
extern const std::size_t checkWorkers;

// What the reader function of a check loading records, keyed by the node
// file's path as the tree loader gives it: the records that parsed, and
// their validation findings.
template <class T>
struct readerMaps {
  std::unordered_map<std::string, T> parsed;
  // Only records with findings have an entry.
  std::unordered_map<std::string, std::vector<diagnose::Finding>> fields;

  void clear() {
    parsed.clear();
    fields.clear();
  }
  const T* find(const std::string& path) const {
    auto it = parsed.find(path);
    return it == parsed.end() ? nullptr : &it->second;
  }
  // Frees the records on several threads: one after another, freeing
  // 10,000 records and their paths, allocated on the readers' threads,
  // costs as much as checking them.
  void releaseParallel() {
    std::vector<typename std::unordered_map<std::string, T>::node_type> records;
    records.reserve(parsed.size());
    while (!parsed.empty()) records.push_back(parsed.extract(parsed.begin()));
    platform::ForEachIndex(records.size(), checkWorkers, [&](std::size_t i) { records[i] = {}; });
    clear();
  }
  // The validation findings of the record at path, taken out of the map.
  std::vector<diagnose::Finding> takeFields(const std::string& path) {
    auto it = fields.find(path);
    return it == fields.end() ? std::vector<diagnose::Finding>{} : std::move(it->second);
  }
  // The line of the aliases key of the record at path; 0 when it did not
  // parse or does not write the key.
  int aliasesLine(const std::string& path) const {
    const T* rec = find(path);
    return rec ? rec->AliasesLine() : 0;
  }
};

// The reader function of a check loading: reads, decodes and scans for
// conflict markers unlocked, then under mu reports the markers and either
// records the parsed file in maps (returning its aliases) or adds its parse
// failure (returning no aliases). A refused file gives no aliases and no
// failure. trim, when given, runs on each parsed record before it is
// recorded, on the reader's thread: what it drops of the records that the
// check does not look at is freed there, while reading goes on.
template <class T>
tree::AliasFunc checkReader(checker& c, const nodestore::Reader<T>& reader, readerMaps<T>& maps,
                            void (*trim)(T&) = nullptr) {
  return [&c, &reader, &maps, trim](const std::string& path) -> platform::Result<std::vector<std::string>> {
    auto file = c.readFile(path);
    if (!file) return platform::Fail(file.error());
    if (!file->isRead) return std::vector<std::string>{};
    nodestore::Reading<T> reading = reader.DecodeUntagged(c.store.Relative(path), file->data);
    if (trim && reading.IsParsed()) trim(reading.Node);
    std::vector<rawfm::ConflictMarker> markers = rawfm::ConflictMarkers(file->data);
    std::lock_guard lock(c.mu);
    c.checkConflictMarkers(path, markers);
    if (reading.IsParsed()) {
      maps.parsed.insert_or_assign(path, std::move(reading.Node));
      if (reading.Fields.empty())
        maps.fields.erase(path);
      else
        maps.fields.insert_or_assign(path, std::move(reading.Fields));
      return std::move(reading.Aliases);
    }
    if (!reading.Parse.empty()) c.addParseFailure(path, reading.Parse.front());
    return std::vector<std::string>{};
  };
}

}  // namespace dornic::check
