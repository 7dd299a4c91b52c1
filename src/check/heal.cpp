#include "check/heal.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "check/checker.h"
#include "gitx/blobs.h"
#include "mergedriver/mergedriver.h"
#include "nodefile/atomic_write.h"
#include "nodefile/move.h"
#include "nodefile/read.h"
#include "nodestore/kind.h"
#include "nodestore/linked.h"
#include "nodestore/recover.h"
#include "nodestore/relocate.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "tree/ids.h"
#include "tree/tree.h"

namespace dornic::check {

using platform::Fail;
using platform::Result;

namespace {

constexpr std::int64_t baseBlobLimit = 1048576;

std::vector<Rejoined> sortedRejoins(std::vector<Rejoined> list) {
  std::stable_sort(list.begin(), list.end(), [](const Rejoined& a, const Rejoined& b) { return a.ID < b.ID; });
  return list;
}

// Merges the split into its mirrored copy; nothing rejoined when a copy
// cannot be read.
Result<std::optional<Rejoined>> rejoinIssue(const store::Store& st, const splitIssue& split) {
  auto unmerged = nodefile::ReadRegularFile(split.unmergedPath);
  if (!unmerged) return std::nullopt;
  auto mirrored = nodefile::ReadRegularFile(split.mirroredPath);
  if (!mirrored) return std::nullopt;
  auto base = readBaseBlob(st, split.file);
  if (!base) return Fail(base.error());

  std::string path = st.Relative(split.mirroredPath);
  const std::string& gitPath = split.file.path;
  bool isOursMoved = split.file.ours.empty();
  const std::string& ours = isOursMoved ? *mirrored : *unmerged;
  const std::string& theirs = isOursMoved ? *unmerged : *mirrored;
  gitx::MergeLabels labels{gitPath + " (base)", isOursMoved ? path : gitPath, isOursMoved ? gitPath : path};
  auto merged = mergedriver::MergeVersions(*base, ours, theirs, labels);
  if (!merged)
    return Fail(platform::Wrapped(fmt::format("merge {} into {}: {}", gitPath, path, merged.error().Message()),
                                  {merged.error()}));
  if (auto ok = nodefile::ReplaceFileVerbatim(split.mirroredPath, merged->content); !ok) return Fail(ok.error());
  if (::unlink(split.unmergedPath.c_str()) != 0)
    return Fail(platform::MakePathError("remove", split.unmergedPath, platform::Errno(errno)));
  removeEmptiedDirs(platform::Dir(split.unmergedPath), split.unmergedRoot);
  return Rejoined{tree::IDOf(gitPath), std::move(path)};
}

// Which nodes Relocate may move: those whose file, read now, parses to a
// record away from its home root, and those whose read fails, so that
// Relocate meets the failure itself. Reading and parsing every Issue is the
// cost of a heal that moves nothing; spread over several threads it leaves
// the moves, one after the other in tree order, to the few files that need
// one.
std::vector<char> mayMove(const nodestore::Kind<issue::Issue>& kind, const std::vector<tree::Node>& nodes,
                          const std::unordered_set<std::string>& skip) {
  std::vector<char> out(nodes.size(), 0);
  platform::ForEachIndex(nodes.size(), checkWorkers, [&](std::size_t i) {
    const std::string& path = nodes[i].Path;
    if (skip.contains(path)) return;
    auto data = kind.fsys().ReadRegularFile(path);
    if (!data) {
      out[i] = 1;
      return;
    }
    auto rec = kind.codec().Parse(kind.relative(path), *data);
    out[i] = rec && nodestore::relocationOf(kind, path, *rec).has_value();
  });
  return out;
}

}  // namespace

Healed Heal(const store::Store& st) {
  Healed out;
  // Every move is decided from the tree loaded under the write lock, which
  // each move's own take borrows.
  auto lock = nodestore::LockWrites(nodestore::SiteOf(st));
  if (!lock) {
    out.Err = lock.error();
    return out;
  }
  auto t = tree::Load(st.IssueRoots(), "issue", nullptr);
  if (!t) {
    // Without a closed root nothing else is healed, and check reports the
    // failure of its own load.
    if (st.ClosedRootInUse()) out.Err = t.error();
    return out;
  }
  auto kind = nodestore::Issues(st);
  // One file under two names: the next write of either name would split it
  // into two files of one id.
  std::unordered_set<std::string> skip;
  for (const tree::LinkedCopy& lc : t->LinkedCopies()) {
    auto healed = nodestore::HealLinkedCopy(kind, lc);
    if (!healed) {
      out.Err = healed.error();
      return out;
    }
    if (*healed)
      out.Moves.push_back(std::move(**healed));
    else
      skip.insert(lc.Of);
  }
  if (!st.ClosedRootInUse() || !kind.home()) return out;
  std::vector<char> candidates = mayMove(kind, t->Nodes(), skip);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!candidates[i]) continue;
    const tree::Node& n = t->Nodes()[i];
    auto moved = nodestore::Relocate(kind, n.Path);
    if (!moved) {
      out.Err = moved.error();
      return out;
    }
    if (moved->IsMoved) out.Moves.push_back(std::move(moved->Written));
  }
  return out;
}

std::optional<splitIssue> findSplitIssue(const store::Store& st, const gitx::UnmergedFile& file,
                                         const std::unordered_set<std::string>& unmerged) {
  if (file.base.empty() || file.ours.empty() == file.theirs.empty()) return std::nullopt;
  if (!file.path.ends_with(".md")) return std::nullopt;
  std::string abs = platform::JoinPath({st.WorktreeRoot, file.path});
  std::vector<std::string> roots = st.IssueRoots();
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!abs.starts_with(roots[i] + "/")) continue;
    std::string mirrored = platform::JoinPath({roots[roots.size() - 1 - i], abs.substr(roots[i].size() + 1)});
    if (mirrored == abs || unmerged.contains(st.Relative(mirrored))) return std::nullopt;
    return splitIssue{file, abs, roots[i], mirrored};
  }
  return std::nullopt;
}

Result<std::string> readBaseBlob(const store::Store& st, const gitx::UnmergedFile& file) {
  auto blobs = gitx::ReadBlobs(st.WorktreeRoot, {file.base}, baseBlobLimit);
  if (!blobs) return Fail(blobs.error());
  const gitx::Blob& blob = (*blobs)[file.base];
  if (blob.err)
    return Fail(platform::Wrapped(fmt::format("read the common ancestor of {}: {}", file.path, blob.err.Message()),
                                  {blob.err}));
  return blob.data;
}

void removeEmptiedDirs(const std::string& dir, const std::string& root) {
  std::string d = dir;
  while (d != root && d.starts_with(root + "/")) {
    if (!nodefile::RemoveEmptyDir(d)) return;
    d = platform::Dir(d);
  }
}

namespace {

// The split Issues among the unmerged files of the Issue roots.
Result<std::vector<splitIssue>> splitIssues(const store::Store& st, const std::vector<std::string>& pathspecs) {
  auto files = gitx::UnmergedFiles(st.WorktreeRoot, pathspecs);
  if (!files) return Fail(files.error());
  std::unordered_set<std::string> unmerged;
  for (const gitx::UnmergedFile& f : *files) unmerged.insert(f.path);
  std::vector<splitIssue> out;
  for (const gitx::UnmergedFile& f : *files)
    if (auto split = findSplitIssue(st, f, unmerged)) out.push_back(std::move(*split));
  return out;
}

}  // namespace

Result<bool> HasSplitIssues(const store::Store& st) {
  if (!st.ClosedRootInUse()) return false;
  std::vector<std::string> pathspecs = st.IssuesPathspec();
  if (pathspecs.empty()) return false;
  auto found = splitIssues(st, pathspecs);
  if (!found) return Fail(found.error());
  return !found->empty();
}

Rejoins Rejoin(const store::Store& st) {
  Rejoins out;
  // A store with nothing to rejoin is left without the write lock, so its
  // check never waits for a writer and never needs the lock file.
  auto isSplit = HasSplitIssues(st);
  if (!isSplit) {
    out.Err = isSplit.error();
    return out;
  }
  if (!*isSplit) return out;
  // The copies are found again, read, merged and removed under the write
  // lock, so no writer of this program changes either between the read and
  // the merge.
  auto lock = nodestore::LockWrites(nodestore::SiteOf(st));
  if (!lock) {
    out.Err = lock.error();
    return out;
  }
  auto found = splitIssues(st, st.IssuesPathspec());
  if (!found) {
    out.Err = found.error();
    return out;
  }
  std::vector<Rejoined> done;
  for (const splitIssue& split : *found) {
    auto r = rejoinIssue(st, split);
    if (!r) {
      out.Err = r.error();
      break;
    }
    if (*r) done.push_back(std::move(**r));
  }
  out.Done = sortedRejoins(std::move(done));
  return out;
}

}  // namespace dornic::check
