#include "index/walk.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "diagnose/finding.h"
#include "index/errors.h"
#include "index/schema.h"
#include "nodefile/fs.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "tree/walk.h"

namespace dornic::index {

using platform::Fail;

namespace {

std::int64_t unixNanos(const nodefile::Time& t) { return t.time_since_epoch().count(); }

// Whether lstat is still the disk's own.
bool isDiskLstat() {
  auto* f = lstat.target<decltype(&nodefile::Lstat)>();
  return f != nullptr && *f == &nodefile::Lstat;
}

// The tree's real disk with the link status taken through lstat, so the
// walk's status of each node file is the one the index records.
class walkDisk final : public nodefile::FS {
 public:
  Result<> CreateFile(const std::string& path, std::string_view content) override {
    return disk().CreateFile(path, content);
  }
  Result<nodefile::FileInfo> Lstat(const std::string& path) override { return lstat(path); }
  Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& dir) override { return disk().ReadDir(dir); }
  Result<std::string> ReadRegularFile(const std::string& path) override { return disk().ReadRegularFile(path); }
  Result<> ReplaceFile(const std::string& path, std::string_view content) override {
    return disk().ReplaceFile(path, content);
  }
  Result<nodefile::FileInfo> Stat(const std::string& path) override { return disk().Stat(path); }
  // While lstat is the disk's own, the tree's listing takes the statuses
  // relative to the open directory; otherwise each goes through lstat.
  Result<std::unique_ptr<nodefile::Listing>> List(const std::string& dir) override {
    return isDiskLstat() ? disk().List(dir) : FS::List(dir);
  }

 private:
  static nodefile::FS& disk() { return tree::diskFS(); }
};

// Runs work over [0, n) in ranges of a few hundred items, on up to
// statWorkers threads; a short list stays on the caller's thread.
void forRanges(std::size_t n, const std::function<void(std::size_t, std::size_t)>& work) {
  constexpr std::size_t rangeSize = 512;
  platform::ForEachIndex((n + rangeSize - 1) / rangeSize, static_cast<std::size_t>(statWorkers()),
                         [&](std::size_t k) { work(k * rangeSize, std::min(n, (k + 1) * rangeSize)); });
}

// The positions of paths (the given ones) in byte order of the paths. The
// paths share a long prefix, so each is sorted by the sixteen bytes after
// the prefix of all of them, packed into two numbers; only equal keys
// compare the texts.
std::vector<std::size_t> pathOrder(const std::vector<std::string>& paths, const std::vector<std::size_t>& positions) {
  std::size_t common = positions.empty() ? 0 : paths[positions[0]].size();
  for (std::size_t i : positions) {
    const std::string& a = paths[positions[0]];
    const std::string& b = paths[i];
    std::size_t n = std::min({common, a.size(), b.size()});
    common = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
  }
  struct keyed {
    std::uint64_t high, low;
    std::size_t at;
  };
  auto pack = [](std::string_view s, std::size_t from) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 8; k++)
      v = (v << 8) | (from + k < s.size() ? static_cast<unsigned char>(s[from + k]) : 0u);
    return v;
  };
  std::vector<keyed> keys;
  keys.reserve(positions.size());
  for (std::size_t i : positions) keys.push_back({pack(paths[i], common), pack(paths[i], common + 8), i});
  auto less = [&](const keyed& a, const keyed& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return paths[a.at] < paths[b.at];
  };
  if (!std::is_sorted(keys.begin(), keys.end(), less)) std::sort(keys.begin(), keys.end(), less);
  std::vector<std::size_t> out;
  out.reserve(keys.size());
  for (const keyed& k : keys) out.push_back(k.at);
  return out;
}

}  // namespace

Result<std::vector<foundFile>> walkStore(const store::Store& st, refresher& r, const tree::StopFunc& stopAt) {
  struct kindRoots {
    std::string_view kind;
    std::vector<std::string> roots;
    tree::ContentFunc content;
  };
  const kindRoots kinds[] = {
      {issueNodes.kind, st.IssueRoots(), contentThrough(r.worktreeRoot, r.issues)},
      {noteNodes.kind, {platform::JoinPath({st.Root, "knowledge"})}, contentThrough(r.worktreeRoot, r.notes)},
  };
  // The Notes are walked on a pool thread while the Issues are
  // walked here; the results are joined in kind order, so warnings, claims
  // and the first error are those of walking one kind after the other.
  std::optional<Result<kindWalk>> walks[2];
  auto walkKind = [&](std::size_t k) {
    walks[k] = walkIssues(r.worktreeRoot, kinds[k].roots, kinds[k].content, stopAt);
  };
  {
    platform::Beside notes([&] { walkKind(1); });
    walkKind(0);
  }
  std::vector<foundFile> out;
  for (std::size_t k = 0; k < 2; k++) {
    auto& walked = *walks[k];
    if (!walked) return Fail(walked.error());
    std::move(walked->warnings.begin(), walked->warnings.end(), std::back_inserter(r.warnings));
    // Second names of Note files are neither indexed nor warned about.
    if (kinds[k].kind == issueNodes.kind) warnLinkedPairs(r.worktreeRoot, walked->linked, r);
    for (auto& f : walked->found) f.kind = kinds[k].kind;
    if (out.empty()) {
      out = std::move(walked->found);
    } else {
      out.reserve(out.size() + walked->found.size());
      std::move(walked->found.begin(), walked->found.end(), std::back_inserter(out));
    }
    for (auto& c : walked->claims) {
      c.kind = kinds[k].kind;
      r.walkClaims.push_back(std::move(c));
    }
  }
  return out;
}

Result<kindWalk> walkIssues(const std::string& worktreeRoot, const std::vector<std::string>& roots,
                            const tree::ContentFunc& content, const tree::StopFunc& stopAt) {
  walkDisk fsys;
  auto walked = tree::walkTree(fsys, roots, stopAt);
  if (!walked) {
    // A node file whose status cannot be taken or a directory that cannot
    // be listed fails with its relative path and what to do about it.
    const auto* named = platform::As<platform::PathError>(walked.error());
    if (named == nullptr) return Fail(walked.error());
    return Fail(unreadableError(worktreeRoot, store::RelativePath(worktreeRoot, named->path).path, walked.error()));
  }
  kindWalk out;
  for (const auto& p : walked->Problems)
    out.warnings.push_back({store::RelativePath(worktreeRoot, p->Path).path, 0,
                          diagnose::TreeKind(*p).value_or(""), p->Detail()});
  out.claims = factClaims(worktreeRoot, tree::ClaimOnlyFacts(walked->Problems, "node", content));
  out.linked = std::move(walked->LinkedCopies);

  // The found files are made once, in path order: the working-tree
  // relative paths are worked out first and their positions sorted. The
  // per-file steps run on workers; each writes only its own slots.
  auto& nodes = walked->Nodes;
  std::string rootPrefix = worktreeRoot + "/";
  std::vector<std::string> paths(nodes.size());
  forRanges(nodes.size(), [&](std::size_t first, std::size_t last) {
    // The walk took each node file's status, and failed on any failure
    // but a file gone since the listing, which is not found.
    for (std::size_t i = first; i < last; i++)
      if (walked->NodeStats[i]) paths[i] = relativeBelow(worktreeRoot, rootPrefix, nodes[i].Path);
  });
  std::vector<std::size_t> present;
  present.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); i++)
    if (walked->NodeStats[i]) present.push_back(i);
  std::vector<std::size_t> order = pathOrder(paths, present);
  out.found.resize(order.size());
  forRanges(order.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; k++) {
      std::size_t i = order[k];
      tree::Node& n = nodes[i];
      const nodefile::FileInfo& info = *walked->NodeStats[i];
      auto [ctime, identity] = changeStamp(n.Path, info);
      out.found[k] = {std::move(paths[i]), std::move(n.Path), "", std::move(n.ID), std::move(n.ParentID), info.size,
                      unixNanos(info.modTime), ctime, std::move(identity)};
    }
  });
  return out;
}

tree::StopFunc stopAtChange(const std::string& worktreeRoot, const std::atomic<const fileMap*>& recorded) {
  // Once one walk has stopped, the other kind's walk stops at its next file.
  auto isFound = std::make_shared<std::atomic<bool>>(false);
  return [worktreeRoot, rootPrefix = worktreeRoot + "/", &recorded, isFound](const std::string& path,
                                                                            const nodefile::FileInfo& info) {
    if (isFound->load(std::memory_order_relaxed)) return true;
    const fileMap* rows = recorded.load(std::memory_order_acquire);
    if (rows == nullptr) return false;
    // A file without a row may yet be a second name the walk drops at its
    // end; the comparison after the walk judges it.
    const recordedFile* row = rows->find(relativeBelow(worktreeRoot, rootPrefix, path));
    if (row == nullptr) return false;
    const recordedFile& rec = *row;
    auto [ctime, identity] = changeStamp(path, info);
    bool isChanged = rec.size != info.size || rec.mtime != unixNanos(info.modTime) || rec.ctime != ctime ||
                     rec.identity != identity;
    if (isChanged) isFound->store(true, std::memory_order_relaxed);
    return isChanged;
  };
}

std::pair<std::int64_t, std::string> changeStamp(const std::string&, const nodefile::FileInfo& info) {
  fmt::format_int dev(info.dev), ino(info.ino);
  std::string identity;
  identity.reserve(dev.size() + 1 + ino.size());
  identity.append(dev.data(), dev.size()).append(1, ':').append(ino.data(), ino.size());
  return {unixNanos(info.changeTime), std::move(identity)};
}

void warnLinkedPairs(const std::string& worktreeRoot, const std::vector<tree::LinkedCopy>& linked, refresher& r) {
  constexpr std::int64_t age = std::chrono::nanoseconds(linkedPairAge).count();
  for (const auto& copy : linked) {
    auto info = lstat(copy.Node.Path);
    if (!info && platform::Is(info.error(), platform::ErrNotExist)) continue;
    std::int64_t ctime = info ? changeStamp(copy.Node.Path, *info).first : 0;
    // A younger second name belongs to a move that is still running.
    if (ctime != 0 && r.refreshed - ctime < age) continue;
    r.warnings.push_back({store::RelativePath(worktreeRoot, copy.Node.Path).path, 0, diagnose::KindDuplicate,
                          "the same file as " + store::RelativePath(worktreeRoot, copy.Of).path +
                              ", under a second name, as a move stopped after its link leaves it; run dornic check"});
  }
}

std::vector<claim> factClaims(const std::string& worktreeRoot, const std::vector<tree::FileFact>& facts) {
  std::vector<claim> out;
  for (const auto& f : facts) {
    std::string path = store::RelativePath(worktreeRoot, f.Key).path;
    out.push_back({f.ID, path, "", f.Parse});
    for (const auto& alias : f.Aliases) out.push_back({alias, path, "", f.Parse});
  }
  return out;
}

std::string relativeBelow(const std::string& worktreeRoot, std::string_view rootPrefix, std::string_view path) {
  if (path.starts_with(rootPrefix)) {
    std::string_view rest = path.substr(rootPrefix.size());
    if (platform::IsLocal(rest)) return platform::ToSlash(rest);
  }
  return store::RelativePath(worktreeRoot, path).path;
}

}  // namespace dornic::index
