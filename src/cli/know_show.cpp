// know show: Notes in full as their files hold them now, named by id,
// Alias, unique prefix or title; the Notes found print even when another
// argument names none.

#include <memory>

#include "cli/emit.h"
#include "cli/know.h"
#include "cli/note_render.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/show.h"
#include "outline/presets.h"

namespace dornic::cli {

namespace {

// The flag values of know show. The retired flag matters only for the children: a Note named on
// the command line is resolved without regard to it.
struct knowShowOptions {
  bool isWithChildren = false;
  bool isRetiredIncluded = false;
  bool isBrief = false;
  std::vector<std::string> sections;
};

// The entries to show in order: each Note named, followed by its direct
// children with --with-children. Nothing is de-duplicated.
platform::Result<std::vector<index::NoteEntry>> shownNotes(app& a, const std::vector<std::string>& args,
                                                           const knowShowOptions& o, argumentFailures& failures) {
  std::vector<index::NoteEntry> shown;
  // Built when the first Note found needs its children and then reused for later arguments.
  // Without --with-children the full list of Notes is never read.
  std::optional<outline::Tree<index::NoteEntry>> tree;
  for (const std::string& arg : args) {
    auto found = index::ResolveNoteByTitle(*a.issueIndex, arg);
    if (!found) {
      // The collector decides whether a failed lookup ends the command. If it keeps the failure,
      // the loop moves on to the next argument; if it answers an error, that error is returned at
      // once and no Note is shown.
      if (auto kept = failures.add(found.error()); !kept) return platform::Fail(kept.error());
      continue;
    }
    // Added before its children, so each Note named stands directly in front of the Notes below
    // it.
    shown.push_back(*found);
    if (!o.isWithChildren) continue;
    if (!tree) {
      auto all = index::Notes(*a.issueIndex, o.isRetiredIncluded);
      if (!all) return platform::Fail(all.error());
      // The second argument is the one know tree fills from --background. It is true here, so
      // background children are shown without a flag of their own.
      tree = outline::Notes(std::move(*all), true);
    }
    // Goes one level down only; the children of a child are not followed.
    for (const index::NoteEntry& child : tree->Children(found->ID)) shown.push_back(child);
  }
  return shown;
}

// Gathers the failures of two stages, finding the Notes and then rendering them, in one collector.
// What could be shown is emitted together with the first failure, so one wrong argument does not
// hide the rest of the output.
platform::Result<> showNotes(app& a, Command& cmd, const std::vector<std::string>& args, const knowShowOptions& o) {
  argumentFailures failures{&a, cmd.CommandPath(), noteIDs, std::nullopt, {}};
  auto entries = shownNotes(a, args, o, failures);
  if (!entries) return platform::Fail(entries.error());
  // The list may be empty at this point, when none of the arguments named a Note and the collector
  // kept each failure.
  auto shown = noteShowResult(a, *entries, bodyView{o.isBrief, o.sections});
  if (!shown) return platform::Fail(shown.error());
  // Added after the lookup failures. When both kinds occur, a lookup failure therefore comes
  // first, even if its argument stood later on the command line.
  for (const output::Error& f : shown->failures) failures.addFailure(f);
  // Has to run after the last failure was added and before the first one is read for the result
  // below.
  failures.mergeMessages();
  shown->result.Failure = failures.first;
  return emit(a, cmd, std::move(shown->result));
}

}  // namespace

std::unique_ptr<Command> newKnowShowCommand(app& a) {
  auto cmd = newCommand("show <id|alias|prefix|title>...", "Show Notes in full");
  cmd->Long =
      "Print each named Note in full: id, path, etag, parent, title, Labels, Refs, retirement, superseded-by "
      "entries, Aliases and body.\n\n"
      "Each argument may be an id, an Alias or a unique id prefix, and a retired Note still resolves. An argument "
      "that names none of those is tried as a title, case-insensitive: the whole title, then the part before its "
      "first colon, then the argument spelled as an id (\"Release steps!\" spells release-steps); when several "
      "Notes match it fails naming them all.\n\n"
      "The Notes found are printed even when another argument names none, and the command then exits with the "
      "first failure's code.\n\n"
      "--with-children also prints the Notes directly below each, their retired ones only with --retired. --brief "
      "prints the fields only. --section prints the fields and the body sections under the headings named, in body "
      "order, heading lines included; a heading matches case-insensitively with its # marks ignored, and a section "
      "runs to the next heading of its level or a higher one. Each Note shown is cut alike, its children too; one "
      "whose body lacks a named heading fails, naming the headings it has, while the others still print.\n\n"
      "The etag is what --if-match takes on know update, know mv and know rm.";
  cmd->Example =
      "  dornic know show release-steps\n"
      "  dornic know show release-steps tag-format       # two Notes\n"
      "  dornic know show \"Release steps\"                # by title\n"
      "  dornic know show release-steps --with-children  # and the Notes below it\n"
      "  dornic know show release-steps --brief          # the fields only\n"
      "  dornic know show release-steps --section steps  # one body section\n"
      "  dornic know show release-steps --json           # the versioned JSON envelope";
  // Without an argument there would be nothing to resolve, so an empty call is refused before the
  // body runs.
  cmd->Args = cmdline::MinimumNArgs(1);
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // The flags keep pointers into these options, so they are shared with the Run callback and live
  // on after this function returns.
  auto o = std::make_shared<knowShowOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.Bool("with-children", &o->isWithChildren, false, "also show the Notes directly below each");
  f.Bool("retired", &o->isRetiredIncluded, false, "include retired Notes and everything below them");
  f.Bool("brief", &o->isBrief, false, "print the fields only, without the body");
  // An array flag takes each value whole, so a heading with a comma in it stays one heading. A
  // slice flag, as know search uses for its labels, would split it.
  f.StringArray("section", &o->sections,
                "print the fields and only the body section under this heading; repeat for more");
  // One flag leaves the body out and the other picks parts of it, so together they would
  // contradict each other.
  cmd->MarkFlagsMutuallyExclusive({"brief", "section"});
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) { return showNotes(a, c, args, *o); });
  return cmd;
}

}  // namespace dornic::cli
