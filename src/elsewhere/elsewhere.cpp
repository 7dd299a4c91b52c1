/*
 * Reports the Issue files that differ from HEAD on other recent, unmerged branches. Scan narrows
 * the branch list by age, by merge state and by local and remote twins, then scanBranches diffs
 * the remaining branches in parallel. Modified entries get their status from the branch's copy,
 * read in batches, and the results are joined in branch order. Failures of git or of parsing
 * become warnings in the Report, so one bad branch does not hide the others. mirror, withMirrors
 * and joinMoves let a file moved between the open and closed roots count as one file.
 */
#include "elsewhere/elsewhere.h"

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "issue/issue.h"
#include "platform/parallel.h"
#include "tree/errors.h"

namespace dornic::elsewhere {

// Both calls go through these variables, and changedFiles is called from several threads at once.
// Assign them only while no scan is running, and only to functions that bear concurrent calls.
ChangedFilesFunc changedFiles = gitx::ChangedFiles;
ReadBlobsFunc readBlobs = gitx::ReadBlobs;

std::string Entry::String() const {
  // A modified entry whose status could not be read falls back to the change word.
  const std::string& state = Change == ChangeModified && !Status.empty() ? Status : Change;
  return fmt::format("{}: {} on {} (unmerged)", ID, state, Branch);
}

void to_json(nlohmann::ordered_json& j, const Entry& e) {
  j = nlohmann::ordered_json::object();
  j["id"] = e.ID;
  j["branch"] = e.Branch;
  j["change"] = e.Change;
  // The key is left out, not written empty, when no status was read. Members print in the order
  // they are assigned here.
  if (!e.Status.empty()) j["status"] = e.Status;
  j["path"] = e.Path;
}

namespace {

// One branch's entries and warnings; a set drop flag keeps its entry out.
// blobs holds each entry's blob id on the branch, as the diff gave it.
struct branchScan {
  // Entries, isDropped and blobs run in parallel, one element per entry; whoever adds an entry
  // must add to all three.
  gitx::Branch branch;
  Report found;
  std::vector<bool> isDropped;
  std::vector<std::string> blobs;
};

// A modified entry whose branch copy is read for its status.
struct branchCopy {
  // Points into the vector of scans, which must not be resized or have its entries moved out while
  // copies are in use.
  branchScan* scan;
  std::size_t index;
  const std::string& path() const { return scan->found.Entries[index].Path; }
  // The branch copy by its blob id, which git reads without walking the
  // tip's trees; by tip and path when the diff gave none.
  std::string object() const {
    const std::string& blob = scan->blobs[index];
    return blob.empty() ? name() : blob;
  }
  // What warnings call the copy: the tip, ":" and the path, which tell the
  // reader the branch and the file where a bare blob id tells nothing.
  std::string name() const { return scan->branch.commit + ":" + path(); }
  bool hasLineBreak() const { return path().find('\n') != std::string::npos; }
};

// The branches other than the checked-out one and its upstream whose tips
// are strictly newer than the window's start, in git's order.
std::vector<gitx::Branch> otherRecentBranches(const std::vector<gitx::Branch>& branches, const Options& opts) {
  auto cutoff = opts.Now - opts.Days * day;
  std::string upstream;
  for (const auto& b : branches)
    if (b.isCurrent) upstream = b.upstream;
  std::vector<gitx::Branch> out;
  for (const auto& b : branches) {
    // With no current branch, or one without an upstream, upstream is empty and no remote branch
    // is left out here.
    if (b.isCurrent || (b.isRemote && !upstream.empty() && b.ref == upstream)) continue;
    if (b.tip > cutoff) out.push_back(b);
  }
  return out;
}

Result<std::vector<gitx::Branch>> unmergedBranches(const Options& opts, std::vector<gitx::Branch> candidates) {
  auto refs = gitx::UnmergedRefs(opts.WorktreeRoot, "HEAD");
  if (!refs) return platform::Fail(refs.error());
  std::unordered_set<std::string> unmerged(refs->begin(), refs->end());
  std::erase_if(candidates, [&](const gitx::Branch& b) { return !unmerged.contains(b.ref); });
  return candidates;
}

// Which of a local branch and its remote-tracking twin adds nothing: the
// full ref to drop, or "" when they diverged (or ancestry could not be told).
std::string redundantRef(const Options& opts, const gitx::Branch& local, const gitx::Branch& remote, Report& report) {
  // Equal commits are settled without running git, and the local name is the one kept.
  if (local.commit == remote.commit) return remote.ref;
  auto behind = gitx::IsAncestor(opts.WorktreeRoot, remote.ref, local.ref);
  // A failed ancestry check gives a warning and keeps both branches, so an Issue may be listed
  // twice but not lost.
  if (!behind) {
    report.warn("branch {}: {}", remote.name, behind.error().Message());
    return {};
  }
  if (*behind) return remote.ref;
  auto ahead = gitx::IsAncestor(opts.WorktreeRoot, local.ref, remote.ref);
  if (!ahead) {
    report.warn("branch {}: {}", local.name, ahead.error().Message());
    return {};
  }
  if (*ahead) return local.ref;
  return {};
}

std::vector<gitx::Branch> withoutDuplicates(const Options& opts, std::vector<gitx::Branch> candidates,
                                            Report& report) {
  // Holds pointers into candidates, so nothing may be erased from it until the loop over the
  // remotes is done.
  std::unordered_map<std::string, const gitx::Branch*> locals;
  for (const auto& b : candidates)
    if (!b.isRemote) locals.emplace(b.name, &b);
  std::unordered_set<std::string> dropped;
  for (const auto& b : candidates) {
    if (!b.isRemote) continue;
    // Cuts at the first slash only, so "origin/fix/login" looks for the local branch "fix/login".
    std::size_t slash = b.name.find('/');
    if (slash == std::string::npos) continue;
    auto twin = locals.find(b.name.substr(slash + 1));
    if (twin == locals.end()) continue;
    if (std::string ref = redundantRef(opts, *twin->second, b, report); !ref.empty()) dropped.insert(ref);
  }
  std::erase_if(candidates, [&](const gitx::Branch& b) { return dropped.contains(b.ref); });
  return candidates;
}

branchScan listChanges(const Options& opts, const gitx::Branch& branch, const std::vector<std::string>& pathspecs) {
  branchScan scan{branch, {}, {}, {}};
  auto changes = changedFiles(opts.WorktreeRoot, "HEAD", branch.ref, pathspecs);
  if (!changes) {
    scan.found.warn("branch {}: {}", branch.name, changes.error().Message());
    return scan;
  }
  for (auto& c : joinMoves(opts.Roots, std::move(*changes))) {
    // The id is taken before c.path is moved into the entry. Paths that give no id are skipped in
    // both Entries and blobs, which keeps them in step.
    std::string id = issueID(c.path);
    if (id.empty()) continue;
    scan.found.Entries.push_back({std::move(id), branch.name, std::move(c.kind), "", std::move(c.path)});
    scan.blobs.push_back(std::move(c.blob));
  }
  scan.isDropped.assign(scan.found.Entries.size(), false);
  return scan;
}

std::vector<branchScan> listAllChanges(const Options& opts, const std::vector<gitx::Branch>& branches,
                                       const std::vector<std::string>& pathspecs) {
  std::vector<branchScan> slots(branches.size());
  // hardware_concurrency may return 0, hence the floor of one worker.
  std::size_t workers = std::min<std::size_t>(branches.size(), std::max(1u, std::thread::hardware_concurrency()));
  // Each call writes only its own slot, so no lock is needed and the order of branches does not
  // depend on which diff ends first.
  platform::ForEachIndex(branches.size(), workers,
                         [&](std::size_t i) { slots[i] = listChanges(opts, branches[i], pathspecs); });
  return slots;
}

void setStatus(const branchCopy& copy, const gitx::Blob& blob) {
  Report& found = copy.scan->found;
  const std::string& name = copy.scan->branch.name;
  // Tested before the general error, because an oversized copy drops its entry while other
  // failures keep the entry without a status.
  if (platform::Is(blob.err, gitx::ErrBlobTooLarge)) {
    found.warn("branch {}: {}: {}", name, copy.path(), tree::ErrTooLarge.Message());
    copy.scan->isDropped[copy.index] = true;
    return;
  }
  if (blob.err) {
    found.warn("branch {}: {}", name, blob.err.Message());
    return;
  }
  auto parsed = issue::Parse(name + ":" + copy.path(), blob.data);
  if (!parsed) {
    found.warn("branch {}: {}", name, parsed.error().Message());
    return;
  }
  found.Entries[copy.index].Status = parsed->Status;
}

void readStatuses(const Options& opts, std::span<const branchCopy> copies) {
  // Copies whose path holds a line break are not requested; the loop below gives them errLineBreak
  // instead.
  std::vector<std::string> objects;
  for (const auto& c : copies)
    if (!c.hasLineBreak()) objects.push_back(c.object());
  auto blobs = readBlobs(opts.WorktreeRoot, objects, maxBranchCopySize);
  for (const auto& c : copies) {
    gitx::Blob blob;
    if (c.hasLineBreak())
      blob.err = platform::Wrap(errLineBreak, c.path());
    else if (!blobs)
      blob.err = blobs.error();
    else if (auto it = blobs->find(c.object()); it != blobs->end())
      blob = it->second;
    else
      blob.err = platform::Wrap(gitx::ErrBlobMissing, c.name());
    // Swaps a leading blob id for the tip and path: "3f2a: unreadable" becomes "9c1e:issues/a.md:
    // unreadable". The old error stays wrapped inside, so setStatus can still recognise
    // ErrBlobTooLarge.
    if (std::string text = blob.err.Message(); text.starts_with(c.object() + ": ") && c.object() != c.name())
      blob.err = platform::Wrapped(c.name() + text.substr(c.object().size()), {blob.err});
    setStatus(c, blob);
  }
}

void scanBranches(const Options& opts, const std::vector<gitx::Branch>& branches,
                  const std::vector<std::string>& pathspecs, Report& report) {
  std::vector<branchScan> scans = listAllChanges(opts, branches, pathspecs);
  std::vector<branchCopy> copies;
  for (auto& s : scans)
    for (std::size_t i = 0; i < s.found.Entries.size(); i++)
      if (s.found.Entries[i].Change == ChangeModified) copies.push_back({&s, i});
  // The last batch may be short: 5 copies in batches of 2 would be read as 2, 2 and 1.
  for (std::size_t at = 0; at < copies.size(); at += copiesPerBatch)
    readStatuses(opts, std::span(copies).subspan(at, std::min(copiesPerBatch, copies.size() - at)));
  // Entries are moved out only after the last batch, since the copies read their paths from them.
  for (auto& s : scans) {
    for (std::size_t i = 0; i < s.found.Entries.size(); i++)
      if (!s.isDropped[i]) report.Entries.push_back(std::move(s.found.Entries[i]));
    for (auto& w : s.found.Warnings) report.Warnings.push_back(std::move(w));
  }
}

}  // namespace

std::string mirror(const Roots& roots, std::string_view path) {
  if (!roots.isSet()) return {};
  auto swap = [&](const std::string& from, const std::string& to) -> std::optional<std::string> {
    if (path == from) return to;
    // The slash test keeps a root from matching a longer sibling name. With the roots "issues" and
    // "issues-closed", the path "issues-closed/a.md" would otherwise match the open root first and
    // give "issues-closed-closed/a.md".
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/')
      return to + std::string(path.substr(from.size()));
    return std::nullopt;
  };
  if (auto m = swap(roots.Open, roots.Closed)) return *m;
  if (auto m = swap(roots.Closed, roots.Open)) return *m;
  return {};
}

// A diff limited to one root would show a moved file as merely added or removed; with both roots,
// joinMoves sees the two halves. A mirror already in the list is not added again.
std::vector<std::string> withMirrors(const Roots& roots, const std::vector<std::string>& pathspecs) {
  std::vector<std::string> out = pathspecs;
  for (const auto& p : pathspecs) {
    std::string m = mirror(roots, p);
    if (!m.empty() && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(std::move(m));
  }
  return out;
}

std::vector<gitx::FileChange> joinMoves(const Roots& roots, std::vector<gitx::FileChange> changes) {
  // Collected in a pass of its own, so a removal finds its addition whichever comes first in the
  // diff.
  std::unordered_set<std::string> added;
  for (const auto& c : changes)
    if (c.kind == ChangeAdded) added.insert(c.path);
  std::unordered_map<std::string, std::string> formerBlob;
  std::vector<bool> dropped(changes.size(), false);
  for (std::size_t i = 0; i < changes.size(); i++) {
    if (changes[i].kind != ChangeRemoved) continue;
    std::string m = mirror(roots, changes[i].path);
    if (m.empty() || !added.contains(m)) continue;
    formerBlob[m] = changes[i].blob;
    dropped[i] = true;
  }
  std::vector<gitx::FileChange> out;
  for (std::size_t i = 0; i < changes.size(); i++) {
    if (dropped[i]) continue;
    auto& c = changes[i];
    if (c.kind == ChangeAdded)
      if (auto f = formerBlob.find(c.path); f != formerBlob.end()) {
        // Equal blobs mean the file moved without a change, so nothing is reported. Removing
        // issues/a.md with blob 11 and adding issues-closed/a.md with blob 22 gives one modified
        // entry at the new path.
        if (f->second == c.blob) continue;
        c.kind = ChangeModified;
      }
    out.push_back(std::move(c));
  }
  return out;
}

std::string issueID(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "issues/fix-1.md" gives "fix-1". Names starting with a dot are refused, which covers a bare
  // ".md", so a returned id is never empty by accident.
  if (name.starts_with('.') || name.size() <= 2 || !name.ends_with(".md")) return {};
  return std::string(name.substr(0, name.size() - 3));
}

Report Scan(const Options& opts) {
  Report report;
  // Days of 0 turns the scan off before any git call.
  if (opts.Days == 0) return report;
  auto branches = opts.Branches ? opts.Branches() : gitx::Branches(opts.WorktreeRoot);
  if (!branches) {
    report.warn("list branches: {}", branches.error().Message());
    return report;
  }
  std::vector<gitx::Branch> candidates = otherRecentBranches(*branches, opts);
  // The age test needs only the branch list, so a repository without other recent branches stops
  // here, before HEAD is resolved.
  if (candidates.empty()) return report;
  auto head = gitx::ResolveCommit(opts.WorktreeRoot, "HEAD");
  if (!head) {
    report.warn("resolve HEAD: {}", head.error().Message());
    return report;
  }
  // An empty result is no error: it stands for a HEAD without a commit, which leaves nothing to
  // diff against.
  if (head->empty()) {
    report.warn("HEAD has no commit yet; other branches not compared");
    return report;
  }
  auto unmerged = unmergedBranches(opts, std::move(candidates));
  if (!unmerged) {
    report.warn("list unmerged branches: {}", unmerged.error().Message());
    return report;
  }
  std::vector<std::string> pathspecs = withMirrors(opts.Roots, opts.Pathspecs);
  // Runs on the unmerged branches only, which keeps down the ancestry checks; its warnings come
  // before those of the branch scans.
  std::vector<gitx::Branch> scanned = withoutDuplicates(opts, std::move(*unmerged), report);
  scanBranches(opts, scanned, pathspecs, report);
  return report;
}

}  // namespace dornic::elsewhere
