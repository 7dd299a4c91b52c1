#include "briefing/ready.h"

#include <algorithm>
#include <unordered_map>

#include "index/nodes.h"

namespace dornic::briefing {

bool ReadyOptions::keepsPlan(const index::Entry& entry, const config::Config& cfg) const {
  if (Plan != index::PlanSet && Plan != index::PlanUnset) return true;
  bool planned = !entry.Plan.empty() && cfg.PlanPath(Root, entry.Plan).has_value();
  return planned == (Plan == index::PlanSet);
}

std::string soleCloser(const issue::Readiness& verdict, const issue::DepGraph& graph) {
  std::string candidate;
  for (const auto& b : verdict.Blocking) {
    auto id = graph.Resolve(b.Dep);
    if (!id) return {};
    if (candidate.empty())
      candidate = std::move(*id);
    else if (*id != candidate)
      return {};
  }
  for (const auto& child : verdict.OpenChildren) {
    if (candidate.empty())
      candidate = child;
    else if (child != candidate)
      return {};
  }
  return candidate;
}

std::unordered_map<std::string, std::vector<std::string>> unblocksByCloser(
    const std::vector<issue::Readiness>& verdicts, const issue::DepGraph& graph) {
  std::unordered_map<std::string, std::vector<std::string>> out;
  for (const auto& v : verdicts) {
    if (v.IsReady || v.IsStanding || v.IsHidden || !v.HeldBy.empty()) continue;
    if (std::string closer = soleCloser(v, graph); !closer.empty()) out[closer].push_back(v.ID);
  }
  return out;
}

Result<std::pair<std::vector<ReadyItem>, Judgement>> judgeFiltered(index::Index& ix, const config::Config& cfg,
                                                                    const ReadyOptions& opts) {
  index::Filter filter;
  filter.Categories = {config::Category::Todo};
  filter.Labels = opts.Labels;
  filter.NoLabels = opts.NoLabels;
  auto read = index::IssueNodesAndList(ix, filter);
  if (!read) return platform::Fail(read.error());
  auto& [nodes, entries] = *read;

  std::unordered_map<std::string_view, index::Entry*> selected;
  selected.reserve(entries.size());
  for (auto& e : entries) selected.emplace(e.ID, &e);

  Judgement judged;
  judged.Verdicts = issue::Ready(nodes, cfg);
  judged.Deps = issue::NewDepGraph(std::move(nodes));
  auto unblocks = unblocksByCloser(judged.Verdicts, judged.Deps);

  std::vector<ReadyItem> items;
  for (const auto& v : judged.Verdicts) {
    auto it = selected.find(v.ID);
    if (it == selected.end() || !opts.keepsPlan(*it->second, cfg)) continue;
    index::Entry* entry = it->second;
    // Each entry is taken once, so it can be moved into its item.
    selected.erase(it);
    ReadyItem item{std::move(*entry), v, {}};
    if (v.IsReady)
      if (auto u = unblocks.find(v.ID); u != unblocks.end()) item.Unblocks = u->second;
    items.push_back(std::move(item));
  }
  return std::pair{std::move(items), std::move(judged)};
}

Result<std::pair<std::vector<ReadyItem>, Judgement>> ReadyListJudged(index::Index& ix, const config::Config& cfg,
                                                                      const ReadyOptions& opts) {
  auto judged = judgeFiltered(ix, cfg, opts);
  if (!judged) return platform::Fail(judged.error());
  auto& items = judged->first;
  std::erase_if(items, [&](const ReadyItem& item) {
    return (!item.Readiness.IsReady && !opts.IsNotReadyIncluded) || (item.Readiness.IsHidden && !opts.IsHiddenIncluded);
  });
  std::stable_sort(items.begin(), items.end(), [](const ReadyItem& a, const ReadyItem& b) {
    if (a.Entry.Priority != b.Entry.Priority) return a.Entry.Priority < b.Entry.Priority;
    return a.Unblocks.size() > b.Unblocks.size();
  });
  if (opts.Limit > 0 && static_cast<std::size_t>(opts.Limit) < items.size()) items.resize(opts.Limit);
  return judged;
}

Result<std::vector<ReadyItem>> ReadyList(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts) {
  auto judged = ReadyListJudged(ix, cfg, opts);
  if (!judged) return platform::Fail(judged.error());
  return std::move(judged->first);
}

Result<Hidden> ReadyHidden(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts) {
  if (opts.IsHiddenIncluded) return Hidden{};
  auto judged = judgeFiltered(ix, cfg, opts);
  if (!judged) return platform::Fail(judged.error());
  const auto& hide = cfg.Ready.Hide;
  Hidden out;
  for (const auto& item : judged->first) {
    if (!item.Readiness.IsReady || !item.Readiness.IsHidden) continue;
    out.Count++;
    for (const auto& l : item.Entry.Labels)
      if (std::find(hide.begin(), hide.end(), l) != hide.end()) out.Labels.push_back(l);
  }
  std::sort(out.Labels.begin(), out.Labels.end());
  out.Labels.erase(std::unique(out.Labels.begin(), out.Labels.end()), out.Labels.end());
  return out;
}

}  // namespace dornic::briefing
