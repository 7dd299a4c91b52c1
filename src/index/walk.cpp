#include "index/walk.h"

#include <algorithm>
#include <numeric>

#include "diagnose/finding.h"
#include "index/errors.h"
#include "index/schema.h"
#include "nodefile/fs.h"
#include "platform/path.h"
#include "tree/walk.h"

namespace dornic::index {

using platform::Fail;

namespace {

std::int64_t unixNanos(const nodefile::Time& t) { return t.time_since_epoch().count(); }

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

 private:
  static nodefile::FS& disk() { return tree::diskFS(); }
};

}  // namespace

Result<std::vector<foundFile>> walkStore(const store::Store& st, refresher& r) {
  struct kindRoots {
    std::string_view kind;
    std::vector<std::string> roots;
    tree::ContentFunc content;
  };
  const kindRoots kinds[] = {
      {issueNodes.kind, st.IssueRoots(), contentThrough(r.worktreeRoot, r.issues)},
      {noteNodes.kind, {platform::JoinPath({st.Root, "knowledge"})}, contentThrough(r.worktreeRoot, r.notes)},
  };
  std::vector<foundFile> out;
  for (const auto& k : kinds) {
    auto walked = walkIssues(r.worktreeRoot, k.roots, k.content, r);
    if (!walked) return Fail(walked.error());
    // Second names of Note files are neither indexed nor warned about.
    if (k.kind == issueNodes.kind) warnLinkedPairs(r.worktreeRoot, walked->linked, r);
    for (auto& f : walked->found) {
      f.kind = k.kind;
      out.push_back(std::move(f));
    }
    for (auto& c : walked->claims) {
      c.kind = k.kind;
      r.walkClaims.push_back(std::move(c));
    }
  }
  return out;
}

Result<kindWalk> walkIssues(const std::string& worktreeRoot, const std::vector<std::string>& roots,
                            const tree::ContentFunc& content, refresher& r) {
  walkDisk fsys;
  auto walked = tree::walkTree(fsys, roots);
  if (!walked) return Fail(relativePathError(worktreeRoot, walked.error()));
  for (const auto& p : walked->Problems)
    r.warnings.push_back({store::RelativePath(worktreeRoot, p->Path).path, 0,
                          diagnose::TreeKind(*p).value_or(""), p->Detail()});
  kindWalk out;
  out.claims = factClaims(worktreeRoot, tree::ClaimOnlyFacts(walked->Problems, "node", content));
  out.linked = std::move(walked->LinkedCopies);

  const auto& nodes = walked->Nodes;
  std::string rootPrefix = worktreeRoot + "/";
  out.found.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); i++) {
    const tree::Node& n = nodes[i];
    // The walk took each node file's status, and failed on any failure
    // but a file gone since the listing, which is not found.
    if (!walked->NodeStats[i]) continue;
    const nodefile::FileInfo& info = *walked->NodeStats[i];
    std::string path = relativeBelow(worktreeRoot, rootPrefix, n.Path);
    auto [ctime, identity] = changeStamp(n.Path, info);
    out.found.push_back({std::move(path), n.Path, "", n.ID, n.ParentID, info.size, unixNanos(info.modTime), ctime,
                         std::move(identity)});
  }
  auto byPath = [](const foundFile& a, const foundFile& b) { return a.path < b.path; };
  if (std::is_sorted(out.found.begin(), out.found.end(), byPath)) return out;
  // Positions are sorted and each file moved once: moving the files
  // themselves at every swap costs several strings each.
  std::vector<std::size_t> order(out.found.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return byPath(out.found[a], out.found[b]); });
  std::vector<foundFile> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(out.found[i]));
  out.found = std::move(sorted);
  return out;
}

std::pair<std::int64_t, std::string> changeStamp(const std::string&, const nodefile::FileInfo& info) {
  return {unixNanos(info.changeTime), std::to_string(info.dev) + ":" + std::to_string(info.ino)};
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
