// The staging catalog: the index merged with the Issue files staged in the
// overlay, so that an Issue created by an earlier operation of the batch can
// be named by a later one, a relocated Issue is found at its new path, an
// Issue whose staged file no longer reads is refused, and listing gives what
// the index would give once the batch landed. It offers neither name claims
// nor nodes: the operation layer then decides claims from the tree it loads
// through the overlay and builds its nodes from List.

#include <algorithm>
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

class catalog final : public ops::Catalog {
 public:
  catalog(std::shared_ptr<Overlay> overlay, index::Index& ix) : overlay_(std::move(overlay)), index_(ix) {}

  Result<std::vector<index::Entry>> List(const index::Filter& filter) override {
    index::Filter unlimited = filter;
    unlimited.Limit = 0;
    auto listed = index::List(index_, unlimited);
    if (!listed) return listed;
    std::set<std::string> maskedPaths = removedPaths(), maskedIDs;
    std::vector<index::Entry> out;
    for (stagedIssue& s : staged()) {
      maskedPaths.insert(s.entry.Path);
      maskedIDs.insert(s.entry.ID);
      if (s.isUsable && isSelected(s.entry, filter)) out.push_back(std::move(s.entry));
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
    const std::vector<stagedIssue> issues = staged();
    const std::string name = tree::NormalizeArg(ref);
    if (const stagedIssue* s = exactMatch(issues, name)) return s->resolved(ref);
    auto found = index::Resolve(index_, ref);
    if (found && isAliasDropped(issues, name, *found)) found = index::ResolvePrefix(index_, ref);
    return mergeStaged(issues, ref, name, std::move(found));
  }

 private:
  // Every staged file that has an Issue root, in staging order, decoded
  // afresh so that it reflects the overlay as it stands.
  std::vector<stagedIssue> staged() const {
    const store::Store& st = overlay_->store();
    auto reader = nodestore::IssueReader(st.Config);
    std::vector<stagedIssue> out;
    for (const std::string& path : overlay_->order()) {
      std::string root = overlay_->issueRootOf(path);
      if (root.empty()) continue;
      const stagedFile& f = overlay_->files().at(path);
      std::string rel = store::RelativePath(st.WorktreeRoot, path).path;
      auto reading = reader.Decode(rel, f.data);
      std::string dir = platform::Dir(path);
      std::string parentID = dir == root ? std::string() : tree::IDOf(dir);
      out.push_back({index::EntryOf(rel, tree::IDOf(path), parentID, reading.Node, st.Config), reading.Aliases,
                     f.isNew, reading.IsUsable()});
    }
    return out;
  }

  std::set<std::string> removedPaths() const {
    std::set<std::string> out;
    for (const std::string& path : overlay_->removed())
      if (!overlay_->issueRootOf(path).empty()) out.insert(store::RelativePath(overlay_->store().WorktreeRoot, path).path);
    return out;
  }

  // A staged Issue wins over the index by its id, then by an alias.
  static const stagedIssue* exactMatch(const std::vector<stagedIssue>& issues, const std::string& name) {
    for (const stagedIssue& s : issues)
      if (s.entry.ID == name) return &s;
    for (const stagedIssue& s : issues)
      if (holds(s.entry.Aliases, name)) return &s;
    return nullptr;
  }

  static const stagedIssue* stagedByID(const std::vector<stagedIssue>& issues, const std::string& id) {
    for (const stagedIssue& s : issues)
      if (s.entry.ID == id) return &s;
    return nullptr;
  }

  // The index found the Issue by an alias that its staged copy no longer
  // lists: the alias no longer stands.
  static bool isAliasDropped(const std::vector<stagedIssue>& issues, const std::string& name, const index::Entry& e) {
    if (name == e.ID || !holds(e.Aliases, name)) return false;
    const stagedIssue* s = stagedByID(issues, e.ID);
    return s && !holds(s->aliases, name);
  }

  static platform::Error ambiguousError(const std::string& ref, std::vector<std::string> candidates,
                                        const std::vector<const stagedIssue*>& created) {
    for (const stagedIssue* s : created) candidates.push_back(s->entry.ID);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return platform::Error::Make<tree::AmbiguousError>(ref, std::move(candidates));
  }

  static Result<index::Entry> mergeStaged(const std::vector<stagedIssue>& issues, const std::string& ref,
                                          const std::string& name, Result<index::Entry> found) {
    std::vector<const stagedIssue*> created;
    if (!name.empty())
      for (const stagedIssue& s : issues)
        if (s.isNew && s.entry.ID.starts_with(name)) created.push_back(&s);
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
    if (const stagedIssue* s = stagedByID(issues, found->ID)) return s->resolved(ref);
    return found;
  }

  std::shared_ptr<Overlay> overlay_;
  index::Index& index_;
};

}  // namespace

std::shared_ptr<ops::Catalog> Overlay::Catalog(index::Index& ix) {
  return std::make_shared<catalog>(shared_from_this(), ix);
}

}  // namespace dornic::stage
