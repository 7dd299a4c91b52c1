// The context command.

#include "cli/context.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "briefing/applying.h"
#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/dep.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/issue_render.h"
#include "cli/note_render.h"
#include "cli/root.h"
#include "cli/show.h"
#include "index/nodes.h"
#include "output/render.h"

namespace dornic::cli {

// Gathers what is needed to work on one Issue and returns it both as JSON data and as capped text.
// The command resolves its argument to an index entry, and contextResult then collects the Issue,
// its direct dependencies, its plan and the applying Notes in turn. It reuses the results of show
// and dep list, so the dependency text arrives as one string and is split into rows again before
// it is capped. The caps on dependency rows and body lines affect the text alone. A failure in one
// of these steps ends the run without a partial result, though a plan that is not found is
// reported as data.
std::vector<std::string> splitRows(std::string_view text) {
  std::vector<std::string> rows;
  // Only one final line break is dropped, as it ends the last row. So "a\n" gives one row, while
  // "a\n\n" gives a and an empty row.
  if (text.ends_with('\n')) text.remove_suffix(1);
  // Without this return the loop would add one empty row for empty text, and contextSection would
  // no longer print none.
  if (text.empty()) return rows;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    rows.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return rows;
}

std::string contextSection(std::string_view heading, const std::vector<std::string>& rows, int limit,
                           std::string_view cutLine) {
  if (rows.empty()) return fmt::format("{} none\n", heading);
  std::string out = fmt::format("{}\n", heading);
  // limit must not be negative: the cast would turn it into a huge number and nothing would be
  // cut.
  const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(limit));
  for (std::size_t i = 0; i < shown; ++i) out += rows[i] + "\n";
  // The notice comes on top of the limit: 12 rows with a limit of 10 print 10 rows and then "... 2
  // more".
  if (rows.size() > shown) out += fmt::format("  ... {} more: {}\n", rows.size() - shown, cutLine);
  return out;
}

std::string contextDepsText(std::string_view depText, std::string_view id) {
  std::vector<std::string> lines = splitRows(depText);
  auto at = lines.begin();
  // The heading rows are dropped because contextSection writes its own.
  if (at != lines.end() && *at == "deps:") ++at;
  // The heading must match a whole row. "deps:", "  a", "dependents:", "  b" splits into one dep
  // and one dependent.
  auto split = std::find(at, lines.end(), "dependents:");
  const std::vector<std::string> deps(at, split);
  // Without a dependents heading, split is already the end, and stepping past it would be
  // undefined, so the list stays empty.
  const std::vector<std::string> dependents(split == lines.end() ? split : split + 1, lines.end());
  const std::string cutLine = fmt::format("dornic dep list {}", id);
  return contextSection("deps:", deps, contextDepLimit, cutLine) +
         contextSection("dependents:", dependents, contextDepLimit, cutLine);
}

std::string noteBodyText(const nlohmann::ordered_json& note) {
  // A missing key reads as empty text, but a present one must hold a string, since value throws on
  // another type.
  const std::string id = note.value("id", ""), title = note.value("title", "");
  std::string out = fmt::format("--- {}: {}\n", id, output::KVLineBreaks(title));
  std::string_view body;
  // body is only a view, so this string has to stay alive until the rows are copied out.
  const std::string full = note.value("body", "");
  body = full;
  while (body.starts_with('\n')) body.remove_prefix(1);
  while (body.ends_with('\n')) body.remove_suffix(1);
  // Blank lines around the body are gone by now and those inside it are kept. An empty body gives
  // no rows, which leaves just the heading line.
  const std::vector<std::string> lines = splitRows(body);
  const std::size_t shown = std::min(lines.size(), static_cast<std::size_t>(contextBodyLineLimit));
  for (std::size_t i = 0; i < shown; ++i) out += lines[i] + "\n";
  if (lines.size() > shown) out += fmt::format("... cut: dornic know show {}\n", id);
  return out;
}

namespace {

// The plan record (null for no plan) and the plan line.
struct contextPlanPart {
  nlohmann::ordered_json record;
  std::string line;
};

platform::Result<contextPlanPart> contextPlan(app& a, const std::string& plan) {
  if (plan.empty()) return contextPlanPart{nullptr, "plan: none\n"};
  std::optional<std::string> found = a.store->Config.PlanPath(a.store->WorktreeRoot, plan);
  // A plan that cannot be found is no failure: the record keeps its name and has no path.
  if (!found) return contextPlanPart{{{"name", plan}}, fmt::format("plan: {} (not found)\n", plan)};
  // This works on the text of the paths and does not touch the disk: /w/plans/a.md under /w
  // becomes plans/a.md. The result is empty when no relative form exists, for example between an
  // absolute and a relative path.
  const std::filesystem::path rel =
      std::filesystem::path(*found).lexically_relative(std::filesystem::path(a.store->WorktreeRoot));
  if (rel.empty())
    return platform::Fail(invalidErrorf("plan {}: {} is not relative to {}", plan, *found, a.store->WorktreeRoot));
  // The generic form uses forward slashes on every platform, so the output does not vary.
  const std::string path = rel.generic_string();
  return contextPlanPart{{{"name", plan}, {"path", path}}, fmt::format("plan: {}\n", path)};
}

// The Note records and the notes section with the bodies of the first few.
struct contextNotesPart {
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  std::string text;
};

void addSource(nlohmann::ordered_json& record, const briefing::ApplyingNote& n) {
  // An empty Ref marks a Note found by the search, and such a record gets no ref key.
  record["source"] = n.Ref.empty() ? "search" : "ref";
  if (!n.Ref.empty()) record["ref"] = n.Ref;
}

platform::Result<contextNotesPart> contextNotes(app& a, const std::vector<briefing::ApplyingNote>& applying,
                                                bool isBrief) {
  contextNotesPart out;
  std::vector<std::string> rows;
  std::vector<index::NoteEntry> withBodies;
  for (std::size_t i = 0; i < applying.size(); ++i) {
    const briefing::ApplyingNote& n = applying[i];
    nlohmann::ordered_json record = noteData(n.Entry);
    addSource(record, n);
    out.records.push_back(std::move(record));
    rows.push_back(fmt::format("  {}  {}  ({})", n.Entry.ID, output::KVLineBreaks(n.Entry.Title),
                               n.Ref.empty() ? std::string("search") : "ref " + n.Ref));
    // withBodies is a prefix of applying in the same order, so index i means the same Note in both
    // and in out.records. The loop below relies on this. With isBrief it stays empty.
    if (!isBrief && i < static_cast<std::size_t>(contextBodyLimit)) withBodies.push_back(n.Entry);
  }
  // The cut line is empty because contextResult asks for no more than contextNoteLimit Notes in
  // the first place.
  out.text = contextSection("notes:", rows, contextNoteLimit, "");
  if (withBodies.empty()) return out;
  auto shown = noteShowResult(a, withBodies, bodyView{});
  if (!shown) return platform::Fail(shown.error());
  // One Note that cannot be shown fails the whole command, and only the first failure is reported.
  if (!shown->failures.empty()) return platform::Fail(shown->failures.front());
  const nlohmann::ordered_json& full = *shown->result.Data;
  for (std::size_t i = 0; i < withBodies.size() && i < full.size(); ++i) {
    nlohmann::ordered_json record = full[i];
    addSource(record, applying[i]);
    // The full record replaces the short one at its position. It is built anew by the show step,
    // so its source has to be added again.
    out.records[i] = record;
    out.text += "\n" + noteBodyText(record);
  }
  return out;
}

platform::Result<output::Result> contextResult(app& a, cmdline::Command& cmd, const index::Entry& entry,
                                               bool isBrief) {
  auto shown = showResult(a, cmd, {entry.ID}, bodyView{}, std::nullopt);
  if (!shown) return platform::Fail(shown.error());
  output::Result& show = shown->first;
  // showResult can succeed and still carry the Issue's failure inside the result, so both levels
  // are checked before Data is read.
  if (show.Failure) return platform::Fail(*show.Failure);
  // Only one id was asked for, so the first record is the Issue. It is a copy, as a brief run
  // removes the body from it later.
  nlohmann::ordered_json issue = show.Data->at(0);

  auto graph = index::MakeEntryGraphWithin(*a.issueIndex, entry.ID, 1);
  if (!graph) return platform::Fail(graph.error());
  // The one result serves twice: its Data goes into the JSON uncut, its Text into the capped
  // sections.
  const output::Result deps = listResult(*graph, entry, 1, false);

  auto plan = contextPlan(a, issue.value("plan", ""));
  if (!plan) return platform::Fail(plan.error());

  auto applying = briefing::ApplyingNotes(*a.issueIndex, issue.value("title", ""), issue.value("body", ""),
                                          contextNoteLimit);
  if (!applying) return platform::Fail(applying.error());
  auto notes = contextNotes(a, *applying, isBrief);
  if (!notes) return platform::Fail(notes.error());

  std::string issueText = show.Text;
  if (isBrief) {
    issueText = issueLines({entry}, {});
    // The body may go only now, because ApplyingNotes above needed it to match refs. Erased
    // earlier, a brief run would lose the Notes found by ref.
    issue.erase("body");
  }
  output::Result r;
  r.Kind = "context";
  r.Data = nlohmann::ordered_json{{"issue", std::move(issue)},
                                  {"deps", deps.Data->at("deps")},
                                  {"dependents", deps.Data->at("dependents")},
                                  {"plan", std::move(plan->record)},
                                  {"notes", std::move(notes->records)}};
  // The id is taken from entry, since issue has been moved into Data by now.
  r.Text = issueText + "\n" + contextDepsText(deps.Text, entry.ID) + plan->line + notes->text;
  return r;
}

}  // namespace

std::unique_ptr<Command> newContextCommand(app& a) {
  auto cmd = newCommand("context <id|alias|prefix>", "Show an issue with its deps, plan and the Notes that apply");
  // The numbers in the help come from the same constants that do the cutting, so a changed limit
  // shows up here too.
  cmd->Long =
      "Print the Issue as dornic show prints it, its deps and dependents one level deep as dornic dep list prints "
      "them, its plan's path, and the Notes that apply. A Note applies when one of its refs names a path the Issue's "
      "body mentions, whole or as a directory followed by /. Then come the Notes a search on the Issue's title finds, "
      "every word first, else any word. Retired Notes are left out.\n\n" +
      fmt::format("The text is capped: at most {} Notes, the bodies of the first {} only, {} lines per body and {} "
                  "Issues per dep section. A cut section ends with a line naming the command that prints the rest.",
                  contextNoteLimit, contextBodyLimit, contextBodyLineLimit, contextDepLimit) +
      "\n\n"
      "An empty section prints as none. --brief prints the Issue as one line and no Note bodies.\n\n"
      "--json gives kind context with data {issue, deps, dependents, plan, notes}, none of it cut.";
  cmd->Example =
      "  dornic context login-timeout-race           # the Issue with its deps, plan and Notes\n"
      "  dornic context login-timeout-race --brief   # one line per item, no bodies\n"
      "  dornic context login-timeout-race --json    # the versioned JSON envelope";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // This rule is what makes reading args[0] in Run valid.
  cmd->Args = cmdline::ExactArgs(1);
  // The flag writes through a raw pointer after this function has returned. The copy of the shared
  // pointer in Run keeps the bool alive until then.
  auto isBrief = std::make_shared<bool>(false);
  cmd->Flags().Bool("brief", isBrief.get(), false, "print the Issue as one line and leave out the Note bodies");
  cmd->Run = runE([&a, isBrief](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // An alias or a prefix is turned into the entry here, so the later steps work with the full
    // id.
    auto entry = resolveIssue(a, args[0]);
    if (!entry) return platform::Fail(entry.error());
    auto r = contextResult(a, c, *entry, *isBrief);
    if (!r) return platform::Fail(r.error());
    return emit(a, c, std::move(*r));
  });
  cmd->ValidArgs = completeIssueIDs(1);
  return cmd;
}

}  // namespace dornic::cli
