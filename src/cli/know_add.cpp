// know add: one new Note under the id the caller chooses, through the Note
// operation layer; the agents block is refreshed when the Note leaves it
// outdated.

#include <memory>

#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/know.h"
#include "cli/notewrite.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/writes.h"
#include "nodefile/read.h"
#include "tree/ids.h"

namespace dornic::cli {

namespace {

// Filled by flag parsing through pointers to these fields, then read by the value checks and by
// addNote. An empty string stands for a flag not given.
struct knowAddOptions {
  std::string id, title, parent;
  std::vector<std::string> labels, refs;
  std::string body, bodyFile;
};

// --body-file when given a path ("-" reads standard input), else the
// literal --body.
platform::Result<std::string> newNoteBody(app& a, Command& cmd, const knowAddOptions& o) {
  // An empty path counts as no --body-file, so the literal body is used, itself empty when neither
  // flag was given.
  if (!o.bodyFile.empty()) return bodyInput(a, cmd, "body-file", o.bodyFile);
  return o.body;
}

// Builds the request, has the operation layer add the Note, then gathers the warnings and emits
// one result. A failed Add returns before any result is built; what follows it concerns a Note
// already added, so those findings become warnings and not failures.
platform::Result<> addNote(app& a, Command& cmd, const knowAddOptions& o) {
  ops::NewNote req;
  req.ID = o.id;
  req.Parent = o.parent;
  req.Title = o.title;
  req.Labels = o.labels;
  req.Refs = o.refs;
  // The body is passed as a function, so no file or standard input is read until Add asks for it.
  // The captures are references, which hold because addNote is still running during Add.
  req.Body = [&a, &cmd, &o] { return newNoteBody(a, cmd, o); };
  auto made = noteOps(a).Add(req);
  if (!made) return platform::Fail(kindFailure(a, made.error(), noteIDs));
  // A reference into made, which must therefore stay alive and unmoved to the end of the function.
  const nodestore::Written& w = made->Written;
  noteKindWrite(a, noteIDs, {});
  warnEffectsAt(a, w.ID, w.Effects);
  output::Result r = noteWriteResult(w.ID, w.Path, w.ETag);
  // This assignment replaces the whole warning list, so it must come before the steps below that
  // append to it. Moved further down, it would drop their warnings.
  r.Warnings = unwarnedTreeProblems(a, made->Problems);
  for (std::string& m : conflictMarkerWarnings(a, nodefile::ReadRegularFile, w.Path)) r.Warnings.push_back(std::move(m));
  addSyncEffects(a, r, w.Effects);
  // A Ref that does not resolve leaves the Note in place and adds only a warning that goes with
  // its path.
  for (std::string& m : refWarnings(made->Unresolved, w.Path)) r.Warnings.push_back(std::move(m));
  return emit(a, cmd, std::move(r));
}

}  // namespace

std::unique_ptr<Command> newKnowAddCommand(app& a) {
  auto cmd = newCommand("add --id <slug> --title <title>", "Add a Note with a chosen id");
  cmd->Long =
      "Add a Knowledge Note under the id given by --id: a kebab slug of 1 to 4 words that dornic never generates. "
      "The title comes from --title; both are required.\n\n"
      "--parent files it below another Note, and --label and --ref set its Labels and Refs.\n\n"
      "The markdown body comes from --body, taken literally, or --body-file, which reads a file (- for standard "
      "input); the two exclude each other.\n\n"
      "A --ref inside the git directory is refused, since a clone never has it; one that does not resolve here, or "
      "that git ignores, is written with a warning, as dornic check fails on it.\n\n"
      "It prints the new Note's id, path and etag, and a refreshed line when it rewrote the dornic block in the file "
      "agents.file names.";
  cmd->Example =
      "  dornic know add --id release-steps --title \"Release steps\" --ref scripts/release.sh\n"
      "  dornic know add --id tag-format --title \"Tag format\" --parent release-steps --label release\n"
      "  dornic know add --id code-style --title \"Code style\" --body \"Four-space indents.\"\n"
      "  dornic know add --id test-layout --title \"Test layout\" --body-file -   # the body from standard input";
  cmd->Args = cmdline::NoArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  // The flags write through plain pointers into these options. The check and Run each hold a
  // shared copy, which keeps the options alive after this function returns, when parsing takes
  // place.
  auto o = std::make_shared<knowAddOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.String("id", &o->id, "", "the new Note's id: a kebab slug of 1 to 4 words (required)").Required = true;
  f.String("title", &o->title, "", "the Note's title (required)").Required = true;
  f.String("parent", &o->parent, "", "add the Note below this one");
  // Labels are split at commas, so "--label x,y" gives two. Refs are taken whole, one for each
  // flag, so a path that holds a comma stays in one piece.
  f.StringSlice("label", &o->labels, "labels; repeat or separate with commas");
  f.StringArray("ref", &o->refs, "a path or path#symbol the Note depends on; repeat for more");
  f.String("body", &o->body, "", "the markdown body, taken literally");
  f.String("body-file", &o->bodyFile, "", "file holding the markdown body; - reads stdin");
  cmd->MarkFlagsMutuallyExclusive({"body", "body-file"});
  // The Refs' form and the id's rules need no Note: they are told before
  // the body is read.
  checkValuesFirst(a, *cmd, [&a, o](const store::Store&, Command&, const std::vector<std::string>&)
                                -> platform::Result<> {
    // Refs are checked before the id, so when both are wrong the failure told is that of the Refs.
    if (auto ok = ops::validateRefs(o->refs); !ok) return platform::Fail(kindFailure(a, ok.error(), noteIDs));
    // The test runs the other way from the one above: a Result is true on success, while an Error
    // is true when there is a failure.
    if (platform::Error bad = tree::ValidateID(o->id)) return platform::Fail(kindFailure(a, bad, noteIDs));
    return {};
  });
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>&) { return addNote(a, c, *o); });
  // Offers Note ids as completions for --parent; --id gets none, as it names a Note still to be
  // made.
  completeFlag(a, *cmd, "parent", completeIDValue(noteIDs));
  return cmd;
}

}  // namespace dornic::cli
