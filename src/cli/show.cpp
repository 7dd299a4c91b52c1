// The show command: Issues in full as their files hold them now.

#include "cli/show.h"

#include <algorithm>
#include <memory>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/noderead.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/writes.h"
#include "edit/sections.h"
#include "index/nodes.h"
#include "index/resolve.h"
#include "output/render.h"

namespace dornic::cli {

// isBrief is tested first and wins over any sections. The bool tells a body that is not shown from
// one that is shown but empty, which the string alone could not.
platform::Result<std::pair<std::string, bool>> bodyView::body(const std::string& full) const {
  if (isBrief) return std::pair<std::string, bool>{"", false};
  if (sections.empty()) return std::pair<std::string, bool>{full, true};
  auto picked = edit::Sections(full, sections);
  if (!picked) return platform::Fail(picked.error());
  return std::pair<std::string, bool>{*picked, true};
}

// Has two levels of failure: a failed Result tells the caller to stop the command, while a
// returned Error has been recorded and lets the caller go on with its next argument.
platform::Result<output::Error> argumentFailures::add(const platform::Error& failure) {
  auto [err, concernsArgument] = resolveFailure(*a, failure, kind);
  if (!concernsArgument) return platform::Fail(err);
  return addFailure(err);
}

output::Error argumentFailures::addFailure(const output::Error& failure) {
  // Works on a copy, so the caller's error keeps its form. The message list takes the suggestions
  // as part of the text, while first keeps them as a separate field until mergeMessages.
  output::Error copy = failure.WithCommand(command);
  if (!first) first = copy;
  messages.push_back(messageWithSuggestions(copy));
  return copy;
}

void argumentFailures::mergeMessages() {
  // Without a failure, first is empty and must not be dereferenced; with a single one, it keeps
  // its own message and its separate suggestions. Two messages "x" and "y" become "x; y".
  if (messages.size() < 2) return;
  std::string joined;
  for (std::size_t i = 0; i < messages.size(); ++i) joined += (i ? "; " : "") + messages[i];
  first->Message = std::move(joined);
  // The joined message already spells out the suggestions of each failure; left in place, those of
  // the first would appear twice.
  first->Suggestions.clear();
}

std::string messageWithSuggestions(const output::Error& err) {
  if (err.Suggestions.empty()) return err.Message;
  return err.Message + ", did you mean " + output::JoinAlternatives(err.Suggestions) + "?";
}

output::KVRecord failureKV(std::string_view arg, const output::Error& err) {
  output::KVRecord rec;
  rec.Pairs = {{"ID", std::string(arg)}, {"MESSAGE", err.Message}};
  for (output::KVPair& p : output::ErrorHintPairs(err)) rec.Pairs.push_back(std::move(p));
  rec.Status = err.Code;
  return rec;
}

platform::Result<index::Entry> resolveIssue(app& a, std::string_view arg) {
  auto e = index::Resolve(*a.issueIndex, arg);
  // Drops the flag that tells whether the failure concerns the argument: with a single reference
  // there is no next argument to go on to, so either kind ends the command.
  if (!e) return platform::Fail(resolveFailure(a, e.error(), issueIDs).first);
  return e;
}

std::pair<index::Entry, std::string> issueFromFile(const config::Config& cfg, const index::Entry& indexed,
                                                   const nodestore::IssueReading& reading) {
  const issue::Issue& rec = reading.Node;
  // Only the path, id and parent come from the indexed entry, so a field edited in the file since
  // the index was built shows its new value.
  index::Entry e = index::EntryOf(indexed.Path, indexed.ID, indexed.ParentID, rec, cfg);
  e.Ext = rec.Ext;
  return {std::move(e), rec.Body};
}

platform::Result<showGraph> loadShowGraph(app& a, std::string_view id) {
  auto nodes = index::IssueNodesAround(*a.issueIndex, id);
  if (!nodes) return platform::Fail(nodes.error());
  // Fills only nodes and leaves verdicts and deps empty. That is enough, because readiness and
  // dependents ask nodes first whenever it is set.
  showGraph g;
  g.nodes = std::make_shared<const issue::NamedNodes>(std::move(*nodes));
  return g;
}

std::optional<issue::Readiness> showGraph::readiness(const std::string& id, const config::Config& cfg) const {
  // A set nodes pointer decides which form is used: its answer is final, even when it is none, and
  // verdicts is not looked at.
  if (nodes) return nodes->names.readinessOf(nodes->nodes, cfg, id);
  if (auto v = verdicts.find(id); v != verdicts.end()) return v->second;
  return std::nullopt;
}

std::vector<std::string> showGraph::dependents(const std::string& id) const {
  if (nodes) return nodes->names.dependentsOf(nodes->nodes, id);
  return deps.Dependents(id);
}

// Joins both directions of the Related link. With e.Related {a, b} and the Issues {b, c} naming e,
// the result is a, b, c: the entry's own order comes first and a repeated id keeps its first
// place.
platform::Result<std::vector<std::string>> showLinks(app& a, const index::Entry& e) {
  auto by = index::RelatedBy(*a.issueIndex, e.ID);
  if (!by) return platform::Fail(by.error());
  std::vector<std::string> links;
  const std::vector<std::string>& others = *by;
  for (const std::vector<std::string>* list : {&e.Related, &others})
    for (const std::string& id : *list)
      if (std::find(links.begin(), links.end(), id) == links.end()) links.push_back(id);
  return links;
}

platform::Result<std::pair<output::Result, std::vector<std::string>>> showResult(app& a, cmdline::Command& cmd,
                                                                                  const std::vector<std::string>& args,
                                                                                  const bodyView& view,
                                                                                  std::optional<showGraph> graph) {
  // Each argument adds one KV record, in argument order, whether it is shown or fails; Data, Text
  // and the returned paths cover the shown Issues alone. A failure about one argument is recorded
  // and the loop goes on, while a failure to read a file or query the index returns at once and
  // drops what was built. An Issue named twice is shown twice.
  output::Result r;
  r.Kind = "issue";
  r.KV = std::vector<output::KVRecord>{};
  nlohmann::ordered_json data = nlohmann::ordered_json::array();
  std::vector<std::string> shown;
  argumentFailures failures{&a, cmd.CommandPath(), issueIDs, std::nullopt, {}};
  const auto reader = nodestore::IssueReader(a.store->Config);

  for (const std::string& arg : args) {
    auto indexed = index::Resolve(*a.issueIndex, arg);
    if (!indexed) {
      auto recorded = failures.add(indexed.error());
      if (!recorded) return platform::Fail(recorded.error());
      r.KV->push_back(failureKV(arg, *recorded));
      continue;
    }
    // The index only tells which file to read; the fields, body and etag printed come from this
    // one reading, so they belong together.
    auto reading = parseNodeFile(a, reader, indexed->Path);
    if (!reading) return platform::Fail(reading.error());
    auto [entry, fullBody] = issueFromFile(a.store->Config, *indexed, *reading);
    auto body = view.body(fullBody);
    // A heading the body lacks counts as a failure of this argument, not of the command. The Issue
    // is known by now, so the record carries its full id in place of the text typed.
    if (!body) {
      output::Error err = invalidErrorf("{}: {}", entry.Path, body.error().Message());
      r.KV->push_back(failureKV(entry.ID, failures.addFailure(err)));
      continue;
    }
    showFacts facts;
    auto links = showLinks(a, entry);
    if (!links) return platform::Fail(links.error());
    facts.related = std::move(*links);
    // Holds the graph loaded for this Issue when the caller gave none. It is declared outside the
    // block below because g points into it until the facts are filled.
    std::optional<showGraph> around;
    const showGraph* g = graph ? &*graph : nullptr;
    if (!g) {
      auto loaded = loadShowGraph(a, entry.ID);
      if (!loaded) return platform::Fail(loaded.error());
      g = &around.emplace(std::move(*loaded));
    }
    auto children = childProgress(a, entry.ID);
    if (!children) return platform::Fail(children.error());
    facts.children = *children;
    facts.dependents = g->dependents(entry.ID);
    // Without a verdict the readiness stays unset.
    if (auto v = g->readiness(entry.ID, a.store->Config)) facts.readiness = std::move(*v);

    // Separates this Issue from the one before. Testing the text, not the argument's position,
    // avoids a leading blank line when the first argument failed.
    if (!r.Text.empty()) r.Text += "\n";
    const auto& [shownBody, isBodyShown] = *body;
    r.Text += issueText(reading->ETag, isBodyShown ? shownBody : std::string(), entry, facts);
    issueExtras extras;
    extras.etag = reading->ETag;
    if (isBodyShown) extras.body = shownBody;
    data.push_back(showData(facts, entry, extras));
    r.KV->push_back(issueKV(reading->ETag, entry));
    shown.push_back(entry.Path);
  }
  // Must run after the loop, when every message is known, and before first is copied into the
  // result, which would otherwise carry the first message alone.
  failures.mergeMessages();
  r.Failure = failures.first;
  r.Data = std::move(data);
  // Recorded failures travel inside a successful Result, so the Issues that could be shown reach
  // the output together with the failure.
  return std::pair<output::Result, std::vector<std::string>>{std::move(r), std::move(shown)};
}

platform::Result<> emitShown(app& a, cmdline::Command& cmd, const std::vector<std::string>& args, bool isNoElsewhere,
                             std::optional<showGraph> graph, const bodyView& view) {
  // Takes the early return only for a failure that ended showResult; failures of single arguments
  // are inside the result and go on to emit. The paths limit the Elsewhere report to the Issues
  // shown.
  auto built = showResult(a, cmd, args, view, std::move(graph));
  if (!built) return platform::Fail(built.error());
  auto& [result, paths] = *built;
  return emit(a, cmd, addElsewhere(a, std::move(result), isNoElsewhere, paths));
}

namespace {

// Storage the flags write into when the command line is parsed; Run reads it afterwards.
struct showOptions {
  bool isNoElsewhere = false;
  bool isBrief = false;
  std::vector<std::string> sections;
};

}  // namespace

std::unique_ptr<Command> newShowCommand(app& a) {
  auto cmd = newCommand("show <id|alias|prefix>...", "Show issues in full");
  cmd->Long =
      "Print one or more Issues in full: their fields, readiness, dependencies and dependents, child progress, "
      "Related links, body and Log.\n\n"
      "Name an Issue by its id, an Alias or a unique id prefix.\n\n"
      "The etag printed is the value --if-match takes on update, mv and rm.\n\n"
      "--brief prints the fields only, without the body and its Log. --section prints the fields and the body "
      "sections under the headings named, in body order, heading lines included; a heading matches "
      "case-insensitively, its # marks ignored, so --section log selects ## Log.\n\n"
      "A section runs to the next heading of its level or a higher one. An Issue whose body lacks a named heading "
      "fails, naming the headings it has; the others still print.\n\n"
      "Changes to these Issues on other branches are reported as Elsewhere unless --no-elsewhere is given.";
  cmd->Example =
      "  dornic show login-timeout-race\n"
      "  dornic show login-timeout-race refresh-retry   # several at once\n"
      "  dornic show login-ti                           # a unique id prefix\n"
      "  dornic show login-timeout-race --brief         # the fields only, no body\n"
      "  dornic show login-timeout-race --section acceptance --section log\n"
      "  dornic show login-timeout-race --json          # the versioned JSON envelope";
  cmd->Args = cmdline::MinimumNArgs(1);
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // Shared with the Run function below, because the flags and Run both use it after newShowCommand
  // has returned.
  auto o = std::make_shared<showOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.Bool("no-elsewhere", &o->isNoElsewhere, false, "skip the report of changes to these issues on other branches");
  f.Bool("brief", &o->isBrief, false, "print the fields only, without the body and its Log");
  f.StringArray("section", &o->sections, "print the fields and only the body section under this heading; repeat for more");
  // bodyView lets isBrief win, so the two flags together would silently ignore the sections asked
  // for.
  cmd->MarkFlagsMutuallyExclusive({"brief", "section"});
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) {
    // The view is built inside Run, when the flags have their parsed values. Without a ready
    // graph, showResult loads the nodes around each Issue in turn.
    return emitShown(a, c, args, o->isNoElsewhere, std::nullopt, bodyView{o->isBrief, o->sections});
  });
  cmd->ValidArgs = completeIssueIDs(-1);
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
