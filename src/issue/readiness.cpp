#include "issue/readiness.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace dornic::issue {

using config::Category;

ReadyTree::ReadyTree(std::span<const Node> nodes, const std::unordered_map<std::string, Category>* overrides)
    : overrides_(overrides) {
  byID_.reserve(nodes.size());
  byAlias_.reserve(nodes.size());
  for (const Node& n : nodes) {
    // On a repeated id the later node takes over the entry.
    if (auto [at, fresh] = byID_.tryEmplace(n.ID, &n); !fresh) *at = &n;
    for (const std::string& a : n.Aliases) {
      // A second declaration makes the alias name nothing for good.
      if (auto [at, fresh] = byAlias_.tryEmplace(a, &n); !fresh) *at = nullptr;
    }
    if (!n.ParentID.empty()) {
      // Overrides apply here too, so a child closed by one does not count as open. A child with no
      // category counts as open. The parent need not be indexed yet, or exist at all, because only
      // its id is used.
      auto c = category(n);
      if (!c || !config::IsClosed(*c)) openChildren_.tryEmplace(n.ParentID, {}).first->push_back(n.ID);
    }
  }
}

std::optional<Category> ReadyTree::category(const Node& node) const {
  if (overrides_) {
    if (auto it = overrides_->find(node.ID); it != overrides_->end()) return it->second;
  }
  return node.Category;
}

const Node* ReadyTree::resolve(std::string_view dep) const {
  // An id wins over an equal alias. An alias declared more than once is stored as null, so it
  // resolves like an unknown name.
  if (auto at = byID_.find(dep)) return *at;
  if (auto at = byAlias_.find(dep)) return *at;
  return nullptr;
}

void ReadyTree::judgeDeps(const std::vector<std::string>& deps, std::vector<Blocker>& blocking,
                          std::vector<std::string>& dropped) const {
  for (const std::string& dep : deps) {
    // A Done target asks nothing, a Dropped one is reported without blocking, and every other one
    // blocks. A target without a category blocks with an empty state. The dependency is recorded
    // as written, so an alias stays an alias.
    const Node* target = resolve(dep);
    if (!target) {
      blocking.push_back({dep, "missing"});
      continue;
    }
    auto c = category(*target);
    if (c == Category::Done) continue;
    if (c == Category::Dropped) {
      dropped.push_back(dep);
      continue;
    }
    blocking.push_back({dep, c ? std::string(config::CategoryName(*c)) : std::string()});
  }
}

std::string_view ReadyTree::holdingAncestor(const Node& node, HolderMemo* memo) const {
  // A repeated id names the later node, so the answers stored under ids hold
  // for this search only when node's id names node itself.
  if (memo) {
    auto self = byID_.find(node.ID);
    if (!self || *self != &node) memo = nullptr;
  }
  // The ids passed, to stop at a loop of parents. Most walks end after a
  // step or two (at the top, or at an ancestor the memo knows), so the first
  // few ids are kept in a small array and a set is made only for a long
  // walk: judging every Issue then allocates no set per Issue.
  constexpr std::size_t nearIDs = 16;
  // Starting with the node's own id stops a loop that leads back to it. That leaves room for 15
  // ancestors; later ones go into the set.
  std::array<std::string_view, nearIDs> near{node.ID};
  std::size_t nearCount = 1;
  std::unordered_set<std::string_view> far;
  auto isFirstVisit = [&](std::string_view id) {
    if (std::find(near.begin(), near.begin() + nearCount, id) != near.begin() + nearCount) return false;
    if (nearCount < nearIDs) {
      near[nearCount++] = id;
      return true;
    }
    return far.insert(id).second;
  };
  std::vector<std::string_view> chain;  // ancestors passed that do not hold
  std::string_view parent = node.ParentID, holder;
  // The walk ends at the top, at an id already passed, at a parent id that names no node, or at
  // the nearest ancestor that is Waiting or Dropped. The node's own category is not looked at.
  while (!parent.empty() && isFirstVisit(parent)) {
    auto at = byID_.find(parent);
    if (!at) break;
    const Node& p = **at;
    auto c = category(p);
    if (c == Category::Waiting || c == Category::Dropped) {
      holder = p.ID;
      break;
    }
    if (memo) {
      // A stored empty holder is an answer as well: nothing above that ancestor holds.
      if (auto m = memo->find(p.ID)) {
        holder = *m;
        break;
      }
      chain.push_back(p.ID);
    }
    parent = p.ParentID;
  }
  // The ancestors passed share the node's answer. If T1 lies under M2 and M2 under a Waiting M1,
  // M2 is stored with M1, and the next child of M2 needs one look-up. The holder itself is not
  // stored, as its category already tells.
  if (memo)
    for (std::string_view id : chain) memo->tryEmplace(id, holder);
  return holder;
}

std::span<const std::string_view> ReadyTree::openChildren(std::string_view id) const {
  auto at = openChildren_.find(id);
  if (!at) return {};
  // The span points into the tree and is valid only as long as the tree is.
  return *at;
}

namespace {

Readiness judge(const ReadyTree& tree, const Node& n, const std::unordered_set<std::string_view>& hide,
                ReadyTree::HolderMemo* holders) {
  Readiness r;
  r.ID = n.ID;
  r.IsStanding = n.IsStanding;
  r.IsHidden = std::ranges::any_of(n.Labels, [&](const std::string& l) { return hide.contains(l); });
  r.HeldBy = tree.holdingAncestor(n, holders);
  auto children = tree.openChildren(n.ID);
  r.OpenChildren.assign(children.begin(), children.end());
  tree.judgeDeps(n.Deps, r.Blocking, r.DroppedDeps);
  // Dropped dependencies and hidden labels do not count here: a hidden node can be ready, and
  // NewlyReady filters it separately.
  r.IsReady = !r.IsStanding && r.Blocking.empty() && r.OpenChildren.empty() && r.HeldBy.empty();
  return r;
}

std::vector<Readiness> judgeWith(const ReadyTree& tree, std::span<const Node> nodes, const config::Config& cfg) {
  const std::unordered_set<std::string_view> hide(cfg.Ready.Hide.begin(), cfg.Ready.Hide.end());
  // One memo serves all nodes of this run. Its answers depend on the tree's categories, so it must
  // not be carried over to a tree with other overrides.
  ReadyTree::HolderMemo holders;
  std::vector<Readiness> out;
  out.reserve(nodes.size());
  for (const Node& n : nodes)
    if (tree.category(n) == Category::Todo) out.push_back(judge(tree, n, hide, &holders));
  return out;
}

std::vector<Readiness> judgeAll(std::span<const Node> nodes, const config::Config& cfg,
                                const std::unordered_map<std::string, Category>* overrides) {
  return judgeWith(ReadyTree(nodes, overrides), nodes, cfg);
}

}  // namespace

std::optional<Readiness> ReadyTree::readinessOf(std::span<const Node> nodes, const config::Config& cfg,
                                                std::string_view id) const {
  const std::unordered_set<std::string_view> hide(cfg.Ready.Hide.begin(), cfg.Ready.Hide.end());
  for (const Node& n : nodes)
    if (n.ID == id && category(n) == Category::Todo) return judge(*this, n, hide, nullptr);
  return std::nullopt;
}

std::vector<std::string> ReadyTree::dependentsOf(std::span<const Node> nodes, std::string_view id) const {
  std::vector<std::string> out;
  for (const Node& n : nodes) {
    if (std::find(out.begin(), out.end(), n.ID) != out.end()) continue;
    for (const std::string& dep : n.Deps) {
      const Node* target = resolve(dep);
      // Dependencies written as aliases count, because they are resolved first. The id passed in
      // must be a node's real id; an alias matches nothing.
      if (target && target->ID == id) {
        out.push_back(n.ID);
        break;
      }
    }
  }
  return out;
}

std::vector<Readiness> Ready(std::span<const Node> nodes, const config::Config& cfg) {
  return judgeAll(nodes, cfg, nullptr);
}

std::vector<Readiness> Ready(const NamedNodes& named, const config::Config& cfg) {
  // Uses the tree already held in named instead of building one.
  return judgeWith(named.names, named.nodes, cfg);
}

std::vector<std::string> NewlyReady(std::span<const Node> nodes, const config::Config& cfg,
                                    const std::unordered_map<std::string, Category>& closed) {
  std::unordered_set<std::string> before;
  for (const Readiness& r : judgeAll(nodes, cfg, nullptr))
    if (r.IsReady) before.insert(r.ID);
  std::vector<std::string> out;
  for (Readiness& r : judgeAll(nodes, cfg, &closed))
    if (r.IsReady && !r.IsHidden && !before.contains(r.ID)) out.push_back(std::move(r.ID));
  return out;
}

}  // namespace dornic::issue
