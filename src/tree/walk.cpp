#include "tree/walk.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "nodefile/fs.h"
#include "nodefile/read.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "tree/ids.h"

namespace dornic::tree {

const std::size_t walkWorkers = [] {
  std::size_t n = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(n, 1, 8);
}();

using platform::Result;

std::function<Result<std::vector<nodefile::DirEntry>>(const std::string&)> readDir = nodefile::ReadDir;

namespace {

// Whether readDir is still the system's listing.
bool isSystemListing() {
  auto* f = readDir.target<decltype(&nodefile::ReadDir)>();
  return f != nullptr && *f == &nodefile::ReadDir;
}

// nodefile::Disk with its listing replaced by readDir.
class treeDisk final : public nodefile::FS {
 public:
  Result<> CreateFile(const std::string& path, std::string_view content) override {
    return disk_.CreateFile(path, content);
  }
  Result<nodefile::FileInfo> Lstat(const std::string& path) override { return disk_.Lstat(path); }
  Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& dir) override { return readDir(dir); }
  Result<std::string> ReadRegularFile(const std::string& path) override { return disk_.ReadRegularFile(path); }
  Result<> ReplaceFile(const std::string& path, std::string_view content) override {
    return disk_.ReplaceFile(path, content);
  }
  Result<nodefile::FileInfo> Stat(const std::string& path) override { return disk_.Stat(path); }
  // The disk's own listing, unless readDir was replaced: then the entries
  // come from readDir.
  Result<std::unique_ptr<nodefile::Listing>> List(const std::string& dir) override {
    return isSystemListing() ? disk_.List(dir) : FS::List(dir);
  }

 private:
  nodefile::Disk disk_;
};

}  // namespace

nodefile::FS& diskFS() {
  static treeDisk disk;
  return disk;
}

namespace {

using nodefile::DirEntry;
using nodefile::FileInfo;
using platform::Fail;

// One directory copy of a level. A probe was not in its root's listing of
// the parent when the level was formed: it is never listed by the walk and
// serves only the change test.
struct rootDir {
  std::string root;
  std::string path;
  bool isProbe = false;
  // Below the roots: the parent's listing, still open, and the name in it,
  // so the directory is found from its parent instead of from the path's
  // start; none where the parent's listing was not kept.
  nodefile::Listing* parent = nullptr;
  std::string name;
  std::size_t depth = 0;
};

// Levels this deep and deeper do not keep their directories open for their
// children, so a deep tree holds a bounded number of descriptors.
constexpr std::size_t keptListingDepth = 32;

struct leftOutFile {
  platform::Error problem;
  std::string reason;
};

bool isHidden(const DirEntry& e) { return e.name.starts_with('.'); }
bool isNodeFileName(std::string_view name) { return name.ends_with(".md"); }
bool isRegularType(const DirEntry& e) { return !nodefile::IsNotRegular(e.mode); }

// Regular files of other names (README.txt, x.MD) are ignored; non-regular
// entries are reported whatever their names.
bool isSkippedEntry(const DirEntry& e) {
  if (isHidden(e)) return true;
  if (e.IsDir()) return false;
  if (isNodeFileName(e.name)) return false;
  return isRegularType(e);
}

bool byName(const DirEntry& a, const DirEntry& b) { return a.name < b.name; }

// What a listed name is joined to in dir. Below the roots every directory
// path was joined and so is clean already.
std::string entryPrefix(const std::string& dir, bool isRoot) {
  return isRoot ? nodefile::EntryPrefix(dir) : dir + "/";
}

bool contains(const std::vector<DirEntry>& sortedEntries, const std::string& name) {
  auto it = std::lower_bound(sortedEntries.begin(), sortedEntries.end(), name,
                             [](const DirEntry& e, const std::string& n) { return e.name < n; });
  return it != sortedEntries.end() && it->name == name;
}

// Below this many node file candidates a directory's entries take their
// status on the calling thread: starting workers costs more than the stats.
constexpr std::size_t parallelStatMinimum = 64;
// A level with at least this many child directories walks their subtrees on
// up to walkWorkers threads; the levels below it stay on their thread.
constexpr std::size_t parallelChildMinimum = 32;

// The entries of one listed directory with their file status, fetched ahead
// on up to walkWorkers threads when the directory holds many node file
// candidates, else on first use. Each worker writes only the slots it took.
class statted {
 public:
  statted(nodefile::Listing& listing, const std::vector<DirEntry>& entries)
      : listing_(listing), entries_(entries), infos_(entries.size()) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!isSkippedEntry(entries[i]) && !entries[i].IsDir() && isRegularType(entries[i])) candidates.push_back(i);
    if (walkWorkers < 2 || candidates.size() < parallelStatMinimum) return;
    platform::ForEachIndex(candidates.size(), walkWorkers, [&](std::size_t k) { fetch(candidates[k]); });
  }

  const Result<FileInfo>& info(std::size_t i) {
    if (!infos_[i]) fetch(i);
    return *infos_[i];
  }
  // The status taken by info(i), moved out; empty when it failed.
  std::optional<FileInfo> take(std::size_t i) {
    if (!infos_[i] || !*infos_[i]) return std::nullopt;
    return std::move(**infos_[i]);
  }

 private:
  void fetch(std::size_t i) { infos_[i] = listing_.Lstat(entries_[i].name); }

  nodefile::Listing& listing_;
  const std::vector<DirEntry>& entries_;
  std::vector<std::optional<Result<FileInfo>>> infos_;
};

class treeWalker {
 public:
  treeWalker(nodefile::FS& fsys, const StopFunc& stopAt, std::atomic<bool>& isStopped, Unlisted unlisted)
      : fsys(fsys), stopAt(stopAt), isStopped(isStopped), unlisted(unlisted) {}

  Result<> walk(const std::vector<rootDir>& copies, const std::string& parentID);
  Result<> dropLinkedCopies();

  nodefile::FS& fsys;
  const StopFunc& stopAt;
  std::atomic<bool>& isStopped;  // shared by the walkers of one walk
  Unlisted unlisted;
  WalkResult out;
  bool isChanged = false;
  bool isInsidePool = false;

 private:
  // What one level keeps while its copies are listed.
  struct level {
    bool isRoot = false;                     // the copies are the roots as given
    std::vector<std::string_view> validIDs;  // views into listed; sorted once every copy is listed
    std::unordered_map<std::string, std::string> reasons;        // id -> first left-out reason
    std::unordered_map<std::string, std::vector<std::size_t>> holders;  // child name -> copy indexes
    std::vector<std::string> childNames;                          // first-seen order
    std::vector<std::vector<DirEntry>> listed;                    // per copy, sorted by name
    std::vector<std::optional<FileInfo>> settled;                 // per copy, the listing's SettledStatus
    std::vector<std::unique_ptr<nodefile::Listing>> open;         // per copy, kept for the children
  };

  // Whether a listing or a status that failed with err is skipped, the walk
  // going on.
  bool isSkippedUnlisted(const platform::Error& err) const {
    return unlisted == Unlisted::SkipUnreadable && platform::Is(err, platform::ErrPermission);
  }
  // Names a directory the walk skips for want of permission, once.
  void nameUnreadable(const std::string& path) {
    if (out.Unreadable.empty() || out.Unreadable.back() != path) out.Unreadable.push_back(path);
  }
  Result<> addFile(const rootDir& copy, std::string path, const DirEntry& e, std::size_t i, statted& infos,
                   const std::string& parentID, level& lv);
  Result<std::optional<leftOutFile>> leftOutFileOf(const DirEntry& e, const std::string& id, std::size_t i,
                                                   statted& infos);
  Result<bool> gainsNodeFile(const std::vector<rootDir>& copies, std::size_t count, const level& lv);
  std::vector<rootDir> childCopies(const std::vector<rootDir>& copies, const level& lv, const std::string& name);
  Result<> walkChild(const std::vector<rootDir>& copies, const level& lv, const std::string& name);
  Result<> walkChildrenInPool(const std::vector<rootDir>& copies, const level& lv,
                              const std::vector<std::string>& names);
  bool haveSameBytes(const std::string& path, const std::string& other);
};

Result<> treeWalker::walk(const std::vector<rootDir>& copies, const std::string& parentID) {
  if (isStopped.load(std::memory_order_relaxed)) return Fail(ErrWalkStopped);
  level lv;
  lv.isRoot = parentID.empty();
  lv.listed.resize(copies.size());
  lv.settled.resize(copies.size());
  lv.open.resize(copies.size());
  for (std::size_t c = 0; c < copies.size(); ++c) {
    const rootDir& copy = copies[c];
    if (copy.isProbe) continue;
    auto listing = copy.parent ? copy.parent->List(copy.name) : fsys.List(copy.path);
    if (!listing) {
      // A directory that vanished after its parent was listed.
      if (!parentID.empty() && platform::Is(listing.error(), platform::ErrNotExist)) continue;
      if (isSkippedUnlisted(listing.error())) {
        nameUnreadable(copy.path);
        continue;
      }
      return Fail(listing.error());
    }
    // The entries are kept for the change test and the child copies.
    std::vector<DirEntry>& listed = lv.listed[c] = std::move((*listing)->Entries);
    if (!std::is_sorted(listed.begin(), listed.end(), byName)) std::sort(listed.begin(), listed.end(), byName);
    lv.settled[c] = std::move((*listing)->SettledStatus);
    std::string prefix = entryPrefix(copy.path, lv.isRoot);
    statted infos(**listing, listed);
    bool hasChildDir = false;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const DirEntry& e = listed[i];
      if (isSkippedEntry(e)) continue;
      if (e.IsDir()) {
        auto [it, isNew] = lv.holders.try_emplace(e.name);
        if (isNew) lv.childNames.push_back(e.name);
        it->second.push_back(c);
        hasChildDir = true;
        continue;
      }
      if (auto r = addFile(copy, prefix + e.name, e, i, infos, parentID, lv); !r) {
        if (!isSkippedUnlisted(r.error())) return r;
        // A file whose status is refused is skipped and its directory
        // named; its children directory is still walked, so every Note
        // that can be read below it is.
        nameUnreadable(copy.path);
        if (isNodeFileName(e.name)) lv.validIDs.push_back(std::string_view(e.name).substr(0, e.name.size() - 3));
      }
    }
    if (hasChildDir && copy.depth < keptListingDepth) lv.open[c] = std::move(*listing);
  }
  std::sort(lv.validIDs.begin(), lv.validIDs.end());
  if (!isChanged && copies.size() >= 2) {
    auto gained = gainsNodeFile(copies, copies.size() - 1, lv);
    if (!gained) return Fail(gained.error());
    isChanged = *gained;
  }

  std::vector<std::string> names = lv.childNames;
  std::sort(names.begin(), names.end());
  if (!isInsidePool && walkWorkers >= 2 && names.size() >= parallelChildMinimum)
    return walkChildrenInPool(copies, lv, names);
  for (const std::string& name : names)
    if (auto r = walkChild(childCopies(copies, lv, name), lv, name); !r) return r;
  return {};
}

Result<> treeWalker::addFile(const rootDir& copy, std::string path, const DirEntry& e, std::size_t i,
                             statted& infos, const std::string& parentID, level& lv) {
  bool isNodeFile = isNodeFileName(e.name);
  std::string id = isNodeFile ? e.name.substr(0, e.name.size() - 3) : e.name;
  auto left = leftOutFileOf(e, id, i, infos);
  if (!left) return Fail(left.error());
  if (*left) {
    out.Problems.push_back(std::make_shared<const Error>(path, "", "", (*left)->problem));
    if (isNodeFile) lv.reasons.try_emplace(id, (*left)->reason);
    return {};
  }
  // The id as a view of the listed name, which the level keeps unchanged.
  lv.validIDs.push_back(std::string_view(e.name).substr(0, id.size()));
  out.Nodes.push_back(Node{std::move(id), std::move(path), parentID, {}});
  out.NodeRoots.push_back(copy.root);
  out.NodeStats.push_back(infos.take(i));
  if (stopAt && out.NodeStats.back() && stopAt(out.Nodes.back().Path, *out.NodeStats.back())) {
    isStopped.store(true, std::memory_order_relaxed);
    return Fail(ErrWalkStopped);
  }
  return {};
}

Result<std::optional<leftOutFile>> treeWalker::leftOutFileOf(const DirEntry& e, const std::string& id,
                                                             std::size_t i, statted& infos) {
  if (!isRegularType(e)) return leftOutFile{ErrNotRegular, "is not a regular file"};
  if (auto err = ValidateID(id)) return leftOutFile{err, "has an invalid id"};
  const Result<FileInfo>& info = infos.info(i);
  if (!info) {
    // Gone since the listing: it stays a node, and loading notices when it
    // reads the file.
    if (platform::Is(info.error(), platform::ErrNotExist)) return std::nullopt;
    return Fail(info.error());
  }
  if (info->size > static_cast<std::int64_t>(nodefile::MaxNodeFileSize))
    return leftOutFile{ErrTooLarge, "is larger than 1 MiB"};
  return std::nullopt;
}

// Whether one of the first count copies (probes included) gained an entry
// that would have been walked since it was listed. Copies that are gone
// now are skipped; a listing that fails otherwise is returned. A copy whose
// settled status still matches has surely not changed and is not listed
// again.
Result<bool> treeWalker::gainsNodeFile(const std::vector<rootDir>& copies, std::size_t count, const level& lv) {
  for (std::size_t c = 0; c < count; ++c) {
    if (lv.settled[c]) {
      const rootDir& copy = copies[c];
      auto now = copy.parent ? copy.parent->Stat(copy.name) : fsys.Stat(copy.path);
      if (now && nodefile::HasSameStamp(*lv.settled[c], *now)) continue;
    }
    auto entries = fsys.ReadDir(copies[c].path);
    if (!entries) {
      if (platform::IsAbsent(entries.error())) continue;
      return Fail(entries.error());
    }
    for (const DirEntry& e : *entries)
      if (!contains(lv.listed[c], e.name) && !e.IsDir() && !isSkippedEntry(e)) return true;
  }
  return false;
}

// The copies of a child directory: for each copy up to its last holder, the
// holder's directory, or a probe where the copy's listing did not hold the
// name at all (a non-directory of that name gives nothing).
std::vector<rootDir> treeWalker::childCopies(const std::vector<rootDir>& copies, const level& lv,
                                            const std::string& name) {
  const std::vector<std::size_t>& holders = lv.holders.at(name);
  std::vector<rootDir> out;
  std::size_t h = 0;
  for (std::size_t c = 0; c <= holders.back(); ++c) {
    std::string path = entryPrefix(copies[c].path, lv.isRoot) + name;
    bool isHolder = h < holders.size() && holders[h] == c;
    if (!isHolder && contains(lv.listed[c], name)) continue;
    out.push_back({copies[c].root, std::move(path), !isHolder, lv.open[c].get(), name, copies[c].depth + 1});
    if (isHolder) ++h;
  }
  return out;
}

Result<> treeWalker::walkChild(const std::vector<rootDir>& copies, const level& lv, const std::string& name) {
  if (std::binary_search(lv.validIDs.begin(), lv.validIDs.end(), name)) return walk(copies, name);
  platform::Error err;
  if (auto it = lv.reasons.find(name); it != lv.reasons.end()) {
    err = invalidIDDirectoryError(name, it->second);
  } else {
    err = platform::Wrapped(fmt::format("{}: no {}.md beside it; left out", ErrOrphanDirectory.Message(), name),
                            {ErrOrphanDirectory});
  }
  for (const rootDir& copy : copies)
    if (!copy.isProbe) out.Problems.push_back(std::make_shared<const Error>(copy.path, "", "", err));
  return {};
}

// Each child subtree is walked by a walker of its own into its own slot;
// the slots are then joined in name order, so the result and the first
// error met are those of the walk on one thread.
Result<> treeWalker::walkChildrenInPool(const std::vector<rootDir>& copies, const level& lv,
                                        const std::vector<std::string>& names) {
  std::vector<treeWalker> subs;
  subs.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    subs.emplace_back(fsys, stopAt, isStopped, unlisted);
    subs.back().isChanged = isChanged;
    subs.back().isInsidePool = true;
  }
  std::vector<Result<>> results(names.size());
  platform::ForEachIndex(names.size(), walkWorkers, [&](std::size_t k) {
    results[k] = subs[k].walkChild(subs[k].childCopies(copies, lv, names[k]), lv, names[k]);
  });
  std::size_t total = out.Nodes.size();
  for (const treeWalker& sub : subs) total += sub.out.Nodes.size();
  out.Nodes.reserve(total);
  out.NodeRoots.reserve(total);
  out.NodeStats.reserve(total);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!results[k]) return results[k];
    WalkResult& part = subs[k].out;
    std::move(part.Nodes.begin(), part.Nodes.end(), std::back_inserter(out.Nodes));
    std::move(part.NodeRoots.begin(), part.NodeRoots.end(), std::back_inserter(out.NodeRoots));
    std::move(part.NodeStats.begin(), part.NodeStats.end(), std::back_inserter(out.NodeStats));
    std::move(part.Unreadable.begin(), part.Unreadable.end(), std::back_inserter(out.Unreadable));
    for (auto& problem : part.Problems) out.Problems.push_back(std::move(problem));
    isChanged = isChanged || subs[k].isChanged;
  }
  return {};
}

bool treeWalker::haveSameBytes(const std::string& path, const std::string& other) {
  auto a = fsys.ReadRegularFile(path);
  if (!a) return false;
  auto b = fsys.ReadRegularFile(other);
  return b && *a == *b;
}

// Two names of one file with one id: the later name in walk order is a
// linked copy of the earlier. Nodes whose files are gone stay nodes; a
// status that cannot be read otherwise is returned.
Result<> treeWalker::dropLinkedCopies() {
  // Ids are nearly always unique. Their hashes are sorted, which is cheap,
  // and only the nodes of an id met more than once get a group.
  std::vector<std::pair<std::size_t, std::size_t>> hashes;  // hash of the id, node
  hashes.reserve(out.Nodes.size());
  for (std::size_t i = 0; i < out.Nodes.size(); ++i)
    hashes.emplace_back(std::hash<std::string_view>{}(out.Nodes[i].ID), i);
  std::sort(hashes.begin(), hashes.end());
  std::unordered_map<std::string_view, std::vector<std::size_t>> byID;
  for (std::size_t k = 0; k < hashes.size();) {
    std::size_t end = k + 1;
    while (end < hashes.size() && hashes[end].first == hashes[k].first) ++end;
    // Within a run of one hash, nodes are in walk order.
    for (std::size_t a = k; a + 1 < end; ++a) {
      std::string_view id = out.Nodes[hashes[a].second].ID;
      if (byID.contains(id)) continue;
      std::vector<std::size_t> group{hashes[a].second};
      for (std::size_t b = a + 1; b < end; ++b)
        if (out.Nodes[hashes[b].second].ID == id) group.push_back(hashes[b].second);
      if (group.size() > 1) byID.emplace(id, std::move(group));
    }
    k = end;
  }
  std::vector<std::optional<std::string>> copyOf(out.Nodes.size());
  bool found = false;
  for (const auto& [id, group] : byID) {
    std::vector<std::pair<std::string, FileInfo>> distinct;
    for (std::size_t i : group) {
      const std::string& path = out.Nodes[i].Path;
      auto st = fsys.Lstat(path);
      if (!st) {
        if (platform::IsAbsent(st.error())) continue;
        return Fail(st.error());
      }
      auto same = std::find_if(distinct.begin(), distinct.end(),
                               [&](const auto& d) { return nodefile::SameFile(d.second, *st); });
      if (same != distinct.end() && haveSameBytes(path, same->first)) {
        copyOf[i] = same->first;
        found = true;
      } else {
        distinct.emplace_back(path, *st);
      }
    }
  }
  if (!found) return {};
  std::vector<Node> nodes;
  std::vector<std::string> roots;
  std::vector<std::optional<FileInfo>> stats;
  for (std::size_t i = 0; i < out.Nodes.size(); ++i) {
    if (copyOf[i]) {
      out.LinkedCopies.push_back({std::move(out.Nodes[i]), std::move(*copyOf[i])});
      continue;
    }
    nodes.push_back(std::move(out.Nodes[i]));
    roots.push_back(std::move(out.NodeRoots[i]));
    stats.push_back(std::move(out.NodeStats[i]));
  }
  out.Nodes = std::move(nodes);
  out.NodeRoots = std::move(roots);
  out.NodeStats = std::move(stats);
  return {};
}

Result<WalkResult> walkRoots(nodefile::FS& fsys, const std::vector<rootDir>& present, const StopFunc& stopAt,
                             Unlisted unlisted) {
  std::atomic<bool> isStopped = false;
  treeWalker w(fsys, stopAt, isStopped, unlisted);
  if (!present.empty()) {
    if (auto r = w.walk(present, ""); !r) return Fail(r.error());
    if (auto r = w.dropLinkedCopies(); !r) return Fail(r.error());
  }
  if (w.isChanged) {
    // A node file appeared while a level was walked: walk once more from
    // scratch, and let that result stand.
    treeWalker again(fsys, stopAt, isStopped, unlisted);
    if (auto r = again.walk(present, ""); !r) return Fail(r.error());
    if (auto r = again.dropLinkedCopies(); !r) return Fail(r.error());
    return std::move(again.out);
  }
  return std::move(w.out);
}

}  // namespace

Result<WalkResult> walkTree(nodefile::FS& fsys, const std::vector<std::string>& roots, const StopFunc& stopAt,
                            Unlisted unlisted) {
  std::vector<rootDir> present;
  for (const std::string& root : roots) {
    auto st = fsys.Stat(root);
    if (!st && platform::Is(st.error(), platform::ErrNotExist)) continue;
    present.push_back({platform::Clean(root), root, false, nullptr, {}, 0});
  }
  return walkRoots(fsys, present, stopAt, unlisted);
}

Result<WalkResult> WalkLinked(const std::vector<std::string>& roots) { return walkTree(diskFS(), roots); }

Result<WalkResult> Walk(const std::vector<std::string>& roots, Unlisted unlisted) {
  auto w = walkTree(diskFS(), roots, {}, unlisted);
  if (w) w->LinkedCopies.clear();
  return w;
}

}  // namespace dornic::tree
