#pragma once
// The Ready order: which todo Issues can be worked on now, which come first,
// and which other Issues closing each one alone would free. Every view of
// Ready work (ready, next, finish, the UI's Ready tab, the Briefing, the
// export) takes its list from here and adds nothing to the order.
//
// One call reads one snapshot of the index (the nodes of every Issue and the
// todo entries the label options select), judges every todo Issue, and sorts
// stably by priority and then by how many Issues each item unblocks; ties
// keep the index's Issue order. The plan option is checked against the plan
// files, never handed to the index. Nothing is kept between calls.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/config.h"
#include "index/entries.h"
#include "index/index.h"
#include "issue/graph.h"
#include "issue/readiness.h"

namespace dornic::briefing {

using platform::Result;

// The filters of one request. The zero value is the default: every Ready,
// not hidden todo Issue, in order, without a limit.
struct ReadyOptions {
  std::vector<std::string> Labels{};    // each one required
  std::vector<std::string> NoLabels{};  // none allowed
  int Plan = index::PlanAny;            // planned (PlanSet) or unplanned (PlanUnset) only
  std::string Root{};                   // the working-tree root the plan files are looked up from
  bool IsNotReadyIncluded = false;      // todo Issues that are not Ready are listed too
  bool IsHiddenIncluded = false;        // Issues a ready.hide label hides are listed too
  int Limit = 0;                        // 0 or less: no limit

  // Whether the plan option keeps the entry. An Issue is planned when its
  // plan is not empty and names a file in one of the plans directories; a
  // plan that names no file counts as unplanned.
  bool keepsPlan(const index::Entry& entry, const config::Config& cfg) const;
};

// One listed Issue with its verdict. Unblocks holds the todo Issues whose
// sole closer it is, in the index's Issue order; only a Ready item has any.
struct ReadyItem {
  index::Entry Entry;
  issue::Readiness Readiness;
  std::vector<std::string> Unblocks;
};

// What the judging saw: the verdict of every todo Issue in the index's
// Issue order, not narrowed by the options, and the graph over all Issues;
// or, where no graph was built, the nodes of all Issues with their names.
struct Judgement {
  std::vector<issue::Readiness> Verdicts;
  issue::DepGraph Deps;
  std::shared_ptr<const issue::NamedNodes> Nodes;
};

// How many Ready Issues the ready.hide labels keep out of the list, and
// which of those labels they carry (each once, in ascending byte order).
struct Hidden {
  int Count = 0;
  std::vector<std::string> Labels;
  bool operator==(const Hidden&) const = default;
};

// The ordered items and the Judgement; on an index failure no items, an
// empty Judgement and the index's error.
Result<std::pair<std::vector<ReadyItem>, Judgement>> ReadyListJudged(index::Index& ix, const config::Config& cfg,
                                                                      const ReadyOptions& opts);
Result<std::vector<ReadyItem>> ReadyList(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts);
// The hidden count under the options' labels and plan; with
// IsHiddenIncluded set, zero without reading the index.
Result<Hidden> ReadyHidden(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts);

// The ordered items of ReadyListJudged and, from the same judging, the
// hidden count of ReadyHidden when no listed item is Ready (zero when one
// is): what the ready command shows, for the price of one judging. Its
// Judgement holds Nodes in place of the graph.
struct ReadyView {
  std::vector<ReadyItem> Items;
  Judgement Judged;
  briefing::Hidden Hidden;
};
Result<ReadyView> ReadyListWithHidden(index::Index& ix, const config::Config& cfg, const ReadyOptions& opts);

// The judging the calls above share, in one read snapshot: every todo
// Issue judged, the items (in the index's Issue order, Unblocks set on the
// Ready ones) for the Issues the label and plan options keep and, when
// wanted is given, that it accepts; entries are read only for those.
// Without isGraphBuilt the Judgement holds Nodes in place of the graph.
Result<std::pair<std::vector<ReadyItem>, Judgement>> judgeFiltered(
    index::Index& ix, const config::Config& cfg, const ReadyOptions& opts,
    const std::function<bool(const issue::Readiness&)>& wanted = {}, bool isGraphBuilt = true);

// The id a dep's text names (an exact id, else an alias declared exactly
// once), or nullopt.
using nameResolver = std::function<std::optional<std::string>(std::string_view)>;

// The one Issue whose closing alone would leave the verdict with nothing
// keeping it: every blocking dep resolves to it (by id or alias) and every
// open child is it. Empty when there is none, also when a dep names no Issue.
std::string soleCloser(const issue::Readiness& verdict, const nameResolver& resolve);

// From each sole closer to the todo Issues it would free, in verdict order.
// Only a verdict that is not Ready, not standing, not hidden and not held by
// an ancestor counts.
std::unordered_map<std::string, std::vector<std::string>> unblocksByCloser(
    const std::vector<issue::Readiness>& verdicts, const nameResolver& resolve);

}  // namespace dornic::briefing
