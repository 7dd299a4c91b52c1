/*
 * Turns what goes wrong while a node tree is loaded into findings with a path, line and code, so
 * that one bad file does not end the check. readFile, checkConflictMarkers and addParseFailure
 * serve the parallel reader tasks and write to the shared problems list under mu. loadTree starts
 * the load and, once it has returned, adds the tree's own problems without the lock.
 */
#include "check/checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "nodefile/read.h"
#include "platform/format.h"
#include "rawfm/conflict.h"
#include "tree/ids.h"

namespace dornic::check {

using platform::Fail;
using platform::Result;

std::function<Result<std::string>(const std::string& path)> readRegularFile = nodefile::ReadRegularFile;

// hardware_concurrency may answer 0 when the count is unknown; the max keeps at least one worker.
const std::size_t checkWorkers = std::max(1u, std::thread::hardware_concurrency());

std::string kindCode(std::string_view code) {
  if (code == diagnose::KindRepeatedAlias) return diagnose::KindDuplicate;
  return std::string(code);
}

bool isRepeatedID(const tree::Error& problem) {
  auto kind = diagnose::TreeKind(problem);
  return kind && *kind == diagnose::KindDuplicate && problem.Alias.empty() && !problem.Other.empty();
}

std::string checker::relative(std::string_view path) const { return store::RelativePath(store.WorktreeRoot, path).path; }

void checker::add(std::string_view path, int line, std::string code, std::string message) {
  problems.push_back({relative(path), line, std::move(code), std::move(message)});
}

Result<fileData> checker::readFile(const std::string& path) {
  auto data = readRegularFile(path);
  if (data) return fileData{std::move(*data), true};
  if (platform::Error refusal = diagnose::ReadRefusal(data.error())) {
    // Held only while the finding is added, so other reads go on. The caller must not hold mu
    // already, as a std::mutex cannot be locked twice by one thread.
    std::lock_guard lock(mu);
    add(path, 0, diagnose::KindNotRegular, refusal.Message());
    // isRead stays false, which tells a refused file from an empty one.
    return fileData{};
  }
  return Fail(platform::Wrap(data.error(), relative(path)));
}

void checker::checkConflictMarkers(const std::string& path, const std::vector<rawfm::ConflictMarker>& markers) {
  for (const rawfm::ConflictMarker& m : markers) add(path, m.line, "conflict", rawfm::ConflictMessage(m));
}

void checker::addParseFailure(const std::string& path, const diagnose::Finding& failure) {
  // Built in the form checkConflictMarkers stores, relative path included, so the markers of a
  // file must be reported before its parse failure for the two to match.
  diagnose::Finding repeat{relative(path), failure.Line, "conflict", failure.Message};
  for (const diagnose::Finding& f : problems)
    if (f == repeat) return;
  add(path, failure.Line, "frontmatter", failure.Message);
}

Result<tree::Tree> checker::loadTree(const std::vector<std::string>& roots, std::string_view noun,
                                     tree::AliasFunc reader, const std::function<int(const std::string&)>& aliasesLine,
                                     const std::function<void()>& onRetry) {
  // Findings from before this load survive a retry: with 3 present and 2 added by the first
  // attempt, the list is cut back to 3.
  std::size_t mark = problems.size();
  auto loaded = tree::LoadParallelOnRetry(roots, noun, std::move(reader), [&] {
    problems.resize(mark);
    if (onRetry) onRetry();
  });
  if (!loaded) return Fail(loaded.error());

  // Each pair gives a finding at both files, each naming the other.
  for (const tree::LinkedCopy& lc : loaded->LinkedCopies()) {
    add(lc.Node.Path, 0, diagnose::KindDuplicate, diagnose::LinkedCopyMessage(lc.Node.ID, relative(lc.Of), noun));
    add(lc.Of, 0, diagnose::KindDuplicate, diagnose::LinkedCopyMessage(lc.Node.ID, relative(lc.Node.Path), noun));
  }

  std::vector<tree::Conflict> clashes;
  // Borrows the errors from the loaded tree, so the tree is moved out only after the last loop.
  std::vector<const tree::Error*> others;
  for (const tree::ErrorRef& p : loaded->Problems()) {
    if (isRepeatedID(*p))
      clashes.push_back({relative(p->Path), relative(p->Other), tree::IDOf(p->Path)});
    else
      others.push_back(p.get());
  }
  for (diagnose::Finding& f : diagnose::NameClashes(clashes)) problems.push_back(std::move(f));
  for (const tree::Error* p : others) {
    auto kind = diagnose::TreeKind(*p);
    // A problem without a kind is reported as a duplicate.
    std::string code = kind ? kindCode(*kind) : diagnose::KindDuplicate;
    int line = p->Alias.empty() ? 0 : aliasesLine(p->Path);
    std::string message = p->Err.Message();
    if (!p->Other.empty()) {
      message += ' ';
      message += relative(p->Other);
    }
    add(p->Path, line, std::move(code), std::move(message));
  }
  return std::move(*loaded);
}

}  // namespace dornic::check
