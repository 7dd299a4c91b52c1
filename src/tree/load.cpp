/*
 * Turns a list of root directories into a Tree. The public entry points choose the filesystem, the
 * worker count and the reader, wrap that reader so both an alias and a content form exist, and
 * call load, which makes one pass and at most one more. A pass walks the roots, reads facts about
 * the files, lets DecideMembership settle which belong, and moves the nodes into the Tree. Indices
 * tie these steps together: a walked file's fact has the index of its node, so neither list may be
 * reordered before the build.
 */
#include <algorithm>
#include <thread>

#include "nodefile/fs.h"
#include "platform/parallel.h"
#include "platform/path.h"
#include "tree/tree.h"
#include "tree/walk.h"

namespace dornic::tree {

namespace {

using platform::Fail;
using platform::Result;

// hardware_concurrency may answer 0 when the count is unknown; 1 then stands in, which makes
// preread skip its threads.
const std::size_t logicalProcessors = [] {
  std::size_t n = std::thread::hardware_concurrency();
  return n == 0 ? std::size_t{1} : n;
}();

// An unset reader stays unset instead of becoming a wrapper that would throw
// std::bad_function_call when called; preread tests for this.
ContentFunc contentFromAliases(AliasFunc aliases) {
  if (!aliases) return {};
  return [aliases = std::move(aliases)](const std::string& path) -> Result<Content> {
    auto a = aliases(path);
    if (!a) return Fail(a.error());
    return Content{std::move(*a), ParsedFile, true};
  };
}

AliasFunc aliasesFromContent(ContentFunc content) {
  if (!content) return {};
  return [content = std::move(content)](const std::string& path) -> Result<std::vector<std::string>> {
    auto c = content(path);
    if (!c) return Fail(c.error());
    // A file that was read but did not parse has no aliases to offer, which is not an error; only
    // a failed read is.
    if (c->Parse != ParsedFile) return std::vector<std::string>{};
    return std::move(c->Aliases);
  };
}

// Starts as a success with empty content, so the whole vector can be sized before a worker fills
// its slot.
struct contentRead {
  Result<Content> content = Content{};
};

// Reads every walked file once, on up to workers threads, each writing only
// the slots it took; the answer serves those paths from the slots and hands
// any other path to content itself.
ContentFunc preread(const std::vector<Node>& nodes, const ContentFunc& content, std::size_t workers) {
  // More threads than files would be idle. With fewer than two, content itself is returned and
  // nothing is read ahead, so each read happens when the caller asks.
  workers = std::min(workers, nodes.size());
  if (!content || workers < 2) return content;
  // Shared because the returned function outlives this call and may be copied; all its copies then
  // serve the same slots.
  auto slots = std::make_shared<std::vector<contentRead>>(nodes.size());
  // content is called from several threads at once here, so a reader given to a parallel load must
  // allow that. A failed read is kept in its slot and handed out later like any other answer.
  platform::ForEachIndex(nodes.size(), workers,
                         [&](std::size_t i) { (*slots)[i].content = content(nodes[i].Path); });
  auto index = std::make_shared<std::unordered_map<std::string, std::size_t>>();
  index->reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) index->emplace(nodes[i].Path, i);
  return [slots, index, content](const std::string& path) -> Result<Content> {
    // Answers with a copy, so the same path can be asked for again.
    if (auto it = index->find(path); it != index->end()) return (*slots)[it->second].content;
    return content(path);
  };
}

// The children directories of repeated ids, mirrored into every root: a
// repeated id in one root leaves out the same relative place everywhere.
std::vector<RepeatedIDDir> mirroredDirs(const std::vector<RepeatedIDDir>& dirs, const std::vector<std::string>& roots) {
  // With a single root there is no other place to mirror into, and the list goes back as it came.
  if (roots.size() < 2) return dirs;
  std::vector<RepeatedIDDir> out;
  std::unordered_set<std::string> seen;
  auto add = [&](RepeatedIDDir d) {
    if (seen.insert(d.Path).second) out.push_back(std::move(d));
  };
  for (const RepeatedIDDir& d : dirs) {
    // The directory's own entry goes in first, so its spelling and root win over the mirrored
    // copy. With roots a and b, the directory a/x gives a/x, then a/x again, which seen drops,
    // then b/x.
    add(d);
    std::string rel = relativeDir(d.Path, d.Root);
    for (const std::string& root : roots) {
      std::string clean = platform::Clean(root);
      add({platform::JoinPath({clean, rel}), d.ID, clean});
    }
  }
  return out;
}

// Holds mostly references, so it must not outlive the call that builds it. content drives the
// load, while aliases is copied into the finished Tree for later use.
struct loadArgs {
  nodefile::FS& fsys;
  const std::vector<std::string>& roots;
  std::string_view noun;
  const ContentFunc& content;
  const AliasFunc& aliases;
  std::size_t workers;
};

// isGoneMet counts even when tree holds an error, since load looks at it first and may discard
// that error for a second pass.
struct pass {
  Result<Tree> tree;
  bool isGoneMet = false;
};

}  // namespace

// Builds a Tree from one pass's walk, facts and verdict.
class treeBuilder {
 public:
  // Each node moves into the tree once, as a member or as a left-out file.
  static Tree build(const loadArgs& a, const WalkResult& walked, std::vector<Node>& nodes,
                    const std::vector<FileFact>& facts, const Membership& m) {
    Tree t;
    t.roots_ = a.roots;
    t.fsys_ = &a.fsys;
    t.aliases_ = a.aliases;
    // Maps a fact's index to its place in nodes_. Only kept facts get an entry, which is enough
    // because m.Aliases points at members alone. If facts 0 and 2 are kept, fact 2 maps to 1.
    std::vector<std::size_t> nodeOfFact(facts.size());
    t.nodes_.reserve(m.Kept.size());
    t.byID_.reserve(m.Kept.size());
    t.byAlias_.reserve(m.Aliases.size());
    for (std::size_t f : m.Kept) {
      const FileFact& fact = facts[f];
      Node& node = nodes[f];
      // The node's id and parent are read from here on, so the move into nodes_ has to stay after
      // these uses.
      if (fact.Parse == UnparsedFile) t.unparsedIDs_.insert(node.ID);
      if (!fact.IsUsable) t.unusableIDs_.insert(node.ID);
      std::size_t i = t.nodes_.size();
      nodeOfFact[f] = i;
      t.byID_.emplace(node.ID, i);
      t.children_[node.ParentID].push_back(i);
      t.nodes_.push_back(std::move(node));
      // Grows in step with nodes_: the same index finds a node and its root.
      t.nodeRoots_.push_back(fact.Root);
    }
    for (const auto& [alias, f] : m.Aliases) t.byAlias_.emplace(alias, nodeOfFact[f]);
    for (const LeftOutFile& lf : m.LeftOut) {
      // The size before the push is the index the file is about to get in leftOut_.
      if (lf.Reason == RepeatedIDFile) t.repeatedFiles_.push_back(t.leftOut_.size());
      t.leftOut_.push_back(std::move(nodes[lf.Fact]));
    }
    for (const auto& [name, verdict] : m.Names)
      if (verdict.Refusal != NotRefused) t.refusals_.emplace(name, verdict);
    t.linkedCopies_ = walked.LinkedCopies;
    return t;
  }

  static void setProblems(Tree& t, Errors problems) {
    // A stable sort keeps problems of one path in the order loadOnce appended them. The orphan
    // directories are taken from the list before it is moved away.
    std::stable_sort(problems.items.begin(), problems.items.end(),
                     [](const ErrorRef& a, const ErrorRef& b) { return a->Path < b->Path; });
    t.orphanDirs_ = outermostOrphanDirs(problems);
    t.problems_ = std::move(problems);
  }
};

namespace {

pass loadOnce(const loadArgs& a) {
  auto walked = walkTree(a.fsys, a.roots);
  // isGoneMet stays false here, so a failed walk is returned at once and never retried.
  if (!walked) return {Fail(walked.error())};
  ContentFunc read = preread(walked->Nodes, a.content, a.workers);
  contentFacts cf = readContentFacts(walked->Nodes, walked->NodeRoots, a.noun, read, a.workers);
  pass out{Tree(), cf.isGoneMet};

  // The walked files' facts keep their indices; the claim-only ones follow.
  std::vector<FileFact> facts = std::move(cf.facts);
  for (FileFact& f : claimOnlyFacts(a.fsys, walked->Problems, a.noun, a.content)) facts.push_back(std::move(f));
  // Needs the claim-only facts as well: they cannot become members, but their names count as
  // claims against the others.
  Membership m = DecideMembership(facts);
  // Checked in every root, because a repeated id below one root also shuts out the same relative
  // directory below the rest.
  auto dirProblems = repeatedIDDirProblems(a.fsys, mirroredDirs(m.RepeatedIDDirs, a.roots));
  if (!dirProblems) {
    out.tree = Fail(dirProblems.error());
    return out;
  }
  // Members first, then left-out files: the first failed read is reported.
  auto failed = [&](std::size_t f) { return cf.failures.find(f); };
  for (std::size_t f : m.Kept)
    if (auto it = failed(f); it != cf.failures.end()) {
      out.tree = Fail(it->second);
      return out;
    }
  for (const LeftOutFile& lf : m.LeftOut)
    if (auto it = failed(lf.Fact); it != cf.failures.end()) {
      out.tree = Fail(it->second);
      return out;
    }

  Tree t = treeBuilder::build(a, *walked, cf.nodes, facts, m);
  Errors problems = walked->Problems;
  for (const ErrorRef& e : conflictErrors(m.IDConflicts)) problems.push_back(e);
  for (const ErrorRef& e : *dirProblems) problems.push_back(e);
  for (const ErrorRef& e : cf.rejected) problems.push_back(e);
  for (const ErrorRef& e : conflictErrors(m.AliasConflicts)) problems.push_back(e);
  if (!problems.empty()) treeBuilder::setProblems(t, std::move(problems));
  out.tree = std::move(t);
  return out;
}

// The second pass starts again from the walk, and its result is final even if it too reports
// isGoneMet. onRetry may be empty; it runs before the second pass.
Result<Tree> load(const loadArgs& a, const std::function<void()>& onRetry) {
  pass first = loadOnce(a);
  if (!first.isGoneMet) return std::move(first.tree);
  if (onRetry) onRetry();
  return std::move(loadOnce(a).tree);
}

}  // namespace

// Even an empty Tree points at the disk's filesystem, so fsys_ is never null; build replaces it
// with the one the load used.
Tree::Tree() : fsys_(&diskFS()) {}

Result<Tree> Load(const std::vector<std::string>& roots, std::string_view noun, AliasFunc aliases) {
  ContentFunc content = contentFromAliases(aliases);
  return load({diskFS(), roots, noun, content, aliases, 1}, {});
}

Result<Tree> LoadParallelOnRetry(const std::vector<std::string>& roots, std::string_view noun, AliasFunc aliases,
                                 std::function<void()> onRetry) {
  ContentFunc content = contentFromAliases(aliases);
  return load({diskFS(), roots, noun, content, aliases, logicalProcessors}, onRetry);
}

Result<Tree> LoadContentFS(nodefile::FS& fsys, const std::vector<std::string>& roots, std::string_view noun,
                           ContentFunc content) {
  AliasFunc aliases = aliasesFromContent(content);
  return load({fsys, roots, noun, content, aliases, 1}, {});
}

Result<Tree> LoadContent(const std::vector<std::string>& roots, std::string_view noun, ContentFunc content) {
  return LoadContentFS(diskFS(), roots, noun, std::move(content));
}

Result<Tree> LoadContentParallel(const std::vector<std::string>& roots, std::string_view noun, ContentFunc content) {
  AliasFunc aliases = aliasesFromContent(content);
  return load({diskFS(), roots, noun, content, aliases, logicalProcessors}, {});
}

// Returns copies, in id order, since build adds members in the order DecideMembership kept them.
// An id without children gives an empty list.
std::vector<Node> Tree::ChildrenOf(std::string_view id) const {
  std::vector<Node> out;
  if (auto it = children_.find(std::string(id)); it != children_.end())
    for (std::size_t i : it->second) out.push_back(nodes_[i]);
  return out;
}

// Looks the node up by id among the members, so a node that was left out gets an empty string.
std::string Tree::rootOf(const Node& node) const {
  auto it = byID_.find(node.ID);
  return it == byID_.end() ? std::string() : nodeRoots_[it->second];
}

bool Tree::hasRoot(std::string_view root) const {
  // Both sides are cleaned before comparing, so issues/ and issues count as the same root.
  std::string clean = platform::Clean(root);
  return std::any_of(roots_.begin(), roots_.end(), [&](const std::string& r) { return platform::Clean(r) == clean; });
}

std::vector<std::string> Tree::mirroredPaths(std::string_view path, std::string_view fromRoot) const {
  std::vector<std::string> out;
  for (const std::string& root : roots_) out.push_back(mirrorPath(path, fromRoot, root));
  return out;
}

}  // namespace dornic::tree
