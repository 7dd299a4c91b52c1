// The ready command: the Ready Issues, most urgent first, with what each
// unblocks and, with --all, what holds the others back.

#include "cli/ready.h"

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/issue_render.h"
#include "cli/root.h"
#include "output/render.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

// Translates the parsed flags into the query's options. Call it only after parsing and after the
// store was opened, so from Run and not while the command is being built.
briefing::ReadyOptions readyOptions::options(const app& a) const {
  briefing::ReadyOptions o;
  o.Labels = labels;
  o.NoLabels = noLabels;
  // Neither flag gives PlanAny. If both were set, planned would win, but addReadyFilterFlags
  // declares the two mutually exclusive.
  o.Plan = isPlanned ? index::PlanSet : isUnplanned ? index::PlanUnset : index::PlanAny;
  // A null store yields an empty root instead of a null dereference.
  o.Root = a.store ? a.store->WorktreeRoot : std::string();
  o.IsNotReadyIncluded = isAll;
  o.IsHiddenIncluded = isShowHidden;
  // Copied as it is, with 0 standing for no limit; ready rejects a negative number before it calls
  // this.
  o.Limit = limit;
  return o;
}

// The flags are bound to the fields of o by address, so o has to outlive the parsing of cmd.
// newReadyCommand ensures this with a shared_ptr that Run captures.
void addReadyFilterFlags(cmdline::Command& cmd, readyOptions& o) {
  cmdline::FlagSet& f = cmd.Flags();
  f.StringSlice("label", &o.labels, "only issues carrying every one of these labels");
  f.StringSlice("no-label", &o.noLabels, "only issues carrying none of these labels");
  f.Bool("planned", &o.isPlanned, false, "only issues whose plan resolves to a file");
  f.Bool("unplanned", &o.isUnplanned, false, "only issues without a plan that resolves to a file");
  cmd.MarkFlagsMutuallyExclusive({"planned", "unplanned"});
}

// Extends the record of issueData for each item. "ready" is set on every record, whereas unblocks,
// blocking, open_children and held_by appear only when they have content, so a reader must treat a
// missing key as empty.
json readyListData(const std::vector<briefing::ReadyItem>& items) {
  // Started as an array so that an empty list is written as [] and not as null.
  json out = json::array();
  for (const briefing::ReadyItem& item : items) {
    json d = issueData(item.Entry);
    const issue::Readiness& r = item.Readiness;
    d["ready"] = r.IsReady;
    if (!item.Unblocks.empty()) d["unblocks"] = stringList(item.Unblocks);
    if (!r.Blocking.empty()) {
      json blocking = json::array();
      for (const issue::Blocker& b : r.Blocking) blocking.push_back(blockerData(b));
      d["blocking"] = blocking;
    }
    if (!r.OpenChildren.empty()) d["open_children"] = stringList(r.OpenChildren);
    if (!r.HeldBy.empty()) d["held_by"] = r.HeldBy;
    out.push_back(std::move(d));
  }
  return out;
}

std::string readyLines(const std::vector<briefing::ReadyItem>& items) {
  std::string out;
  for (const briefing::ReadyItem& item : items) {
    // issueLines is called with a single entry and its closing line feed is removed, so that the
    // suffixes land on the same line; the line feed is put back at the end. pop_back needs a
    // non-empty string, so issueLines must return at least that line feed.
    std::string line = issueLines({item.Entry}, {});
    line.pop_back();
    // The two suffixes are tested independently. An Issue that would free two others ends in "  --
    // unblocks 2", and one that is also not ready gets its reasons after that.
    if (!item.Unblocks.empty()) line += fmt::format("  -- unblocks {}", item.Unblocks.size());
    if (!item.Readiness.IsReady) line += "  -- not ready: " + notReadyReasons(item.Readiness);
    out += line + "\n";
  }
  return out;
}

// Looks only at the items it is given, so an Issue that did not make the list raises no warning.
// An item with two dropped deps gives two warnings, each starting with the item's path.
std::vector<std::string> droppedDepWarnings(const std::vector<briefing::ReadyItem>& items) {
  std::vector<std::string> out;
  for (const briefing::ReadyItem& item : items)
    for (const std::string& dep : item.Readiness.DroppedDeps)
      out.push_back(fmt::format("{}: dep {} is dropped; counted as satisfied", item.Entry.Path, platform::Quote(dep)));
  return out;
}

// Expects a count above zero, which allHiddenWarnings checks. A count of 1 reads "1 Ready issue
// carries a ready.hide label", a count of 3 "3 Ready issues carry a ready.hide label", followed by
// the labels joined with commas.
std::string allHiddenWarning(const briefing::Hidden& hidden) {
  std::string carry =
      hidden.Count == 1 ? std::string("1 Ready issue carries") : fmt::format("{} Ready issues carry", hidden.Count);
  return fmt::format("nothing shown: {} a ready.hide label ({}); --{} lists them", carry, fmt::join(hidden.Labels, ", "),
                     "show-hidden");
}

// Returns a list of none or one, so that the caller can append it without a test of its own.
std::vector<std::string> allHiddenWarnings(const briefing::Hidden& hidden) {
  if (hidden.Count == 0) return {};
  return {allHiddenWarning(hidden)};
}

std::unique_ptr<Command> newReadyCommand(app& a) {
  auto cmd = newCommand("ready", "List the issues ready to work on, most urgent first");
  cmd->Long =
      "List the Ready Issues, most urgent first: Issues in the todo category whose dependencies are all closed, with "
      "no open children and no waiting or dropped ancestor.\n\n"
      "Each line gives the id, status, priority and title, and how many Issues closing it would make Ready.\n\n"
      "--all also lists the todo Issues that are not Ready, with what holds each one back; a standing Issue, which "
      "only groups its children, is never Ready and is held back by \"standing: holds children\".\n\n"
      "Issues carrying a label listed under ready.hide in the config stay out unless --show-hidden is given; when "
      "they are the only Ready Issues, a warning says how many are hidden and by which labels.\n\n"
      "--planned keeps the Issues with a plan that resolves to a file in one of the config's plans directories; "
      "--unplanned keeps the rest, a plan that names no file included.\n\n"
      "Changes to Issues on other branches are reported as Elsewhere unless --no-elsewhere is given.";
  cmd->Example =
      "  dornic ready                               # what to work on next\n"
      "  dornic ready --limit 1                     # only the most urgent\n"
      "  dornic ready --all                         # also the todo issues that are not ready, and why\n"
      "  dornic ready --label owner-run --unplanned # filtered by label and plan";
  // Run dereferences both a.issueIndex and a.store without a check, so it depends on the pre-run
  // step that this annotation asks for.
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::NoArgs();
  // Shared between the flag bindings and Run: the flags hold plain addresses into it, and the
  // captured pointer keeps it alive until the command has run.
  auto o = std::make_shared<readyOptions>();
  addReadyFilterFlags(*cmd, *o);
  cmdline::FlagSet& f = cmd->Flags();
  f.Bool("all", &o->isAll, false, "also list todo issues that are not ready, with what blocks them");
  f.Bool("show-hidden", &o->isShowHidden, false, "include issues carrying a ready.hide label");
  f.Int("limit", &o->limit, 0, "list at most this many issues (0: all)");
  f.Bool("no-elsewhere", &o->isElsewhereSkipped, false, "skip the report of issue changes on other branches");
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // The flag type accepts negative numbers, so the range is checked here, before the query.
    // --limit -1 is a usage error, while 0 lists everything.
    if (o->limit < 0) return platform::Fail(output::UsageErrorf("--{} {}: must not be negative", "limit", o->limit));
    // Built inside Run because only now are the flags parsed and the store open; at construction
    // the root would have come out wrong.
    briefing::ReadyOptions opts = o->options(a);
    auto listed = briefing::ReadyListWithHidden(*a.issueIndex, a.store->Config, opts);
    if (!listed) return platform::Fail(listed.error());
    // A reference into listed, which lives until the lambda ends. Text, data and warnings all read
    // the same items, so listed must not be moved from in between.
    const std::vector<briefing::ReadyItem>& items = listed->Items;
    std::vector<std::string> hidden = allHiddenWarnings(listed->Hidden);
    output::Result r;
    r.Kind = "ready";
    // Only the JSON output shows the data; --all lists many.
    r.Data = a.isJSON ? readyListData(items) : json::array();
    r.Text = readyLines(items);
    r.Warnings = droppedDepWarnings(items);
    // The hidden-label warning is appended after those about dropped deps, which fixes their order
    // in the output.
    r.Warnings.insert(r.Warnings.end(), hidden.begin(), hidden.end());
    // Called even when the report is switched off: the flag is handed on, and the decision is left
    // to addElsewhere. It takes the finished result, so text, data and warnings are set before it.
    r = addElsewhere(a, std::move(r), o->isElsewhereSkipped, a.store->IssuesPathspec());
    return emit(a, c, std::move(r));
  });
  return cmd;
}

}  // namespace dornic::cli
