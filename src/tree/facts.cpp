/*
 * Turns the nodes a walk found, and the files it left out, into records of the names they claim.
 * Walked nodes go through factsOf, in turn or in parallel, and readContentFacts then settles in
 * walk order which of them stay. Left-out files are reached from the walk's problem list:
 * outermostOrphanDirs picks directories, listOrphanFiles searches them and claimOnlyFact makes the
 * facts. Both routes filter aliases through CheckAliases.
 */
#include "tree/facts.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "nodefile/fs.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "tree/ids.h"
#include "tree/walk.h"

namespace dornic::tree {

// A walked file that was not read is not unusable by this test: with no reader, or after a read
// failure, factsOf leaves it UnreadFile with IsUsable true.
bool isUnusable(const FileFact& fact) {
  return fact.Origin == ClaimOnlyOrigin || fact.Parse == UnparsedFile || !fact.IsUsable;
}

// The reference points into fact or at the static empty list, so it must not be used after fact is
// gone.
const std::vector<std::string>& mappedAliases(const FileFact& fact) {
  static const std::vector<std::string> none;
  return fact.Parse == UnparsedFile ? none : fact.Aliases;
}

namespace {

// What one walked node reads into, before the walk order decides which
// nodes stay.
struct nodeFacts {
  Node node;
  FileFact fact;
  std::vector<ErrorRef> rejected;
  std::optional<platform::Error> failure;
  bool isGone = false;
};

nodeFacts factsOf(const Node& walked, const std::string& root, std::string_view noun, const ContentFunc& content) {
  nodeFacts out{walked, {}, {}, std::nullopt, false};
  Node& node = out.node;
  FileFact& fact = out.fact;
  fact.Key = node.Path;
  fact.ID = node.ID;
  fact.ParentID = node.ParentID;
  fact.Dir = platform::Dir(node.Path);
  fact.Root = root;
  fact.Parse = UnreadFile;
  fact.IsUsable = true;
  fact.Origin = WalkOrigin;
  if (!content) return out;
  auto c = content(node.Path);
  // Tested before the general failure, or a vanished file would stay in the tree as a read
  // failure.
  if (!c && platform::Is(c.error(), platform::ErrNotExist)) {
    out.isGone = true;
    return out;
  }
  if (!c) {
    out.failure = c.error();
    return out;
  }
  // For id "a" with aliases "b", "b", the fact keeps one "b" and becomes unusable, while a parsed
  // node still gets both entries. The check must run before c->Aliases is moved into the node.
  CheckedAliases checked = CheckAliases(node.Path, noun, node.ID, c->Aliases);
  fact.Aliases = std::move(checked.Kept);
  fact.Parse = c->Parse;
  fact.IsUsable = c->IsUsable && checked.Problems.empty();
  if (c->Parse == ParsedFile) {
    node.Aliases = std::move(c->Aliases);
    out.rejected = std::move(checked.Problems.items);
  }
  return out;
}

}  // namespace

// nodeRoots is indexed along with nodes and must be at least as long.
contentFacts readContentFacts(const std::vector<Node>& nodes, const std::vector<std::string>& nodeRoots,
                              std::string_view noun, const ContentFunc& content, std::size_t workers) {
  // With several workers every node is read up front, each on its own slot;
  // otherwise each node is read in turn, and the subtree of a vanished file
  // is not read at all.
  std::vector<nodeFacts> ahead;
  if (content && workers >= 2 && nodes.size() >= 2) {
    ahead.resize(nodes.size());
    platform::ForEachIndex(nodes.size(), workers,
                           [&](std::size_t i) { ahead[i] = factsOf(nodes[i], nodeRoots[i], noun, content); });
  }
  contentFacts out;
  out.nodes.reserve(nodes.size());
  out.facts.reserve(nodes.size());
  // Views of the ids in nodes, which outlive the loop.
  std::unordered_set<std::string_view> read, gone;
  read.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The children of a vanished file vanish with it, down the subtree.
    if (!gone.empty() && gone.contains(nodes[i].ParentID) && !read.contains(nodes[i].ParentID)) {
      // Recording the skipped id carries the loss downwards: if a vanished, its child b is skipped
      // here, and then b's child c finds b in gone.
      gone.insert(nodes[i].ID);
      continue;
    }
    nodeFacts f = ahead.empty() ? factsOf(nodes[i], nodeRoots[i], noun, content) : std::move(ahead[i]);
    if (f.isGone) {
      out.isGoneMet = true;
      gone.insert(nodes[i].ID);
      continue;
    }
    // The key is the index this fact is about to get, so it must be taken before the push below.
    // If node 0 vanished and node 1 fails, the key is 0.
    if (f.failure) out.failures.emplace(out.facts.size(), std::move(*f.failure));
    for (ErrorRef& p : f.rejected) out.rejected.push_back(std::move(p));
    read.insert(nodes[i].ID);
    out.nodes.push_back(std::move(f.node));
    out.facts.push_back(std::move(f.fact));
  }
  return out;
}

std::optional<FileFact> claimOnlyFact(const std::string& path) {
  std::string id = IDOf(path);
  // IDOf also accepts a name without ".md", so the suffix needs its own test; otherwise a file
  // called "notes" would claim the id "notes".
  if (!platform::Base(path).ends_with(".md") || ValidateID(id)) return std::nullopt;
  FileFact fact;
  fact.Key = path;
  fact.ID = std::move(id);
  fact.Dir = platform::Dir(path);
  fact.Parse = UnreadFile;
  fact.IsUsable = false;
  fact.Origin = ClaimOnlyOrigin;
  return fact;
}

std::vector<FileFact> claimOnlyFacts(nodefile::FS& fsys, const Errors& problems, std::string_view noun,
                                     const ContentFunc& content) {
  std::vector<FileFact> out;
  for (const ErrorRef& p : problems) {
    // Files refused by the walk are not read here either, so they claim their id but no aliases.
    if (!platform::Is(p->Err, ErrNotRegular) && !platform::Is(p->Err, ErrTooLarge)) continue;
    if (auto fact = claimOnlyFact(p->Path)) out.push_back(std::move(*fact));
  }
  for (const std::string& dir : outermostOrphanDirs(problems)) {
    for (const OrphanFile& file : listOrphanFiles(fsys, dir).files) {
      auto fact = claimOnlyFact(file.Path);
      if (!fact) continue;
      if (content && file.IsRegular) {
        // A failed read still leaves the fact in place, claiming the id alone.
        if (auto c = content(file.Path)) {
          fact->Aliases = CheckAliases(file.Path, noun, fact->ID, c->Aliases).Kept;
          fact->Parse = c->Parse;
        }
      }
      out.push_back(std::move(*fact));
    }
  }
  return out;
}

std::vector<FileFact> ClaimOnlyFacts(const Errors& problems, std::string_view noun, const ContentFunc& content) {
  return claimOnlyFacts(diskFS(), problems, noun, content);
}

std::vector<std::string> outermostOrphanDirs(const Errors& problems) {
  std::vector<std::string> dirs;
  for (const ErrorRef& p : problems)
    if (platform::Is(p->Err, ErrOrphanDirectory)) dirs.push_back(p->Path);
  std::sort(dirs.begin(), dirs.end());
  std::vector<std::string> kept;
  std::unordered_set<std::string_view> keptSet;
  for (const std::string& d : dirs) {
    // Sorted, so an enclosing directory is always kept before what it holds.
    bool inside = keptSet.contains(d);
    // Every enclosing path is looked up, because comparing with the last kept directory is not
    // enough: "a", "a-b", "a/c" sort in this order, and "a/c" lies inside "a", not "a-b".
    for (std::size_t i = d.find('/'); !inside && i != std::string::npos; i = d.find('/', i + 1))
      inside = keptSet.contains(std::string_view(d).substr(0, i));
    if (inside) continue;
    kept.push_back(d);
    // The view refers to the string in dirs, which no longer changes; strings in kept may move as
    // it grows.
    keptSet.insert(d);
  }
  return kept;
}

namespace {

void appendOrphanFiles(nodefile::FS& fsys, const std::string& dir, orphanListing& out) {
  auto entries = fsys.ReadDir(dir);
  if (!entries) {
    // A directory that cannot be listed ends only its own branch; the search goes on with its
    // siblings.
    if (!platform::Is(entries.error(), platform::ErrNotExist)) out.failures.push_back(entries.error());
    return;
  }
  std::vector<std::string> subdirs;
  for (const nodefile::DirEntry& e : *entries) {
    if (e.name.starts_with('.')) continue;
    std::string path = platform::JoinPath({dir, e.name});
    // Tested before the suffix, so a directory named "x.md" is searched. Subdirectories wait until
    // the loop ends, which puts this level's files first; name order rests on ReadDir, as nothing
    // is sorted here.
    if (e.IsDir()) {
      subdirs.push_back(std::move(path));
    } else if (e.name.ends_with(".md")) {
      out.files.push_back({std::move(path), !nodefile::IsNotRegular(e.mode)});
    }
  }
  for (const std::string& sub : subdirs) appendOrphanFiles(fsys, sub, out);
}

}  // namespace

orphanListing listOrphanFiles(nodefile::FS& fsys, const std::string& dir) {
  orphanListing out;
  appendOrphanFiles(fsys, dir, out);
  return out;
}

}  // namespace dornic::tree
