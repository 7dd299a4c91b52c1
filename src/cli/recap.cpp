// The recap command: what the committed history changed in the store since
// a date, a day count or a revision, in seven groups.

#include <chrono>

#include <fmt/format.h>

#include "cli/admin.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

// Detail of the closed group. An empty reason is allowed: writeRecapGroup then leaves out the ": "
// as well.
std::string closedReason(const recap::Entry& e) { return e.Reason; }
std::string newStatus(const recap::Entry& e) { return e.Status; }

}  // namespace

// Unlike indentLines, this keeps every line, even an empty last one: "a\nb" becomes two lines
// indented by four blanks, and "a\n" becomes "a" plus a line of blanks only.
std::string indentRecapEntry(std::string_view entry) {
  std::string out;
  for (;;) {
    const std::size_t end = entry.find('\n');
    // On the last line end is npos, and substr then takes the whole rest. The line is therefore
    // written before the test that leaves the loop.
    out += "    " + std::string(entry.substr(0, end)) + "\n";
    if (end == std::string_view::npos) return out;
    entry.remove_prefix(end + 1);
  }
}

// An empty group writes nothing at all, not even its heading. recapResult relies on this to notice
// that nothing changed.
void writeRecapGroup(std::string& text, const recapGroup& group) {
  if (group.entries.empty()) return;
  // Counts entries, not Issues: three Log entries of one Issue show 3 above a single title line.
  text += fmt::format("{}: {}\n", group.heading, group.entries.size());
  // Points at the ID of the entry titled last, null before the first one. It stays valid because
  // group.entries is not changed during the loop.
  const std::string* lastID = nullptr;
  for (const recap::Entry& e : group.entries) {
    // An entry without Log text always gets a title line. Log entries share one while the ID stays
    // the same, so entries of A, A, B print the titles A and B, but A, B, A prints A twice;
    // entries of one Issue must be adjacent to be grouped.
    if (e.LogEntry.empty() || !lastID || *lastID != e.ID) {
      text += "  " + e.ID + "  " + e.Title;
      // The detail function is optional. The null test comes first because most groups in
      // recapResult pass nullptr.
      if (group.detail)
        if (std::string detail = group.detail(e); !detail.empty()) text += ": " + detail;
      text += "\n";
      lastID = &e.ID;
    }
    if (!e.LogEntry.empty()) text += indentRecapEntry(e.LogEntry);
  }
}

// The rejected value is quoted in the message, and the hint is a git command listing the commits
// that touched .dornic, from which a valid revision can be picked.
output::Error unknownSinceError(std::string_view since) {
  output::Error e = output::Errorf(output::CodeInvalid, "--{} {}: not a date (YYYY-MM-DD), a day count (<n>d) or a commit",
                                   "since", platform::Quote(since));
  e.Hint = "git log --oneline -- .dornic";
  return e;
}

output::Result recapResult(const std::string& since, const std::string& boundary, recap::Report report) {
  const recapGroup groups[] = {
      {"closed", report.Closed, closedReason},        {"filed", report.Filed, nullptr},
      {"status changed", report.StatusChanged, newStatus}, {"log", report.Log, nullptr},
      {"notes added", report.NotesAdded, nullptr},    {"notes changed", report.NotesChanged, nullptr},
      {"notes retired", report.NotesRetired, nullptr},
  };
  output::Result r;
  r.Kind = "recap";
  for (const recapGroup& g : groups) writeRecapGroup(r.Text, g);
  // Empty text means that all seven groups were empty. The message repeats the user's own value,
  // such as "nothing changed since 7d", rather than the resolved boundary.
  if (r.Text.empty()) r.Text = fmt::format("nothing changed since {}\n", since);
  nlohmann::ordered_json data{{"since", since}, {"boundary", boundary}};
  nlohmann::ordered_json lists = report;
  // since and boundary were inserted first and ordered_json keeps insertion order, so they lead
  // the object. A key of the same name in the report would overwrite them.
  data.update(lists);
  r.Data = std::move(data);
  // Moved out last, after the groups and the JSON conversion have read the report.
  r.Warnings = std::move(report.Warnings);
  return r;
}

std::unique_ptr<Command> newRecapCommand(app& a) {
  auto cmd = newCommand("recap [--since <date|days|ref>]", "List what changed in .dornic since a date or a commit");
  cmd->Long =
      "List what changed in the store's committed history since a date, a number of days or a git revision: Issues "
      "closed (with the reason), filed, whose status changed, and Log entries added; then Notes added, changed and "
      "retired.\n\n"
      "--since takes a date YYYY-MM-DD (local midnight), a number of days <n>d, or a git ref, and defaults to 7d; a "
      "date or day count starts at the last commit before it.\n\n"
      "Only committed history counts: the snapshot of .dornic at the start is compared with HEAD by id, so an Issue "
      "filed and closed in the window is both filed and closed.\n\n"
      "An empty group is left out. --json gives kind recap with data {since, boundary, closed, filed, status_changed, "
      "log, notes_added, notes_changed, notes_retired}.";
  cmd->Example =
      "  dornic recap                      # the last 7 days\n"
      "  dornic recap --since 2026-10-01   # since local midnight of that date\n"
      "  dornic recap --since v1.2.0       # since a tag, branch or commit\n"
      "  dornic recap --since 30d --json   # the versioned JSON envelope";
  cmd->Args = cmdline::NoArgs();
  // The body reads a.store but never the index, so it asks for the store alone.
  cmd->Annotations[std::string(indexAnnotation)] = "store";
  auto since = std::make_shared<std::string>();
  cmd->Flags().String("since", since.get(), "7d", "start of the window: YYYY-MM-DD, <n>d or a git ref");
  cmd->Run = runE([&a, since](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // Used by both steps below. An unknown boundary becomes the error that explains the accepted
    // forms of --since; any other error goes through Retold.
    auto failure = [&](const platform::Error& err) {
      if (platform::Is(err, recap::ErrUnknownBoundary)) return platform::Fail(unknownSinceError(*since));
      return platform::Fail(output::Retold(err));
    };
    auto boundary = recap::Boundary(a.store->WorktreeRoot, *since, std::chrono::system_clock::now());
    if (!boundary) return failure(boundary.error());
    auto report = recap::Compute(*a.store, *boundary);
    if (!report) return failure(report.error());
    return emit(a, c, recapResult(*since, *boundary, std::move(*report)));
  });
  return cmd;
}

}  // namespace dornic::cli
