#pragma once
// What changed in the store between a boundary commit and HEAD: Issues
// closed, filed and whose status changed, Log entries added, and Notes
// added, changed and retired. Answered from committed history alone: the
// two commits' trees and the blobs that differ between them, read through
// git in one batch; never the working tree, the index or uncommitted files.
//
// Boundary turns a --since value into a commit: a local date
// ("2026-10-01": the newest commit not after local midnight that day), a
// day count ("7d": not after the same local clock time seven calendar days
// earlier) or a revision. Compute builds the Report; a file that cannot be
// read or parsed becomes a warning ("recap: ...") and reports nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "store/store.h"

namespace dornic::recap {

using platform::Result;

// One line of the report.
struct Entry {
  std::string ID;        // at HEAD; for a removed Note, at the boundary
  std::string Title;     // likewise
  std::string Status;    // "status", left out of JSON when empty
  std::string Reason;    // "reason", likewise
  std::string LogEntry;  // "entry", likewise: one Log entry's text
  bool operator==(const Entry&) const = default;
};
void to_json(nlohmann::ordered_json& j, const Entry& e);

// Each group sorted by id; Log entries of one Issue adjacent, in the order
// of its HEAD Log.
struct Report {
  std::vector<Entry> Closed;         // closed at HEAD, not closed (or absent) at the boundary
  std::vector<Entry> Filed;          // at HEAD, absent at the boundary
  std::vector<Entry> StatusChanged;  // open at HEAD with another status than before
  std::vector<Entry> Log;            // Log entries new at HEAD
  std::vector<Entry> NotesAdded;
  std::vector<Entry> NotesChanged;  // changed and not newly retired
  std::vector<Entry> NotesRetired;  // newly retired, or removed
  std::vector<std::string> Warnings;  // each begins "recap: "; not part of the JSON

  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    Warnings.push_back("recap: " + fmt::format(format, std::forward<Args>(args)...));
  }
};
// The members "closed", "filed", "status_changed", "log", "notes_added",
// "notes_changed", "notes_retired", an empty group as [].
void to_json(nlohmann::ordered_json& j, const Report& r);

inline const platform::Error ErrUnknownBoundary = platform::New("names no commit");
inline const platform::Error errNotRead = platform::New("copy was not read");
inline constexpr std::int64_t maxFileSize = 1048576;

// The boundary commit id for a --since value; empty when no commit is that
// old. A value beginning with "-", or a revision naming no commit, fails with
// "VALUE: names no commit" (ErrUnknownBoundary); a value beginning with "-"
// runs no git.
Result<std::string> Boundary(const std::string& worktreeRoot, std::string_view since,
                             std::chrono::system_clock::time_point now);

// The report between the boundary revision (empty: none, so everything at
// HEAD is new) and HEAD. HEAD without a commit compares an empty snapshot.
Result<Report> Compute(const store::Store& st, const std::string& boundary);

// The start time a --since value names, or none: a local date
// "YYYY-MM-DD" (the day checked against its month) at local midnight, else
// "Nd" n calendar days before now at the same local clock time. A day count
// reaching before 1970 gives a time before the epoch; one too large for a
// 64-bit number gives none.
std::optional<std::chrono::system_clock::time_point> sinceTime(std::string_view since,
                                                               std::chrono::system_clock::time_point now);

// The node id of a file listed under pathspec: its last element less ".md"
// (longer than two bytes); "" when any element below the pathspec begins
// with "." or the name does not end in ".md".
std::string nodeID(std::string_view pathspec, std::string_view path);

}  // namespace dornic::recap
