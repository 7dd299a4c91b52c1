// The staging catalog: the index merged with the Issue files staged in the
// overlay, so that an Issue created by an earlier operation of the batch can
// be named by a later one, a relocated Issue is found at its new path, an
// Issue whose staged file no longer reads is refused, and listing gives what
// the index would give once the batch landed. It also answers who holds an
// Issue name, so that a create in a batch decides its claims without
// loading the tree, as a single create does; it offers no nodes, and the
// operation layer builds them from List.

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "index/entries.h"
#include "index/resolve.h"
#include "nodestore/reader.h"
#include "platform/path.h"
#include "stage/overlay.h"
#include "tree/ids.h"
#include "tree/resolve.h"

namespace dornic::stage {

using platform::Fail;

namespace {

// One staged Issue file as the catalog sees it: the entry its bytes give,
// the aliases its reading found line by line (also when it does not parse),
// whether the batch created it, and whether its reading has no finding.
struct stagedIssue {
  index::Entry entry;
  std::vector<std::string> aliases;
  bool isNew = false;
  bool isUsable = false;

  Result<index::Entry> resolved(const std::string& ref) const {
    if (!isUsable) return Fail(platform::Error::Make<tree::UnusableError>(ref, entry.Path));
    return entry;
  }
};

template <class T>
bool holds(const std::vector<T>& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
bool allowed(const std::vector<T>& any, const T& v) {
  return any.empty() || holds(any, v);
}

// The index's own filter, on an entry in memory.
bool isSelected(const index::Entry& e, const index::Filter& f) {
  auto holdsLabel = [&](const std::string& l) { return holds(e.Labels, l); };
  if (!allowed(f.Statuses, e.Status) || !allowed(f.Types, e.Type) || !allowed(f.Priorities, e.Priority)) return false;
  if (!f.Categories.empty() && (!e.Category || !holds(f.Categories, *e.Category))) return false;
  if (!f.ParentID.empty() && e.ParentID != f.ParentID) return false;
  if (!f.PlanContains.empty() && e.Plan.find(f.PlanContains) == std::string::npos) return false;
  if (f.Plan == index::PlanSet && e.Plan.empty()) return false;
  if (f.Plan == index::PlanUnset && !e.Plan.empty()) return false;
  if (!f.IsClosedIncluded && e.Category && config::IsClosed(*e.Category)) return false;
  if (!std::all_of(f.Labels.begin(), f.Labels.end(), holdsLabel)) return false;
  return std::none_of(f.NoLabels.begin(), f.NoLabels.end(), holdsLabel);
}

class catalog final : public ops::Catalog, public ops::holderCatalog {
 public:
  catalog(std::shared_ptr<Overlay> overlay, index::Index& ix) : overlay_(std::move(overlay)), index_(ix) {}

  Result<std::vector<index::Entry>> List(const index::Filter& filter) override {
    index::Filter unlimited = filter;
    unlimited.Limit = 0;
    auto listed = index::List(index_, unlimited);
    if (!listed) return listed;
    refresh();
    std::set<std::string> maskedPaths = removedPaths(), maskedIDs;
    std::vector<index::Entry> out;
    for (const std::optional<stagedIssue>& s : slots_) {
      if (!s) continue;
      maskedPaths.insert(s->entry.Path);
      maskedIDs.insert(s->entry.ID);
      if (s->isUsable && isSelected(s->entry, filter)) out.push_back(s->entry);
    }
    for (index::Entry& e : *listed)
      if (!maskedPaths.contains(e.Path) && !maskedIDs.contains(e.ID)) out.push_back(std::move(e));
    auto key = index::issueOrderKey(index_);
    std::vector<std::pair<std::string, std::size_t>> order;
    for (std::size_t i = 0; i < out.size(); ++i) order.emplace_back(key(out[i].Path), i);
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return out[a.second].Path < out[b.second].Path;
    });
    std::vector<index::Entry> sorted;
    sorted.reserve(out.size());
    for (const auto& [_, i] : order) sorted.push_back(std::move(out[i]));
    if (filter.Limit > 0 && static_cast<std::size_t>(filter.Limit) < sorted.size()) sorted.resize(filter.Limit);
    return sorted;
  }

  Result<index::Entry> Resolve(const std::string& ref) override {
    refresh();
    const std::string name = tree::NormalizeArg(ref);
    if (const stagedIssue* s = exactMatch(name)) return s->resolved(ref);
    auto found = index::Resolve(index_, ref);
    if (found && isAliasDropped(name, *found)) found = index::ResolvePrefix(index_, ref);
    return mergeStaged(ref, name, std::move(found));
  }

  // The index's holder of name, unless the batch staged that Issue's file
  // or moved it away, merged with the staged Issues that hold name. Clean
  // only when the index's answer is and every staged Issue file reads
  // without a finding; two holders make it unclean too, so that the tree
  // loaded through the overlay judges the name as it would after landing.
  Result<nodestore::ClaimAnswer> IssueHolder(const std::string& name) override {
    auto held = index::IssueHolder(index_, name);
    if (!held) return Fail(held.error());
    if (!held->isClean) return nodestore::ClaimAnswer{};
    refresh();
    if (unusable_ > 0) return nodestore::ClaimAnswer{};
    std::vector<tree::Claim> holders;
    if (held->isFound && !isMasked(held->claim)) holders.push_back(std::move(held->claim));
    for (const auto* names : {&byID_, &byAlias_}) {
      auto it = names->find(name);
      if (it == names->end()) continue;
      for (std::size_t rank : it->second) {
        const index::Entry& e = slots_[rank]->entry;
        holders.push_back({platform::FromSlash(e.Path), e.ID, names == &byAlias_, tree::LiveClaim, ""});
      }
    }
    if (holders.size() > 1) return nodestore::ClaimAnswer{};
    if (holders.empty()) return nodestore::ClaimAnswer{{}, false, true};
    return nodestore::ClaimAnswer{std::move(holders.front()), true, true};
  }

 private:
  using ranks = std::set<std::size_t>;

  // Decodes again the staged files written since the last call, so that
  // every lookup reflects the overlay as it stands while each staged Issue
  // is decoded once per write instead of once per lookup. slots_ runs
  // parallel to the overlay's order: a position holds the staged Issue
  // there, or nothing when its file has no Issue root.
  void refresh() {
    const std::vector<std::size_t>& writes = overlay_->writes();
    if (seen_ == writes.size()) return;
    const ranks changed(writes.begin() + static_cast<std::ptrdiff_t>(seen_), writes.end());
    seen_ = writes.size();
    slots_.resize(overlay_->order().size());
    for (std::size_t rank : changed) {
      forget(rank);
      slots_[rank] = decode(overlay_->order()[rank]);
      if (!slots_[rank]) continue;
      const stagedIssue& s = *slots_[rank];
      byID_[s.entry.ID].insert(rank);
      for (const std::string& alias : s.entry.Aliases) byAlias_[alias].insert(rank);
      byPath_[s.entry.Path] = rank;
      if (!s.isUsable) ++unusable_;
    }
  }

  void forget(std::size_t rank) {
    if (!slots_[rank]) return;
    const stagedIssue& s = *slots_[rank];
    auto drop = [rank](std::map<std::string, ranks>& names, const std::string& name) {
      auto it = names.find(name);
      if (it == names.end()) return;
      it->second.erase(rank);
      if (it->second.empty()) names.erase(it);
    };
    drop(byID_, s.entry.ID);
    for (const std::string& alias : s.entry.Aliases) drop(byAlias_, alias);
    byPath_.erase(s.entry.Path);
    if (!s.isUsable) --unusable_;
    slots_[rank].reset();
  }

  // The staged file at path as the catalog sees it, when it has an Issue
  // root.
  std::optional<stagedIssue> decode(const std::string& path) const {
    std::string root = overlay_->issueRootOf(path);
    if (root.empty()) return std::nullopt;
    const store::Store& st = overlay_->store();
    const stagedFile& f = overlay_->files().at(path);
    std::string rel = store::RelativePath(st.WorktreeRoot, path).path;
    auto reading = nodestore::IssueReader(st.Config).Decode(rel, f.data);
    std::string dir = platform::Dir(path);
    std::string parentID = dir == root ? std::string() : tree::IDOf(dir);
    return stagedIssue{index::EntryOf(rel, tree::IDOf(path), parentID, reading.Node, st.Config), reading.Aliases,
                       f.isNew, reading.IsUsable()};
  }

  std::set<std::string> removedPaths() const {
    std::set<std::string> out;
    for (const std::string& path : overlay_->removed())
      if (!overlay_->issueRootOf(path).empty()) out.insert(store::RelativePath(overlay_->store().WorktreeRoot, path).path);
    return out;
  }

  // The index's claim no longer stands as it is when the batch staged the
  // holder's file, moved it away, or staged an Issue of the holder's id.
  bool isMasked(const tree::Claim& claim) const {
    if (byPath_.contains(platform::ToSlash(claim.Path)) || byID_.contains(claim.Holder)) return true;
    return overlay_->removed().contains(platform::JoinPath({overlay_->store().WorktreeRoot, claim.Path}));
  }

  // The first staged Issue, in staging order, that names holds.
  const stagedIssue* first(const std::map<std::string, ranks>& names, const std::string& name) const {
    auto it = names.find(name);
    return it == names.end() ? nullptr : &*slots_[*it->second.begin()];
  }

  // A staged Issue wins over the index by its id, then by an alias.
  const stagedIssue* exactMatch(const std::string& name) const {
    if (const stagedIssue* s = first(byID_, name)) return s;
    return first(byAlias_, name);
  }

  // The index found the Issue by an alias that its staged copy no longer
  // lists: the alias no longer stands.
  bool isAliasDropped(const std::string& name, const index::Entry& e) const {
    if (name == e.ID || !holds(e.Aliases, name)) return false;
    const stagedIssue* s = first(byID_, e.ID);
    return s && !holds(s->aliases, name);
  }

  static platform::Error ambiguousError(const std::string& ref, std::vector<std::string> candidates,
                                        const std::vector<const stagedIssue*>& created) {
    for (const stagedIssue* s : created) candidates.push_back(s->entry.ID);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return platform::Error::Make<tree::AmbiguousError>(ref, std::move(candidates));
  }

  Result<index::Entry> mergeStaged(const std::string& ref, const std::string& name, Result<index::Entry> found) const {
    std::vector<const stagedIssue*> created;
    if (!name.empty())
      for (auto it = byID_.lower_bound(name); it != byID_.end() && it->first.starts_with(name); ++it)
        for (std::size_t rank : it->second)
          if (slots_[rank]->isNew) created.push_back(&*slots_[rank]);
    if (!found) {
      const platform::Error& err = found.error();
      if (platform::As<tree::NotFoundError>(err)) {
        if (created.size() == 1) return created[0]->resolved(ref);
        if (created.size() > 1) return Fail(ambiguousError(ref, {}, created));
        return found;
      }
      if (auto* amb = platform::As<tree::AmbiguousError>(err); amb && !created.empty())
        return Fail(ambiguousError(ref, amb->Candidates, created));
      return found;
    }
    bool byPrefix = name != found->ID && !holds(found->Aliases, name);
    if (byPrefix && !created.empty()) return Fail(ambiguousError(ref, {found->ID}, created));
    if (const stagedIssue* s = first(byID_, found->ID)) return s->resolved(ref);
    return found;
  }

  std::shared_ptr<Overlay> overlay_;
  index::Index& index_;
  std::size_t seen_ = 0;
  std::vector<std::optional<stagedIssue>> slots_;
  std::map<std::string, ranks> byID_, byAlias_;
  std::map<std::string, std::size_t> byPath_;
  std::size_t unusable_ = 0;
};

}  // namespace

std::shared_ptr<ops::Catalog> Overlay::Catalog(index::Index& ix) {
  return std::make_shared<catalog>(shared_from_this(), ix);
}

}  // namespace dornic::stage
