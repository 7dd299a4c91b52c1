// know update: a Note's title, Labels, Refs, retirement, superseded-by
// entries or body changed in place, under an optional etag precondition.

#include <memory>

#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/know.h"
#include "cli/notewrite.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/update.h"
#include "cli/writes.h"
#include "ops/errors.h"
#include "reflist/reflist.h"

namespace dornic::cli {

namespace {

// The raw flag values of know update. An empty string cannot show whether its flag was left out or
// given as empty, so for the title and the body texts the code also asks the command which flags
// were used.
struct knowUpdateOptions {
  std::string title;
  std::vector<std::string> addLabels, removeLabels, addRefs, removeRefs;
  bool isRetiring = false, isUnretiring = false;
  std::vector<std::string> addSuccessors, removeSuccessors;
  std::string body, bodyFile;
  bodyEditFlags bodyEdit;
  std::string ifMatch;

  // Built from the flag values at each call. Validate and noteUpdate both use it, so the
  // replacement pairs that are checked are the same ones that are applied.
  bodyEdits edits() const { return bodyEdit.edits(); }
};

// The texts read before the update is built: the new whole body and the
// text of --body-append-file, each only when its flag was given.
struct noteInputs {
  std::optional<std::string> body;
  std::optional<std::string> appendFile;
};

// Does the reading of files and stdin ahead of the update, so an input that cannot be read ends
// the command before the Note is touched.
platform::Result<noteInputs> readNoteInputs(app& a, Command& cmd, const knowUpdateOptions& o) {
  noteInputs in;
  // Goes by the flag and not by the text, so --body with an empty value sets an empty body instead
  // of leaving the old one in place.
  if (hasAnyFlag(cmd, {"body"})) in.body = o.body;
  // Cannot overwrite the text taken from --body above, since the two flags exclude each other.
  if (hasAnyFlag(cmd, {"body-file"})) {
    auto text = bodyInput(a, cmd, "body-file", o.bodyFile);
    if (!text) return platform::Fail(text.error());
    in.body = std::move(*text);
  }
  // Kept apart from the body because this text is added to what the Note already holds and does
  // not replace it.
  if (hasAnyFlag(cmd, {"body-append-file"})) {
    auto text = bodyInput(a, cmd, "body-append-file", o.bodyEdit.appendFile);
    if (!text) return platform::Fail(text.error());
    in.appendFile = std::move(*text);
  }
  return in;
}

// Turns the flags into one change request without reading the Note. The title and the retired mark
// are set only when their flags were used; the lists are copied as they are and stay empty when
// not given.
ops::NoteUpdate noteUpdate(Command& cmd, const knowUpdateOptions& o, const noteInputs& in) {
  ops::NoteUpdate u;
  if (hasAnyFlag(cmd, {"title"})) u.Title = o.title;
  u.AddLabels = o.addLabels;
  u.RemoveLabels = o.removeLabels;
  u.AddRefs = o.addRefs;
  u.RemoveRefs = o.removeRefs;
  // Three cases: true retires, false clears the mark, and with neither flag the field stays unset.
  // Assigning false as a default would ask to unretire the Note on each update.
  if (o.isRetiring)
    u.IsRetired = true;
  else if (o.isUnretiring)
    u.IsRetired = false;
  u.AddSuccessors = o.addSuccessors;
  u.RemoveSuccessors = o.removeSuccessors;
  u.Body = in.body;
  u.Replacements = o.edits().replacements();
  u.Appends = o.bodyEdit.appends;
  // The file's text goes after the inline ones. From the command line only one of the two sources
  // can be filled, because their flags exclude each other.
  if (in.appendFile) u.Appends.push_back(*in.appendFile);
  return u;
}

// Only the first wording is filled, the one for a Note named as its own successor. The object is
// static, so the reference returned stays valid after the call.
const refusalWords& successorWords() {
  static const refusalWords words{"%s cannot be superseded by itself", "", "", ""};
  return words;
}

// Reads the inputs, hands the change to the Note operations and reports the new etag. The argument
// is passed on as typed, so finding the Note is part of the update call.
platform::Result<> updateNote(app& a, Command& cmd, std::string_view arg, const knowUpdateOptions& o) {
  auto in = readNoteInputs(a, cmd, o);
  if (!in) return platform::Fail(in.error());
  auto answer = noteOps(a).Update(arg, o.ifMatch, noteUpdate(cmd, o, *in));
  // Comes before written takes the error, because successorFailure looks for the error types of
  // the operation itself.
  if (answer.Err) answer.Err = successorFailure(a, answer.Err);
  auto w = written(a, noteIDs, {answer.Value.Written, answer.Err});
  if (!w) return platform::Fail(w.error());
  output::Result r = noteWriteResult(w->ID, w->Path, w->ETag);
  // Refs that could not be resolved do not fail the command: at this point the Note has been
  // written, so they are reported as warnings beside its path.
  r.Warnings = refWarnings(answer.Value.Unresolved, w->Path);
  addSyncEffects(a, r, w->Effects);
  return emit(a, cmd, std::move(r));
}

}  // namespace

// Rewords one kind of error and returns any other unchanged: a ChangeError whose inner error is a
// refusal from the reference list. Both tests are needed, since the outer type also wraps other
// causes, and the inner error can be reached only once the outer one was found.
platform::Error successorFailure(app& a, const platform::Error& err) {
  auto* ce = platform::As<ops::ChangeError>(err);
  if (!ce || !platform::As<reflist::Refusal>(ce->Err)) return err;
  // Passes the inner refusal on together with the path of the outer error, so the message still
  // names the file.
  output::Error mapped = refusalFailure(a, ce->Err, noteIDs, ce->Path, successorWords());
  return mapped;
}

std::unique_ptr<Command> newKnowUpdateCommand(app& a) {
  auto cmd = newCommand("update <id|alias|prefix>", "Change a Note's title, labels, refs, retirement or body");
  cmd->Long =
      "Change a Note in place: only the flags given change anything, and at least one is required.\n\n"
      "--title, --add-label, --remove-label, --add-ref and --remove-ref edit the front matter, with the same Ref "
      "rules as know add.\n\n"
      "--retire marks the Note retired, so it and its subtree leave browsing; --unretire clears that; "
      "--add-superseded-by names the Notes that replace it.\n\n"
      "--body (literal) or --body-file replaces the whole body, --body-append and --body-append-file add to it, and "
      "--body-replace-old with --body-replace-new replaces text that occurs exactly once. The append and "
      "replacement flags repeat: every pair applies in order, each against the body the pairs before it left, then "
      "every append in order; when one pair fails nothing is written.\n\n"
      "It prints the Note's id, path and new etag.";
  cmd->Example =
      "  dornic know update release-steps --add-label release --if-match <etag>   # the etag from know show\n"
      "  dornic know update old-release --retire --add-superseded-by release-steps\n"
      "  dornic know update release-steps --body-append \"Tag after the build.\"\n"
      "  dornic know update release-steps --body-replace-old v1 --body-replace-new v2 --body-replace-old a "
      "--body-replace-new b   # pairs apply in order\n"
      "  dornic know update release-steps --body \"Run scripts/release.sh.\"   # the whole body, inline\n"
      "  dornic know update release-steps --body-file steps.md                 # the whole body, from a file";
  cmd->Args = cmdline::ExactArgs(1);
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  auto o = std::make_shared<knowUpdateOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.String("title", &o->title, "", "new title");
  // The label flags split their values at commas, while the Ref flags below take each value whole,
  // so a path with a comma in it stays one Ref.
  f.StringSlice("add-label", &o->addLabels, "labels to add");
  f.StringSlice("remove-label", &o->removeLabels, "labels to remove");
  f.StringArray("add-ref", &o->addRefs, "a path or path#symbol to add to the refs; repeat for more");
  f.StringArray("remove-ref", &o->removeRefs, "a ref to remove; repeat for more");
  f.Bool("retire", &o->isRetiring, false, "mark the Note retired: it and its subtree leave browsing");
  f.Bool("unretire", &o->isUnretiring, false, "clear the Note's retired mark");
  f.StringArray("add-superseded-by", &o->addSuccessors,
                "the id, alias or prefix of a Note that replaces this one; repeat for more");
  f.StringArray("remove-superseded-by", &o->removeSuccessors,
                "the id, alias or prefix of a superseded-by entry to remove; repeat for more");
  f.String("body", &o->body, "", "the whole new markdown body, taken literally");
  f.String("body-file", &o->bodyFile, "", "file holding the whole new markdown body; - reads stdin");
  // Adds the append and replace flags, bound to the same options object. It comes before the
  // groups below, which refer to those flags by name.
  o->bodyEdit.addTo(f);
  f.String("if-match", &o->ifMatch, "", "only write when the file's etag is this one (see know show)");
  // The two flags for a whole new body exclude each other and each flag that edits the old body.
  // Replacing and appending are not excluded from one another, so one call can do both.
  cmd->MarkFlagsMutuallyExclusive({"body-append", "body-append-file"});
  cmd->MarkFlagsMutuallyExclusive({"body-file", "body-append"});
  cmd->MarkFlagsMutuallyExclusive({"body-file", "body-append-file"});
  cmd->MarkFlagsMutuallyExclusive({"body-file", "body-replace-old"});
  cmd->MarkFlagsMutuallyExclusive({"body", "body-file"});
  cmd->MarkFlagsMutuallyExclusive({"body", "body-append"});
  cmd->MarkFlagsMutuallyExclusive({"body", "body-append-file"});
  cmd->MarkFlagsMutuallyExclusive({"body", "body-replace-old"});
  // With both flags refused, noteUpdate does not have to decide which of them wins.
  cmd->MarkFlagsMutuallyExclusive({"retire", "unretire"});
  // Since neither flag of the pair can be given alone, the groups above and the check below need
  // to name only body-replace-old.
  cmd->MarkFlagsRequiredTogether({"body-replace-old", "body-replace-new"});
  // The --if-match flag is missing from this list on purpose of the rule it serves: it is a
  // condition and changes nothing, so a call with that flag alone is refused.
  cmd->Validate = [o](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    if (!hasAnyFlag(c, {"title", "add-label", "remove-label", "add-ref", "remove-ref", "retire", "unretire",
                        "add-superseded-by", "remove-superseded-by", "body", "body-file", "body-append",
                        "body-append-file", "body-replace-old"}))
      return platform::Fail(output::UsageErrorf("know update needs at least one flag that changes the Note"));
    // The group above only sees that both flags of a pair were used; the pairs themselves are
    // checked here, before the Note is looked up.
    return o->edits().checkPairs();
  };
  checkValuesFirst(a, *cmd, [&a, o](const store::Store&, Command&, const std::vector<std::string>&)
                                -> platform::Result<> {
    // Covers the Refs to be added. Those to be removed are not checked here.
    if (auto ok = ops::validateRefs(o->addRefs); !ok) return platform::Fail(kindFailure(a, ok.error(), noteIDs));
    return {};
  });
  // Reading args[0] relies on the exact count of one set above.
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) { return updateNote(a, c, args[0], *o); });
  cmd->ValidArgs = completeNoteIDs(1);
  completeFlag(a, *cmd, "add-superseded-by", completeIDValue(noteIDs));
  completeFlag(a, *cmd, "remove-superseded-by", completeIDValue(noteIDs));
  return cmd;
}

}  // namespace dornic::cli
