#pragma once
// A loaded, read-only tree of one node kind (Issues or Notes): its members
// with their parents and aliases, the files left out, the names refused,
// and the problems found on the way. A load walks the roots, reads every
// walked file once through the kind's content reader, lets membership
// decide which files count, and indexes the result for resolution, name
// claims and plans. A file that vanishes between the walk and its read makes
// the load run once more; what that second pass meets stands.
//
// A load answers a failure (a walk, status or read failure, with no tree)
// or a tree, whose Problems() lists, sorted by path, the left-out files,
// orphan and invalid-id directories, id and alias conflicts, rejected
// aliases and repeated-id directories. Problems never stop a load.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/error.h"
#include "tree/claims.h"
#include "tree/errors.h"
#include "tree/facts.h"
#include "tree/membership.h"
#include "tree/node.h"
#include "tree/resolve.h"

namespace dornic::nodefile {
class FS;
}

namespace dornic::tree {

class Tree final : public NameReader {
 public:
  // An empty tree over the real disk.
  Tree();

  // The roots exactly as the caller gave them; the first is the home root
  // of new nodes.
  const std::vector<std::string>& Roots() const { return roots_; }
  // The members, ascending by id in bytes.
  const std::vector<Node>& Nodes() const { return nodes_; }
  // The walked files membership leaves out, ascending by id, then path.
  const std::vector<Node>& LeftOut() const { return leftOut_; }
  const std::vector<LinkedCopy>& LinkedCopies() const { return linkedCopies_; }
  // The problems of the load, sorted by path; empty when it found none.
  const Errors& Problems() const { return problems_; }
  // The members whose parent id is id, ascending by id; "" gives the
  // members directly in a root.
  std::vector<Node> ChildrenOf(std::string_view id) const;

  // The file system the tree was loaded through.
  nodefile::FS& fs() const { return *fsys_; }
  // The cleaned root a member's file lies under; "" for no member.
  std::string rootOf(const Node& node) const;
  // Whether the cleaned root equals one of the cleaned roots.
  bool hasRoot(std::string_view root) const;
  // For each root in order, path moved from fromRoot to the same relative
  // place under that root.
  std::vector<std::string> mirroredPaths(std::string_view path, std::string_view fromRoot) const;

  // NameReader: the exact name's refusal, and the usable member it names as
  // an id or an alias. Never fails.
  platform::Result<NameMatch> Match(const std::string& name) const override;
  // Ids of members and left-out files that begin with prefix, ascending,
  // each once. Never fails.
  platform::Result<std::vector<std::string>> PrefixCandidates(const std::string& prefix) const override;
  // Full resolution to a member. A member whose file did not parse and
  // whose id nobody else claims stays reachable by its exact id.
  platform::Result<Node> Resolve(std::string_view arg) const;
  // The member whose id is name, else the one holding it as an alias; the
  // name is used exactly as given, and refusals are not consulted.
  std::optional<Node> Lookup(std::string_view name) const;

  // Who holds name, ignoring the file except: a live member, a node file
  // below a left-out directory, a file left out for a repeated id, or (only
  // when recover is given) a file whose recovered aliases list the name, in
  // that order. Fails only when a left-out directory cannot be listed or an
  // alias reader fails other than for a vanished file.
  platform::Result<std::optional<Claim>> Claimant(const std::string& name, const std::string& except,
                                                  const AliasFunc& recover) const;

  // Where node id belongs under root with the member parentID as parent
  // ("" for the top): the parent's children directory mirrored to root.
  platform::Result<std::string> PathIn(std::string_view root, std::string_view id, std::string_view parentID) const;
  // The same under the parent's own root, or the first root at the top.
  platform::Result<std::string> PathFor(std::string_view id, std::string_view parentID) const;

 private:
  friend class treeBuilder;

  std::optional<Claim> liveClaim(const std::string& name, const std::string& except) const;
  platform::Result<std::optional<Claim>> orphanClaim(const std::string& name, const std::string& except) const;
  std::optional<Claim> duplicateClaim(const std::string& name, const std::string& except) const;
  platform::Result<std::optional<Claim>> unparsedClaim(const std::string& name, const std::string& except,
                                                       const AliasFunc& recover) const;
  struct orphanHit {
    std::string path;
    std::string dir;
  };
  platform::Result<std::optional<orphanHit>> findOrphanFile(
      const std::string& except, const std::function<platform::Result<bool>(const OrphanFile&)>& matches) const;

  std::vector<std::string> roots_;
  nodefile::FS* fsys_;
  std::vector<Node> nodes_;
  std::vector<std::string> nodeRoots_;
  std::unordered_map<std::string, std::size_t> byID_;
  std::unordered_map<std::string, std::size_t> byAlias_;
  std::unordered_map<std::string, std::vector<std::size_t>> children_;
  std::vector<Node> leftOut_;
  std::unordered_map<std::string, NameVerdict> refusals_;
  std::unordered_set<std::string> unparsedIDs_;
  std::unordered_set<std::string> unusableIDs_;
  AliasFunc aliases_;
  std::vector<std::size_t> repeatedFiles_;
  std::vector<std::string> orphanDirs_;
  std::vector<LinkedCopy> linkedCopies_;
  Errors problems_;
};

// Loads over the real disk, reading aliases through aliases (none: every
// file counts as read, with no aliases), on the caller's thread.
platform::Result<Tree> Load(const std::vector<std::string>& roots, std::string_view noun, AliasFunc aliases);
// The same, reading on one worker per logical processor (so aliases must
// allow concurrent calls); onRetry, when given, runs on the caller's thread
// before a second pass.
platform::Result<Tree> LoadParallelOnRetry(const std::vector<std::string>& roots, std::string_view noun,
                                           AliasFunc aliases, std::function<void()> onRetry);
// Loads over fsys (which must outlive the tree) with the content reader.
platform::Result<Tree> LoadContentFS(nodefile::FS& fsys, const std::vector<std::string>& roots,
                                     std::string_view noun, ContentFunc content);
// The same over the real disk.
platform::Result<Tree> LoadContent(const std::vector<std::string>& roots, std::string_view noun,
                                   ContentFunc content);
// LoadContent reading on one worker per logical processor, so content must
// allow concurrent calls.
platform::Result<Tree> LoadContentParallel(const std::vector<std::string>& roots, std::string_view noun,
                                           ContentFunc content);

// The node path less a final ".md": where the node keeps its children.
std::string ChildrenDir(std::string_view nodePath);
// Where a new node belongs, from the roots and the parent's file path ("" for
// the top), without a loaded tree: always under the first root, in the
// mirror of the parent's children directory.
platform::Result<std::string> NewNodePath(const std::vector<std::string>& roots, std::string_view id,
                                          std::string_view parentPath);
// path moved from below fromRoot to the same relative place below toRoot,
// cleaned; a path not below fromRoot is taken whole.
std::string mirrorPath(std::string_view path, std::string_view fromRoot, std::string_view toRoot);

}  // namespace dornic::tree
