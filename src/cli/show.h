#pragma once
// The show command and what it shares: the full view of Issues (showResult,
// emitShown), the resolution of a user's reference to an Issue, and the
// collection of the failures of a several-argument command.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/app.h"
#include "cli/issue_render.h"
#include "cmdline/command.h"
#include "index/entries.h"
#include "issue/graph.h"
#include "issue/readiness.h"
#include "nodestore/reader.h"
#include "output/result.h"

namespace dornic::cli {

// Which part of a body is shown: none (isBrief), the sections named, or all.
struct bodyView {
  bool isBrief = false;
  std::vector<std::string> sections;
  // The text to show and whether a body is shown, or the failure naming the
  // missing sections.
  platform::Result<std::pair<std::string, bool>> body(const std::string& full) const;
};

// The readiness verdicts of the Issues in the todo category, by id, and the
// dependency graph of all Issues; or the nodes of every Issue with their
// name table, asked about each shown Issue alone: judging and graphing
// every Issue costs more than one command shows.
struct showGraph {
  std::map<std::string, issue::Readiness> verdicts;
  issue::DepGraph deps;
  std::shared_ptr<const issue::NamedNodes> nodes;

  // The verdict on id (none when it is not in the todo category) and the
  // Issues whose deps name it, from whichever form the graph has.
  std::optional<issue::Readiness> readiness(const std::string& id, const config::Config& cfg) const;
  std::vector<std::string> dependents(const std::string& id) const;
};

// The failures of one several-argument command, in argument order.
struct argumentFailures {
  app* a = nullptr;
  std::string command;
  idKind kind = issueIDs;
  std::optional<output::Error> first;
  std::vector<std::string> messages;

  // A resolution failure that concerns the argument is recorded and
  // returned; any other comes back as the failure that ends the command.
  platform::Result<output::Error> add(const platform::Error& failure);
  // Records the failure, named with the command, and returns that copy.
  output::Error addFailure(const output::Error& failure);
  // With several failures, the first carries every message (each with its
  // suggestions) joined by "; ", and no suggestions of its own.
  void mergeMessages();
};

// The message, then ", did you mean a or b?" when it has suggestions.
std::string messageWithSuggestions(const output::Error& err);
// ID (the argument as typed), MESSAGE and the error and hint pairs; the
// failure's code as status.
output::KVRecord failureKV(std::string_view arg, const output::Error& err);

// The Entry of the Issue arg names, or the failure of resolving it.
platform::Result<index::Entry> resolveIssue(app& a, std::string_view arg);

// id, path and parent from the index, every other field from the file, the
// category that of the first configured status of that name; and the body.
std::pair<index::Entry, std::string> issueFromFile(const config::Config& cfg, const index::Entry& indexed,
                                                   const nodestore::IssueReading& reading);

// The nodes that decide the Readiness and Dependents of the Issue id, with
// their name table.
platform::Result<showGraph> loadShowGraph(app& a, std::string_view id);
// The entry's Related list, then the Issues naming it as Related, each once.
platform::Result<std::vector<std::string>> showLinks(app& a, const index::Entry& e);

// The result of showing args, and the paths of the Issues shown.
platform::Result<std::pair<output::Result, std::vector<std::string>>> showResult(app& a, cmdline::Command& cmd,
                                                                                  const std::vector<std::string>& args,
                                                                                  const bodyView& view,
                                                                                  std::optional<showGraph> graph);
// showResult with the Elsewhere report of the shown Issues, emitted.
platform::Result<> emitShown(app& a, cmdline::Command& cmd, const std::vector<std::string>& args, bool isNoElsewhere,
                             std::optional<showGraph> graph, const bodyView& view);

}  // namespace dornic::cli
