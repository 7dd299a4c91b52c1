#pragma once
// The views of the Dependencies: one Issue's deps and dependents walked to
// a depth (dep list, and the working context of an Issue), and the Mermaid
// flowchart of the graph (dep graph).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/failures.h"
#include "cli/outline_text.h"
#include "cmdline/command.h"
#include "index/nodes.h"
#include "issue/graph.h"
#include "nodestore/edit.h"
#include "output/result.h"

namespace dornic::cli {

// The depth of dep list without --depth, and the one that walks every level.
inline constexpr int defaultDepListDepth = 1;
inline constexpr int unlimitedDepth = 0;

// One section (deps or dependents) of dep list while it is built.
struct depSection {
  const index::EntryGraph* graph = nullptr;
  std::string start;
  bool isCutShown = false;
  std::vector<outlineRow> rows;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();

  // Appends the row and the item of one walk step.
  void add(const issue::WalkStep& step);
};
depSection newDepSection(const index::EntryGraph& graph, std::string start, bool isCutShown);

// The deps and dependents of entry down to maxDepth (0: every level), kind
// "deps"; cut lines only when isCutShown.
output::Result listResult(const index::EntryGraph& graph, const index::Entry& entry, int maxDepth, bool isCutShown);

// The Mermaid flowchart of the entries isShown keeps, kind "dep-graph";
// without isDataWanted (text output) its data is left out.
output::Result flowchartResult(const index::EntryGraph& graph, const std::function<bool(const index::Entry&)>& isShown,
                               bool isDataWanted = true);

// The written Issue of a link write, or its failure: a refusal of the
// reference list in the command's words, any other failure as written maps
// it; on success the write is recorded.
platform::Result<nodestore::Written> depWritten(app& a, const nodestore::Edited& edited, const refusalWords& words);

// Gives the link command cmd the check that its two arguments are not the
// same text: such a link is refused with the self words, filled with that
// text and without a path, before the store is read. An alias or a prefix
// of the same Issue is refused by the write, under the lock.
void refuseSameArgumentsFirst(app& a, cmdline::Command& cmd, refusalWords words);

// The commands of the dep group.
std::unique_ptr<cmdline::Command> newDepAddCommand(app& a);
std::unique_ptr<cmdline::Command> newDepRmCommand(app& a);
std::unique_ptr<cmdline::Command> newDepListCommand(app& a);
std::unique_ptr<cmdline::Command> newDepGraphCommand(app& a);

}  // namespace dornic::cli
