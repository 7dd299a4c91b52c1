// Tree loading for writes and the triage of the loaded tree's problems: a
// problem stops a write only when it concerns a file the write touches.

#include <algorithm>

#include "nodestore/kind.h"
#include "tree/resolve.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

template <class T>
Result<tree::Tree> Kind<T>::load() const {
  // A null keep always selects the single reader on the kind's own file system.
  return loadKeeping(nullptr);
}

template <class T>
Result<tree::Tree> Kind<T>::loadKeeping(const KeepFunc& keep) const {
  // The reader captures the kind and keep by value, so it does not depend on this object while the
  // loader calls it.
  auto read = [kind = *this, keep](const std::string& path) { return kind.ReadContentKeeping(path, keep); };
  // One reader on the caller's thread, through the kind's own file system,
  // so a batch sees its staged files; the real disk takes readers on
  // several threads when the caller keeps what they read.
  auto loaded = keep && isOnDisk()
                    ? tree::LoadContentParallel(roots_, codec_.Noun, read)
                    : tree::LoadContentFS(*fsys_, roots_, codec_.Noun, read);
  if (loaded) return loaded;
  // Only an error that is itself a tree::Error is rebuilt with relative paths; others pass through
  // as they came.
  if (auto* problem = dynamic_cast<const tree::Error*>(loaded.error().Value()))
    return Fail(platform::Error(relativeTreeError(*problem)));
  return Fail(loaded.error());
}

// Paths are compared as plain strings, so problem, targets and roots must all be relative in the
// same way; triage converts the problem and the roots, its caller the targets.
bool isBlockingProblem(const tree::Error& problem, const std::vector<std::string>& targets,
                       const std::vector<std::string>& roots) {
  bool isOrphan = platform::Is(problem.Err, tree::ErrOrphanDirectory);
  for (const std::string& target : targets) {
    // An empty target must be skipped: it would equal the empty Other of a problem that names one
    // file, and block the write for nothing.
    if (target.empty()) continue;
    if (problem.Path == target || problem.Other == target) return true;
    if (!isOrphan) continue;
    std::string_view dir = target;
    // The children directory is the node's path without ".md", and it may lie in any mirrored
    // root. For target .dornic/issues/a/b.md, an orphan directory at .dornic/issues-closed/a/b
    // blocks too.
    if (dir.ends_with(".md")) dir.remove_suffix(3);
    auto mirrored = MirroredPaths(dir, roots);
    if (std::find(mirrored.begin(), mirrored.end(), problem.Path) != mirrored.end()) return true;
  }
  return false;
}

template <class T>
Result<tree::Errors> Kind<T>::triage(const tree::Errors& problems, const std::vector<std::string>& targets) const {
  std::vector<std::string> roots;
  for (const std::string& root : roots_) roots.push_back(relative_(root));
  tree::Errors passing, blocking;
  // Both lists keep the order of the input. A single blocking problem fails the call with all
  // blocking ones, and the passing ones are then not returned.
  for (const tree::ErrorRef& p : problems) {
    tree::ErrorRef rel = relativeTreeError(*p);
    (isBlockingProblem(*rel, targets, roots) ? blocking : passing).push_back(rel);
  }
  if (!blocking.empty()) return Fail(tree::AsError(blocking));
  return passing;
}

template <class T>
tree::ErrorRef Kind<T>::relativeTreeError(const tree::Error& problem) const {
  // An empty Other stays empty and is not passed through relative_, since isBlockingProblem
  // compares it with the targets.
  return std::make_shared<const tree::Error>(relative_(problem.Path),
                                             problem.Other.empty() ? "" : relative_(problem.Other), problem.Alias,
                                             problem.Err);
}

// Only the two error types that carry a path are rebuilt; the rest return unchanged.
template <class T>
platform::Error Kind<T>::resolveFailure(const platform::Error& err) const {
  if (auto* problem = platform::As<tree::Error>(err)) return platform::Error(relativeTreeError(*problem));
  if (auto* unusable = platform::As<tree::UnusableError>(err))
    return platform::Error::Make<tree::UnusableError>(unusable->Arg, relative_(unusable->Path));
  return err;
}

#define NODESTORE_TRIAGE(T)                                                                                      \
  template Result<tree::Tree> Kind<T>::load() const;                                                             \
  template Result<tree::Tree> Kind<T>::loadKeeping(const KeepFunc&) const;                                       \
  template Result<tree::Errors> Kind<T>::triage(const tree::Errors&, const std::vector<std::string>&) const;    \
  template tree::ErrorRef Kind<T>::relativeTreeError(const tree::Error&) const;                                  \
  template platform::Error Kind<T>::resolveFailure(const platform::Error&) const;
NODESTORE_TRIAGE(issue::Issue)
NODESTORE_TRIAGE(knowledge::Note)

}  // namespace dornic::nodestore
