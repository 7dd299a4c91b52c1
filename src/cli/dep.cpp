// The dep group: the views of an Issue's Dependencies (list, graph) and the
// writes that add and remove one (add, rm).

#include "cli/dep.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/failures.h"
#include "cli/issue_render.h"
#include "cli/show.h"
#include "cli/writes.h"
#include "reflist/reflist.h"
#include "cli/root.h"
#include "output/render.h"

namespace dornic::cli {

namespace {

using json = nlohmann::ordered_json;

// pop_back drops the last character whatever it is, so this relies on issueLines ending its one
// line with a line feed. The row must come without it, as it goes into an outline that is laid out
// later.
std::string rowLine(const index::Entry& e) {
  std::string line = issueLines({e}, {});
  line.pop_back();
  return line;
}

}  // namespace

// Keeps the address of graph, not a copy, so the graph must outlive the section.
depSection newDepSection(const index::EntryGraph& graph, std::string start, bool isCutShown) {
  depSection s;
  s.graph = &graph;
  s.start = std::move(start);
  s.isCutShown = isCutShown;
  return s;
}

// Builds the text row and the JSON item side by side, so a change to one output usually needs its
// counterpart in the other. The section must come from newDepSection, as graph is dereferenced
// unchecked.
void depSection::add(const issue::WalkStep& step) {
  const index::Entry e = graph->Entry(step.ID);
  json item = issueData(e);
  item["depth"] = step.Depth;
  // At depth 1 the step was reached from the start Issue itself, so via is left empty. When a
  // depends on b and b on c, the list for a gives b an empty via and c the via "b".
  item["via"] = step.Depth == 1 ? std::string() : step.Via;
  outlineRow row{step.Depth, rowLine(e), 0, 0};
  // The start Issue has no row of its own in the section, so when a cycle leads back to it "(see
  // above)" would point at nothing; it gets its full row instead.
  if (step.IsRepeat && step.ID != start) {
    row.text = step.ID + "  (see above)";
    item["repeat"] = true;
  }
  if (isCutShown && step.Cut > 0) {
    row.more = step.Cut;
    // The cut line stands where the missing children would, one level below their parent: a step
    // at depth 2 with 3 cut children gets its "more" line at depth 3.
    row.moreDepth = step.Depth + 1;
    item["more"] = step.Cut;
  }
  rows.push_back(std::move(row));
  items.push_back(std::move(item));
}

// The deps follow the order of entry.Deps, not that of the walk, so that missing ones keep their
// place among the others. The dependents have no such list and are printed as the walk gives them.
output::Result listResult(const index::EntryGraph& graph, const index::Entry& entry, int maxDepth, bool isCutShown) {
  depSection deps = newDepSection(graph, entry.ID, isCutShown);
  depSection dependents = newDepSection(graph, entry.ID, isCutShown);
  json missing = json::array();
  const issue::DepGraph& g = graph.DepGraph();
  // Splits the walk into one run of steps for each direct dep, keyed by the resolved id, so the
  // loop below can pick them in its own order.
  std::map<std::string, std::vector<issue::WalkStep>> branches =
      index::DepBranches(g.Walk(entry.ID, issue::WalkDeps, maxDepth));
  for (const std::string& dep : entry.Deps) {
    std::optional<std::string> id = g.Resolve(dep);
    // Two cases count as missing: text that resolves to no id, and an id for which the graph has
    // no entry, which shows as an entry with an empty ID.
    if (!id || graph.Entry(*id).ID.empty()) {
      missing.push_back(dep);
      deps.rows.push_back({1, output::KVLineBreaks(dep) + "  missing", 0, 0});
      continue;
    }
    auto branch = branches.find(*id);
    if (branch != branches.end()) {
      for (const issue::WalkStep& step : branch->second) deps.add(step);
      // A printed branch is taken out, so a second dep that resolves to the same Issue, say once
      // by id and once by alias, does not print the whole branch again but takes the single row
      // below.
      branches.erase(branch);
    } else {
      // A dep that resolves but has no branch left still gets a row at depth 1, with no cut count
      // and no repeat mark.
      deps.add(issue::WalkStep{*id, entry.ID, 1, 0, false});
    }
  }
  for (const issue::WalkStep& step : g.Walk(entry.ID, issue::WalkDependents, maxDepth)) dependents.add(step);
  output::Result r;
  r.Kind = "deps";
  r.Data = json{{"id", entry.ID}, {"deps", deps.items}, {"missing", missing}, {"dependents", dependents.items}};
  r.Text = "deps:\n" + renderOutline(deps.rows) + "dependents:\n" + renderOutline(dependents.rows);
  return r;
}

// Works in two passes, because an arrow needs the node names of both its ends and a dependency may
// come later in the entries than its dependent.
output::Result flowchartResult(const index::EntryGraph& graph, const std::function<bool(const index::Entry&)>& isShown,
                               bool isDataWanted) {
  std::string text = "flowchart LR\n";
  json nodes = json::array(), edges = json::array();
  std::unordered_map<std::string, std::string> nodeName;
  std::vector<const index::Entry*> shown;
  for (const index::Entry& e : graph.Entries()) {
    if (!isShown(e)) continue;
    // Nodes are numbered by how many are shown so far, so hidden entries leave no gaps: of three
    // entries with the second hidden, the others become n1 and n2. The Issue's id appears only in
    // the label.
    std::string name = fmt::format("n{}", shown.size() + 1);
    nodeName[e.ID] = name;
    // Points at the graph's own entry, which the second pass reads; this needs Entries() to hand
    // out the same entries for as long as graph lives.
    shown.push_back(&e);
    if (isDataWanted)
      nodes.push_back(json{{"id", e.ID}, {"status", e.Status}, {"category", categoryText(e)}, {"title", e.Title}});
    text += fmt::format("    {}[\"{} ({})\"]\n", name, e.ID, e.Status);
  }
  // The direct deps of each node as the graph resolves them, each once in
  // the order of the deps (the steps of a walk of depth 1, without a walk's
  // bookkeeping over the whole graph per node).
  const issue::EdgeMap& direct = graph.DepGraph().Edges();
  for (const index::Entry* e : shown) {
    auto deps = direct.find(e->ID);
    if (deps == direct.end()) continue;
    std::vector<std::string_view> drawn;
    for (const std::string& id : deps->second) {
      // Two deps of one Issue can resolve to the same id; the second is skipped so that the arrow
      // is not doubled. The views in drawn point into the edge map, which does not change here.
      if (std::find(drawn.begin(), drawn.end(), id) != drawn.end()) continue;
      drawn.push_back(id);
      auto dependency = nodeName.find(id);
      // The dependency is not shown, for instance a closed Issue without --all, so there is no
      // node to draw the arrow from.
      if (dependency == nodeName.end()) continue;
      if (isDataWanted) edges.push_back(json{{"dependent", e->ID}, {"dependency", id}});
      // The arrow runs against the stored edge, from the dependency to the Issue that waits: if n1
      // depends on n2, the line reads "n2 --> n1".
      text += fmt::format("    {} --> {}\n", dependency->second, nodeName[e->ID]);
    }
  }
  output::Result r;
  r.Kind = "dep-graph";
  if (isDataWanted) r.Data = json{{"nodes", std::move(nodes)}, {"edges", std::move(edges)}};
  r.Text = std::move(text);
  return r;
}

std::unique_ptr<Command> newDepListCommand(app& a) {
  auto cmd = newCommand("list <id|alias|prefix>", "List an issue's dependencies and dependents");
  cmd->Long =
      "List the Issues the given Issue depends on and the Issues that depend on it, under a deps: and a dependents: "
      "heading.\n\n"
      "Without --depth only the direct ones print; --depth n walks n levels, each indented one step further, and "
      "--depth 0 walks every level.\n\n"
      "A dep that names no Issue is marked missing, and an Issue already printed in its section prints again as (see "
      "above) without its branch.\n\n"
      "With --depth given, a branch it cut ends in a \"... <n> more\" line.";
  cmd->Example =
      "  dornic dep list login-timeout-race              # its direct deps and dependents\n"
      "  dornic dep list --depth 2 login-timeout-race    # two levels deep\n"
      "  dornic dep list --depth 0 login-timeout-race    # every level";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::ExactArgs(1);
  auto depth = std::make_shared<int>(defaultDepListDepth);
  cmd->Flags().Int("depth", depth.get(), defaultDepListDepth,
                   "levels of deps and dependents to print; 0 prints every level");
  cmd->Run = runE([&a, depth](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // Refused before the Issue is resolved, so a depth of -1 fails the same way whether or not the
    // argument names an Issue.
    if (*depth < 0)
      return platform::Fail(output::UsageErrorf("--{} must be {} (every level) or more", "depth", unlimitedDepth));
    auto entry = resolveIssue(a, args[0]);
    if (!entry) return platform::Fail(entry.error());
    // The graph is loaded only as far as *depth around the entry, so listResult has to be given
    // the same depth; a deeper walk would reach past what was loaded.
    auto graph = index::MakeEntryGraphWithin(*a.issueIndex, entry->ID, *depth);
    if (!graph) return platform::Fail(graph.error());
    // Whether the flag was given matters, not just its value: --depth 1 and no flag walk the same
    // single level, but only the first prints the "more" lines.
    const cmdline::Flag* given = c.Flags().Lookup("depth");
    return emit(a, c, listResult(*graph, *entry, *depth, given && given->Changed));
  });
  cmd->ValidArgs = completeIssueIDs(1);
  return cmd;
}

std::unique_ptr<Command> newDepGraphCommand(app& a) {
  auto cmd = newCommand("graph [id|alias|prefix]", "Print the dependencies as a Mermaid flowchart");
  cmd->Long =
      "Print the Dependency graph as a Mermaid flowchart: one node per Issue, labelled with its id and status, and one "
      "arrow per Dependency, from the Issue depended on to the Issue that waits for it.\n\n"
      "Without an argument it shows every Issue that is not closed; with one, that Issue and every Issue its deps and "
      "dependents reach, transitively.\n\n"
      "--all adds the closed Issues.\n\n"
      "A dep that names no Issue draws no arrow.\n\n"
      "Paste the output into a mermaid code block to render it.";
  cmd->Example =
      "  dornic dep graph                       # the open Issues' dependencies\n"
      "  dornic dep graph login-timeout-race    # only the Issues connected to it\n"
      "  dornic dep graph --all                 # closed Issues too";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::MaximumNArgs(1);
  auto isAll = std::make_shared<bool>(false);
  cmd->Flags().Bool("all", isAll.get(), false, "include closed issues");
  cmd->Run = runE([&a, isAll](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    std::string start;
    if (!args.empty()) {
      auto entry = resolveIssue(a, args[0]);
      if (!entry) return platform::Fail(entry.error());
      start = entry->ID;
    }
    // Loads the full graph, unlike dep list, since an Issue's connections are followed without a
    // depth limit.
    auto graph = index::MakeEntryGraph(*a.issueIndex);
    if (!graph) return platform::Fail(graph.error());
    // start is still empty when no argument was given, which leaves the choice to ShownBy and
    // isAll. The nodes and edges are built for JSON output only.
    return emit(a, c, flowchartResult(*graph, graph->ShownBy(start, *isAll), a.isJSON));
  });
  cmd->ValidArgs = completeIssueIDs(1);
  return cmd;
}

// Looks for a reference refusal first, because only here are the command's own words known;
// success and other failures both go on to written.
platform::Result<nodestore::Written> depWritten(app& a, const nodestore::Edited& edited, const refusalWords& words) {
  if (platform::As<reflist::Refusal>(edited.Err))
    return platform::Fail(refusalFailure(a, edited.Err, issueIDs, edited.Written.Path, words));
  return written(a, issueIDs, edited);
}

void refuseSameArgumentsFirst(app& a, Command& cmd, refusalWords words) {
  // The check runs after this function has returned, so the words are moved into the callback
  // instead of being referred to.
  checkValuesFirst(a, cmd, [&a, words = std::move(words)](const store::Store&, Command&,
                                                          const std::vector<std::string>& args) -> platform::Result<> {
    // The size test guards the indexing and leaves a wrong argument count to the command's Args
    // rule. The comparison is of plain text, so an id and its alias pass.
    if (args.size() != 2 || args[0] != args[1]) return {};
    const platform::Error self = platform::Error::Make<reflist::Refusal>(reflist::ReasonSelf, args[1], args[0]);
    return platform::Fail(refusalFailure(a, self, issueIDs, "", words));
  });
}

namespace {

// The words of dep add's refusals.
const refusalWords& depAddWords() {
  // Static, because the function hands out a reference. The %s marks are filled in later: for a
  // self link with the Issue, for a cycle with both Issues and then the cycle.
  static const refusalWords words{"%s cannot depend on itself", "%s cannot depend on %s: that would create the cycle %s",
                                  "", ""};
  return words;
}

// The result of a link write: the written Issue's id, path and etag.
platform::Result<> emitLinkWrite(app& a, Command& cmd, const platform::Result<nodestore::Written>& w) {
  if (!w) return platform::Fail(w.error());
  return emit(a, cmd, writeResult(w->ID, w->Path, w->ETag));
}

}  // namespace

std::unique_ptr<Command> newDepAddCommand(app& a) {
  auto cmd = newCommand("add <id|alias|prefix> <dep-id|alias|prefix>", "Make an issue depend on another");
  cmd->Long =
      "Make the first Issue depend on the second: the first is not Ready until the second is closed.\n\n"
      "Either argument may be an id, an Alias or a unique id prefix.\n\n"
      "A dependency of an Issue on itself is refused, and so is one that would close a cycle, with the cycle named; "
      "an edge that is already there is left as it is.\n\n"
      "It prints the id, path and etag of the dependent Issue.";
  cmd->Example =
      "  dornic dep add login-timeout-race token-store-rework   # login-timeout-race waits for token-store-rework\n"
      "  dornic dep add refresh-retry login-timeout-race --kv    # KEY=VALUE lines ending in STATUS=";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(2);
  refuseSameArgumentsFirst(a, *cmd, depAddWords());
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    return emitLinkWrite(a, c, depWritten(a, opsOf(a).AddDep(args[0], "", args[1]), depAddWords()));
  });
  cmd->ValidArgs = completeIssueIDs(2);
  withKV(a, *cmd);
  return cmd;
}

std::unique_ptr<Command> newDepRmCommand(app& a) {
  auto cmd = newCommand("rm <id|alias|prefix> <dep-id|alias|prefix>", "Remove a dependency of an issue");
  cmd->Long =
      "Remove the dependency of the first Issue on the second, whether the file names the second by its id or by an "
      "Alias.\n\n"
      "A dep that names no Issue, such as one a hand edit or a merge left behind, is removed by its text as the file "
      "writes it.\n\n"
      "It prints the id, path and etag of the dependent Issue, and fails not_found, exit code 3, when the first Issue "
      "does not depend on the second.";
  cmd->Example =
      "  dornic dep rm login-timeout-race token-store-rework   # login-timeout-race no longer waits for it\n"
      "  dornic dep rm refresh-retry old-cache-issue           # drop a dep that names no Issue any more";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(2);
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // The edit runs before the words are made, since they need the id that args[0] resolved to.
    // The second argument is quoted as typed, because it may name no Issue: "refresh-retry does
    // not depend on old-cache-issue".
    nodestore::Edited edited = opsOf(a).RemoveDep(args[0], "", args[1]);
    refusalWords words{"", "", fmt::format("{} does not depend on {}", edited.Written.ID, args[1]),
                       "dornic dep list " + edited.Written.ID};
    return emitLinkWrite(a, c, depWritten(a, edited, words));
  });
  cmd->ValidArgs = completeIssueIDs(2);
  withKV(a, *cmd);
  return cmd;
}

// The group sets no Run of its own; a new dep subcommand can be reached only once it is added
// here.
std::unique_ptr<Command> newDepCommand(app& a) {
  auto cmd = newCommand("dep", "Manage dependencies between issues");
  cmd->Long =
      "Manage the Dependencies between Issues.\n\n"
      "A Dependency is a directed edge: the dependent Issue is not Ready until every Issue it depends on is closed.\n\n"
      "Each edge is stored in the dependent's file, under the canonical id of the Issue it depends on.\n\n"
      "dep add and dep rm change an existing Issue's deps, create --dep sets a new Issue's, and dep list and dep graph "
      "show them.";
  cmd->Example =
      "  dornic dep add login-timeout-race token-store-rework   # login-timeout-race waits for token-store-rework\n"
      "  dornic dep list login-timeout-race                     # its deps and dependents\n"
      "  dornic dep graph                                       # the open Issues' dependencies as a Mermaid flowchart";
  cmd->AddCommand(newDepAddCommand(a));
  cmd->AddCommand(newDepGraphCommand(a));
  cmd->AddCommand(newDepListCommand(a));
  cmd->AddCommand(newDepRmCommand(a));
  withSubcommandDispatch(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
