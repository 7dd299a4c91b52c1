/*
 * Answers name questions from the indexes of a loaded tree, without reading the disk. Match and
 * PrefixCandidates are what ResolveIn calls back into when Resolve passes it the tree; Lookup goes
 * to the maps directly.
 */
#include <algorithm>

#include "tree/tree.h"

namespace dornic::tree {

using platform::Fail;
using platform::Result;

Result<NameMatch> Tree::Match(const std::string& name) const {
  NameMatch m;
  if (auto it = refusals_.find(name); it != refusals_.end()) {
    m.Refusal = it->second.Refusal;
    m.Conflict = it->second.Conflict;
  }
  // An unusable member's id is found only through its refusal.
  if (byID_.contains(name) && !unusableIDs_.contains(name)) {
    m.ID = name;
  } else if (auto it = byAlias_.find(name); it != byAlias_.end()) {
    // Also reached when the name is an unusable id, so such a name can still be reported as
    // another member's alias.
    m.ID = nodes_[it->second].ID;
    m.IsAlias = true;
  }
  return m;
}

Result<std::vector<std::string>> Tree::PrefixCandidates(const std::string& prefix) const {
  std::vector<std::string> out;
  if (prefix.empty()) return out;
  // Members and left-out files are both sorted by id.
  auto collect = [&](const std::vector<Node>& sorted) {
    // Ids sharing a prefix are adjacent: for "ab" in aa, ab, abc, b the scan starts at ab and
    // stops at b.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), prefix,
                               [](const Node& n, const std::string& p) { return n.ID < p; });
    for (; it != sorted.end() && it->ID.starts_with(prefix); ++it) out.push_back(it->ID);
  };
  collect(nodes_);
  collect(leftOut_);
  // Sorting brings equal ids from the two lists together for unique; an id left in twice would
  // make prefixMatch report an ambiguity.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Result<Node> Tree::Resolve(std::string_view arg) const {
  std::string name = NormalizeArg(arg);
  // A broken file stays reachable by its exact id.
  if (auto it = byID_.find(name); it != byID_.end() && unparsedIDs_.contains(name)) {
    // Any other refusal, such as a duplicate, goes on to ResolveIn and comes back as its error.
    auto r = refusals_.find(name);
    if (r != refusals_.end() && r->second.Refusal == UnusableRefusal) return nodes_[it->second];
  }
  auto id = ResolveIn(*this, arg);
  if (!id) return Fail(id.error());
  auto it = byID_.find(*id);
  if (it == byID_.end()) return Fail(platform::Error::Make<NotFoundError>(std::string(arg)));
  return nodes_[it->second];
}

std::optional<Node> Tree::Lookup(std::string_view name) const {
  std::string key(name);
  // Ids win over aliases, and unlike in Match an unusable id is found here.
  if (auto it = byID_.find(key); it != byID_.end()) return nodes_[it->second];
  if (auto it = byAlias_.find(key); it != byAlias_.end()) return nodes_[it->second];
  return std::nullopt;
}

}  // namespace dornic::tree
