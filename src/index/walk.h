#pragma once
// The walk that starts every refresh pass: the Issue roots and the
// knowledge directory are walked through the node tree's walker, the tree's
// problems become warnings, the names of files the walk leaves out become
// claims, the link status the tree's walk took of every node file (through
// lstat) is what is recorded, and second hard-linked names of Issue files
// are warned about.
// The found files are what a pass compares with what the index recorded.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/pass.h"
#include "nodefile/fileinfo.h"
#include "store/store.h"
#include "tree/facts.h"
#include "tree/node.h"
#include "tree/walk.h"

namespace dornic::index {

// A second name of a node file younger than this is a move still under way
// and not warned about.
inline constexpr std::chrono::seconds linkedPairAge{5};

// Both kinds, Issues first: the found files (Issues in path order, then
// Notes in path order); the walks' warnings and claims go into r.
Result<std::vector<foundFile>> walkStore(const store::Store& st, refresher& r, const tree::StopFunc& stopAt = {});

// The walk of one kind (kind left empty in what it returns), with the
// walk's problems as warnings. It touches no shared state, so the kinds
// can be walked at once.
struct kindWalk {
  std::vector<foundFile> found;
  std::vector<claim> claims;
  std::vector<tree::LinkedCopy> linked;
  std::vector<diagnose::Finding> warnings;
};
Result<kindWalk> walkIssues(const std::string& worktreeRoot, const std::vector<std::string>& roots,
                            const tree::ContentFunc& content, const tree::StopFunc& stopAt = {});

// A stop function for walkStore that stops at the first node file whose
// status differs from its recorded row (a file without one is left to the
// comparison after the walk): the walk then fails with tree::ErrWalkStopped.
// The rows may arrive while the walk runs; until then nothing stops it.
tree::StopFunc stopAtChange(const std::string& worktreeRoot, const std::atomic<const fileMap*>& recorded);

// What the tree learns of one file below a left-out directory, read through
// the kind's reader.
template <class T>
tree::ContentFunc contentThrough(std::string worktreeRoot, nodestore::Reader<T> reader) {
  return [root = std::move(worktreeRoot), reader = std::move(reader)](const std::string& path)
             -> Result<tree::Content> {
    auto reading = reader.Read(path, store::RelativePath(root, path).path);
    if (!reading) return platform::Fail(reading.error());
    if (!reading->IsRead()) return tree::Content{{}, tree::UnreadFile, false};
    if (reading->IsParsed()) return tree::Content{reading->Aliases, tree::ParsedFile, reading->IsUsable()};
    return tree::Content{reading->Aliases, tree::UnparsedFile, false};
  };
}

// The change time in Unix nanoseconds and the identity "<dev>:<ino>" of the
// file whose link status is info.
std::pair<std::int64_t, std::string> changeStamp(const std::string& path, const nodefile::FileInfo& info);

// Warns of each linked copy whose change time lies linkedPairAge or more
// before the refresh start, or cannot be read.
void warnLinkedPairs(const std::string& worktreeRoot, const std::vector<tree::LinkedCopy>& linked, refresher& r);

// One claim for each fact's id, then one per alias (kind left empty).
std::vector<claim> factClaims(const std::string& worktreeRoot, const std::vector<tree::FileFact>& facts);

// path relative to the working tree in slash form: the rest after
// rootPrefix when that is a local path, else store::RelativePath.
std::string relativeBelow(const std::string& worktreeRoot, std::string_view rootPrefix, std::string_view path);

}  // namespace dornic::index
