#include "briefing/ready.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "index/nodes.h"

namespace dornic::briefing {

bool ReadyOptions::keepsPlan(const index::Entry& entry, const config::Config& cfg) const {
  // Any value but these two keeps the entry without a look at the plan files.
  if (Plan != index::PlanSet && Plan != index::PlanUnset) return true;
  bool planned = !entry.Plan.empty() && cfg.PlanPath(Root, entry.Plan).has_value();
  // Under PlanUnset the right side is false, so an entry whose plan names no file gives false ==
  // false and is kept.
  return planned == (Plan == index::PlanSet);
}

// Takes the first id met as the candidate and gives up at the first that differs: deps resolving
// to A and A with open child A give A, and a further child B gives the empty string.
std::string soleCloser(const issue::Readiness& verdict, const nameResolver& resolve) {
  std::string candidate;
  for (const auto& b : verdict.Blocking) {
    auto id = resolve(b.Dep);
    if (!id) return {};
    if (candidate.empty())
      candidate = std::move(*id);
    else if (*id != candidate)
      return {};
  }
  // Children are compared as ids without resolve, so a dep written as an alias and a child can
  // still agree on one Issue.
  for (const auto& child : verdict.OpenChildren) {
    if (candidate.empty())
      candidate = child;
    else if (child != candidate)
      return {};
  }
  // Still empty when the verdict has neither blocking deps nor open children.
  return candidate;
}

std::unordered_map<std::string, std::vector<std::string>> unblocksByCloser(
    const std::vector<issue::Readiness>& verdicts, const nameResolver& resolve) {
  std::unordered_map<std::string, std::vector<std::string>> out;
  for (const auto& v : verdicts) {
    // soleCloser looks at blocking deps and open children alone, so a verdict kept by something
    // else must be dropped here, or a closer would be credited with freeing it.
    if (v.IsReady || v.IsStanding || v.IsHidden || !v.HeldBy.empty()) continue;
    if (std::string closer = soleCloser(v, resolve); !closer.empty()) out[closer].push_back(v.ID);
  }
  return out;
}

namespace {

// Whether a node carries every label the options ask for and none they
// refuse.
bool carriesLabels(const issue::Node& n, const ReadyOptions& opts) {
  auto carries = [&](const std::string& l) { return std::find(n.Labels.begin(), n.Labels.end(), l) != n.Labels.end(); };
  // An empty option list passes: all_of and none_of are both true over nothing.
  return std::all_of(opts.Labels.begin(), opts.Labels.end(), carries) &&
         std::none_of(opts.NoLabels.begin(), opts.NoLabels.end(), carries);
}

}  // namespace

Result<std::pair<std::vector<ReadyItem>, Judgement>> judgeFiltered(
    index::Index& ix, const config::Config& cfg, const ReadyOptions& opts,
    const std::function<bool(const issue::Readiness&)>& wanted, bool isGraphBuilt) {
  std::vector<ReadyItem> items;
  Judgement judged;
  // The label options select among the todo Issues, which are the ones
  // judged, and the hide list hides by label: only then are the nodes'
  // labels read.
  const bool isLabelFiltered = !opts.Labels.empty() || !opts.NoLabels.empty();
  // The callback fills items and judged by reference; its Result carries only success or the
  // error.
  auto ok = ix.snapshot([&](index::sqlite::Conn& q) -> Result<> {
    auto nodes = index::loadIssueNodes(ix, q, isLabelFiltered || !cfg.Ready.Hide.empty());
    if (!nodes) return platform::Fail(nodes.error());
    std::unordered_set<std::string> selected;
    if (isLabelFiltered)
      for (const issue::Node& n : *nodes)
        if (n.Category == config::Category::Todo && carriesLabels(n, opts)) selected.insert(n.ID);

    // Both branches set a lambda that reads judged by reference, so it must be used before judged
    // is moved out at the end.
    nameResolver resolve;
    if (isGraphBuilt) {
      // Judging comes before the next line, which moves the nodes into the graph.
      judged.Verdicts = issue::Ready(*nodes, cfg);
      judged.Deps = issue::NewDepGraph(std::move(*nodes));
      resolve = [&](std::string_view dep) { return judged.Deps.Resolve(dep); };
    } else {
      // The name table is built once, for the judging and the answers after.
      judged.Nodes = std::make_shared<const issue::NamedNodes>(std::move(*nodes));
      judged.Verdicts = issue::Ready(*judged.Nodes, cfg);
      resolve = [&](std::string_view dep) -> std::optional<std::string> {
        if (const issue::Node* n = judged.Nodes->names.resolve(dep)) return n->ID;
        return std::nullopt;
      };
    }
    // Takes the verdicts before the options narrow them, so Unblocks can name Issues the request
    // does not list.
    auto unblocks = unblocksByCloser(judged.Verdicts, resolve);

    // Entries are read, in the same snapshot, only for the verdicts the
    // caller keeps: most todo Issues of a large store are not Ready.
    std::vector<std::string> ids;
    // Runs parallel to ids and points into judged.Verdicts, which must not change while the
    // pointers are in use.
    std::vector<const issue::Readiness*> verdicts;
    for (const auto& v : judged.Verdicts) {
      if ((isLabelFiltered && !selected.contains(v.ID)) || (wanted && !wanted(v))) continue;
      ids.push_back(v.ID);
      verdicts.push_back(&v);
    }
    auto entries = index::issues(ix, q, ids);
    if (!entries) return platform::Fail(entries.error());
    // Pairing by position needs index::issues to answer one entry per id, in the order of ids.
    for (std::size_t i = 0; i < entries->size(); i++) {
      index::Entry& entry = (*entries)[i];
      // The plan is known only from the entry, so this filter has to wait until after the read.
      if (!opts.keepsPlan(entry, cfg)) continue;
      const issue::Readiness& v = *verdicts[i];
      ReadyItem item{std::move(entry), v, {}};
      if (v.IsReady)
        if (auto u = unblocks.find(v.ID); u != unblocks.end()) item.Unblocks = u->second;
      items.push_back(std::move(item));
    }
    return {};
  });
  if (!ok) return platform::Fail(ok.error());
  return std::pair{std::move(items), std::move(judged)};
}

namespace {

// The two gates are independent: an Issue both hidden and not Ready needs both options set.
bool isListed(const issue::Readiness& v, const ReadyOptions& opts) {
  return (v.IsReady || opts.IsNotReadyIncluded) && (!v.IsHidden || opts.IsHiddenIncluded);
}

// Disjoint from isListed under the same options: it needs a hidden verdict with IsHiddenIncluded
// off, which isListed refuses.
bool isHiddenReady(const issue::Readiness& v, const ReadyOptions& opts) {
  return !opts.IsHiddenIncluded && v.IsReady && v.IsHidden;
}

// By priority, then by how many Issues each unblocks, then in index order;
// cut to the limit.
void orderItems(std::vector<ReadyItem>& items, const ReadyOptions& opts) {
  // Priority and Unblocks size of 2/5, 1/0, 1/3 come out as 1/3, 1/0, 2/5: the lower priority
  // value wins before the counts are compared.
  std::stable_sort(items.begin(), items.end(), [](const ReadyItem& a, const ReadyItem& b) {
    if (a.Entry.Priority != b.Entry.Priority) return a.Entry.Priority < b.Entry.Priority;
    return a.Unblocks.size() > b.Unblocks.size();
  });
  // The first test matters for a limit of 0, which would otherwise cut the list to nothing.
  if (opts.Limit > 0 && static_cast<std::size_t>(opts.Limit) < items.size()) items.resize(opts.Limit);
}

// An Issue with two hide labels counts once but gives both: items labelled a, b and b, with both
// hidden, make Count 2 and Labels a, b.
Hidden hiddenOf(const std::vector<ReadyItem>& hiddenReady, const config::Config& cfg) {
  const auto& hide = cfg.Ready.Hide;
  Hidden out;
  for (const auto& item : hiddenReady) {
    out.Count++;
    for (const auto& l : item.Entry.Labels)
      if (std::find(hide.begin(), hide.end(), l) != hide.end()) out.Labels.push_back(l);
  }
  // std::unique drops only neighbouring repeats, so the sort must come first.
  std::sort(out.Labels.begin(), out.Labels.end());
  out.Labels.erase(std::unique(out.Labels.begin(), out.Labels.end()), out.Labels.end());
  return out;
}

}  // namespace

Result<std::pair<std::vector<ReadyItem>, Judgement>> ReadyListJudged(index::Index& ix, const config::Config& cfg,
                                                                      const ReadyOptions& opts) {
  auto judged = judgeFiltered(ix, cfg, opts, [&](const issue::Readiness& v) { return isListed(v, opts); });
  if (!judged) return platform::Fail(judged.error());
  // Only the items are sorted and cut; the Judgement beside them stays whole and in index order.
  orderItems(judged->first, opts);
  return judged;
}

Result<std::vector<ReadyItem>> ReadyList(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts) {
  auto judged = ReadyListJudged(ix, cfg, opts);
  if (!judged) return platform::Fail(judged.error());
  return std::move(judged->first);
}

Result<Hidden> ReadyHidden(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts) {
  if (opts.IsHiddenIncluded) return Hidden{};
  // The items are not ordered or cut, so Limit has no effect on the count.
  auto judged = judgeFiltered(ix, cfg, opts, [&](const issue::Readiness& v) { return isHiddenReady(v, opts); });
  if (!judged) return platform::Fail(judged.error());
  return hiddenOf(judged->first, cfg);
}

Result<ReadyView> ReadyListWithHidden(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts) {
  // One judging serves both: the hidden Ready Issues are kept beside the
  // listed ones (the two never overlap) and counted only when needed.
  auto judged = judgeFiltered(
      ix, cfg, opts, [&](const issue::Readiness& v) { return isListed(v, opts) || isHiddenReady(v, opts); }, false);
  if (!judged) return platform::Fail(judged.error());
  ReadyView out;
  std::vector<ReadyItem> hiddenReady;
  // The predicate let through just two kinds, so an item that is not listed is a hidden Ready one.
  for (ReadyItem& item : judged->first)
    (isListed(item.Readiness, opts) ? out.Items : hiddenReady).push_back(std::move(item));
  orderItems(out.Items, opts);
  out.Judged = std::move(judged->second);
  // Runs after orderItems, so it sees the items left under the limit.
  bool isReadyListed = std::any_of(out.Items.begin(), out.Items.end(),
                                   [](const ReadyItem& item) { return item.Readiness.IsReady; });
  if (!isReadyListed) out.Hidden = hiddenOf(hiddenReady, cfg);
  return out;
}

}  // namespace dornic::briefing
