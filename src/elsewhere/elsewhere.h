#pragma once
// Issues added, changed or removed on other recent branches that HEAD has
// not merged yet, so that whoever is about to work on an Issue learns that
// somebody already touched it elsewhere. Only git is read, never the working
// tree: the branch list, which branches are merged, each branch's diff
// against HEAD since their merge base, and the branch's copy of each
// modified Issue file for its status.
//
// Scan never fails: each failure becomes a warning ("elsewhere: ...") and
// the scan goes on where it can. It runs no git with Days 0, and only the
// branch listing when no other branch is recent, since it runs on every
// listing command. The diffs run in parallel, one worker per branch up to
// the processor count, each writing only its own slot; the copies are read
// afterwards on the caller's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gitx/blobs.h"
#include "gitx/history.h"

namespace dornic::elsewhere {

using platform::Result;

// The open and closed Issue roots, working-tree relative with forward
// slashes. Only when both are set does a path have a mirror in the other.
struct Roots {
  std::string Open;
  std::string Closed;
  bool isSet() const { return !Open.empty() && !Closed.empty(); }
};

struct Options {
  std::string WorktreeRoot;            // absolute; every git command runs there
  std::vector<std::string> Pathspecs;  // working-tree relative, slash form
  int Days = 0;                        // the window; 0 turns the scan off
  std::chrono::system_clock::time_point Now;
  elsewhere::Roots Roots;
  // The branch listing when the caller started it ahead, else empty: the
  // scan then lists the branches itself.
  std::function<Result<std::vector<gitx::Branch>>()> Branches;
};

// "added", "modified" or "removed".
using Change = std::string;
inline const Change ChangeAdded = gitx::ChangeAdded;
inline const Change ChangeModified = gitx::ChangeModified;
inline const Change ChangeRemoved = gitx::ChangeRemoved;

// One Issue changed on one branch.
struct Entry {
  std::string ID;      // from the file name
  std::string Branch;  // short name: "feature-x", "origin/feature-x"
  elsewhere::Change Change;
  std::string Status;  // the branch copy's status; only on a modified entry whose copy parsed
  std::string Path;    // on the branch; for a move between the roots, in the root it moved to
  bool operator==(const Entry&) const = default;

  // "login-fix: done on feature-x (unmerged)": the status of a modified
  // entry that has one, else the change.
  std::string String() const;
};

// The members "id", "branch", "change", "status" (left out when empty) and
// "path", in that order.
void to_json(nlohmann::ordered_json& j, const Entry& e);

struct Report {
  std::vector<Entry> Entries;
  std::vector<std::string> Warnings;  // each begins "elsewhere: "

  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    Warnings.push_back("elsewhere: " + fmt::format(format, std::forward<Args>(args)...));
  }
};

Report Scan(const Options& opts);

inline constexpr std::chrono::hours day{24};
inline constexpr std::size_t copiesPerBatch = 64;
inline constexpr std::int64_t maxBranchCopySize = 1048576;

inline const platform::Error errLineBreak = platform::New("path holds a line break; its branch copy is not read");

// The git calls of the scan, replaceable by tests.
using ChangedFilesFunc = std::function<Result<std::vector<gitx::FileChange>>(
    const std::string& dir, const std::string& base, const std::string& branch,
    const std::vector<std::string>& pathspecs)>;
using ReadBlobsFunc = std::function<Result<std::unordered_map<std::string, gitx::Blob>>(
    const std::string& dir, const std::vector<std::string>& names, std::int64_t limit)>;
extern ChangedFilesFunc changedFiles;
extern ReadBlobsFunc readBlobs;

// The same place in the other Issue root, or "" for none.
std::string mirror(const Roots& roots, std::string_view path);
// The pathspecs, then each one's mirror that is not yet among them.
std::vector<std::string> withMirrors(const Roots& roots, const std::vector<std::string>& pathspecs);
// A move between the roots (a removal and an addition at mirrored paths)
// made one change: none when no byte changed, else "modified" at the new path.
std::vector<gitx::FileChange> joinMoves(const Roots& roots, std::vector<gitx::FileChange> changes);
// The Issue id a file name gives, or "" for none: not a hidden name, more
// than two bytes, ending in ".md".
std::string issueID(std::string_view path);

}  // namespace dornic::elsewhere
