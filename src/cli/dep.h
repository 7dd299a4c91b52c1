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
#include "cmdline/command.h"
#include "index/nodes.h"
#include "issue/graph.h"
#include "output/result.h"

namespace dornic::cli {

// The depth of dep list without --depth, and the one that walks every level.
inline constexpr int defaultDepListDepth = 1;
inline constexpr int unlimitedDepth = 0;

// One row of an indented outline: indented two spaces per depth; more > 0
// adds a "... n more (--depth d)" line under it.
struct outlineRow {
  int depth = 0;
  std::string text;
  int more = 0;
  int moreDepth = 0;
};

// The rows as text, each with its cut line.
std::string renderOutline(const std::vector<outlineRow>& rows);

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

// The Mermaid flowchart of the entries isShown keeps, kind "dep-graph".
output::Result flowchartResult(const index::EntryGraph& graph, const std::function<bool(const index::Entry&)>& isShown);

// The two views of the dep group.
std::unique_ptr<cmdline::Command> newDepListCommand(app& a);
std::unique_ptr<cmdline::Command> newDepGraphCommand(app& a);

}  // namespace dornic::cli
