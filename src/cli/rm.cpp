// The generic rm: an Issue (rm) or a Note (know rm) removed through the
// operation layer, which refuses a node with children and drops the
// references other nodes of the kind hold to it. Note Refs naming the
// removed file are paths, not references: they stay, and are reported.

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/issue_render.h"
#include "cli/know.h"
#include "cli/mvrm.h"
#include "cli/noderead.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "index/notes.h"
#include "knowledge/refs.h"
#include "nodestore/errors.h"
#include "nodestore/kind.h"
#include "output/render.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

// A key that is absent from Dropped gives an empty list, so callers treat "no entry" and "nothing
// dropped" alike. The lookup uses find because removed is const and operator[] would have to
// insert.
std::vector<std::string> droppedBy(const nodestore::Removed& removed, const std::string& key) {
  auto it = removed.Dropped.find(key);
  return it == removed.Dropped.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace

// The verbs table supplies what differs between Issues and Notes; the order of steps is the same
// for both. Only the removal itself can make this fail. Once the file is gone, later trouble is
// added as warnings to a successful result, so the caller is never told that a completed removal
// failed.
platform::Result<output::Result> remove(app& a, std::string_view arg, const rmOptions& o, const nodeVerbs& verbs) {
  auto done = verbs.removeNode(a, arg, o.ifMatch, o.shouldDropDeps);
  if (!done) return platform::Fail(verbs.removeFailure(a, done.error()));
  const nodestore::Removed& removed = done->Removed;
  // The write is noted under the id the removal resolved, not under arg, which may be an alias or
  // a prefix.
  noteKindWrite(a, verbs.kind, {removed.ID});
  output::Result result = verbs.removeResult(removed);
  appendWarnings(result, unwarnedTreeProblems(a, done->Problems));
  appendWarnings(result, unreadWarnings(removed.Unread, verbs.refKeys, removed.ID));
  // This has to come after removeNode, because the refs are verified against the store as the
  // removal left it.
  appendWarnings(result, brokenRefWarnings(a, removed));
  appendWarnings(result, cleanupWarnings(removed.LeftInPlace));
  warnEffectsAt(a, removed.ID, removed.Effects);
  // The hook is optional and runs last, when the result already holds the warnings gathered above.
  if (verbs.afterWrite) verbs.afterWrite(a, result, removed.Effects);
  return result;
}

// The Run lambda keeps both a and verbs by reference, so the app and the verbs table must outlive
// the returned command. The options are shared instead, since they are created here and used only
// when the command runs.
std::unique_ptr<Command> newRmCommand(app& a, const nodeVerbs& verbs) {
  auto cmd = newCommand(
      std::string("rm <id|alias|prefix> [--if-match <etag>]") + (verbs.hasDropDeps ? " [--drop-deps]" : ""),
      "Remove " + verbs.nounPhrase + " that has no children");
  cmd->Long = verbs.rmHelp.long_;
  cmd->Example = verbs.rmHelp.example;
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(1);
  auto o = std::make_shared<rmOptions>();
  cmd->Flags().String("if-match", &o->ifMatch, "",
                      "only remove when the file's etag is this one (see " + verbs.showCommand + ")");
  // The same condition puts --drop-deps into the usage line above, so the usage and the accepted
  // flags must change together. Without the flag nothing here sets shouldDropDeps.
  if (verbs.hasDropDeps)
    cmd->Flags().Bool("drop-deps", &o->shouldDropDeps, false,
                      "remove the deps entries of the issues that depend on it instead of refusing");
  cmd->Run = runE([&a, o, &verbs](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // The qualified name turns off argument-dependent lookup, which could otherwise bring in
    // std::remove because of the std::string argument.
    auto result = cli::remove(a, args[0], *o, verbs);
    if (!result) return platform::Fail(result.error());
    return emit(a, c, std::move(*result));
  });
  if (verbs.hasKV) withKV(a, *cmd);
  registerRmCompletion(*cmd, verbs.kind);
  return cmd;
}

std::unique_ptr<Command> newRmCommand(app& a) { return newRmCommand(a, issueVerbs()); }
std::unique_ptr<Command> newKnowRmCommand(app& a) { return newRmCommand(a, noteVerbs()); }

commandHelp issueRmHelp() {
  return {
      "Remove an Issue's file.\n\n"
      "An Issue with children is refused, so that no directory is left without its node file; so is an Issue that "
      "other Issues depend on, unless --drop-deps removes their deps entries naming it.\n\n"
      "Every other reference to the Issue (related entries) is dropped, and its Aliases go with the file. A Note Ref "
      "naming the file is kept, with a warning, since dornic check fails on it.\n\n"
      "dornic deletes the file itself and never runs git.\n\n"
      "It prints the removed Issue's id and path and the Issues whose deps or related entries were dropped.",
      "  dornic rm login-copy                       # refused while it has children or dependents\n"
      "  dornic rm login-timeout-race --drop-deps   # also drops the deps entries that name it"};
}

commandHelp noteRmHelp() {
  return {
      "Remove a Note's file.\n\n"
      "A Note with children is refused, so that no directory is left without its node file.\n\n"
      "Every superseded-by entry naming the Note is dropped, and its Aliases go with the file. A Note Ref naming the "
      "file is kept, with a warning, since dornic check fails on it.\n\n"
      "dornic deletes the file itself and never runs git.\n\n"
      "It prints the removed Note's id and path and the Notes whose superseded-by entries were dropped.\n\n"
      "To keep a Note that no longer holds on record, retire it with know update --retire instead.",
      "  dornic know rm release-tags                    # refused while it has children\n"
      "  dornic know rm release-tags --if-match <etag>  # etag from know show"};
}

// Taking more by value lets its strings be moved rather than copied. They go after the warnings
// already present, so the order of the calls in remove is the order in which they are printed; an
// empty list changes nothing.
void appendWarnings(output::Result& result, std::vector<std::string> more) {
  result.Warnings.insert(result.Warnings.end(), std::make_move_iterator(more.begin()),
                         std::make_move_iterator(more.end()));
}

platform::Result<nodestore::RemoveResult> removeIssue(app& a, std::string_view ref, std::string_view ifMatch,
                                                      bool shouldDropDeps) {
  return opsOf(a).RemoveIssue(ref, ifMatch, shouldDropDeps);
}

// The unnamed last parameter keeps the signature equal to removeIssue's, so both fit a call made
// with the same four arguments. Its value is ignored.
platform::Result<nodestore::RemoveResult> removeNote(app& a, std::string_view ref, std::string_view ifMatch, bool) {
  return noteOps(a).Remove(ref, ifMatch);
}

// Only a refusal because of dependents gets the hint about --drop-deps, so it is tested before the
// general mapping. A text of "a is needed by b" becomes "a is needed by b; pass --drop-deps to
// remove those deps entries", and the path of the refusal is carried over.
platform::Error issueRemovalFailure(app& a, const platform::Error& err) {
  if (auto* de = platform::As<nodestore::DependentsError>(err)) {
    output::Error failure = invalidErrorf("{}; pass --{} to remove those deps entries", de->Text, "drop-deps");
    failure.Path = de->Path;
    return failure;
  }
  return kindFailure(a, err, issueIDs);
}

// The three output forms treat empty lists differently. The JSON data and the KV record have both
// dropped fields even when nothing was dropped, so their shape is stable for scripts, while the
// text leaves an empty list out. With one deps entry dropped and no related ones, the text has
// three lines: id, path and deps_dropped.
output::Result issueRemoveResult(const nodestore::Removed& removed) {
  const std::vector<std::string> deps = droppedBy(removed, "deps");
  const std::vector<std::string> related = droppedBy(removed, "related");
  output::Result r;
  r.Kind = "issue-remove";
  r.Data = nlohmann::ordered_json{{"id", removed.ID},
                                  {"path", removed.Path},
                                  {"deps_dropped", nlohmann::ordered_json(deps)},
                                  {"related_dropped", nlohmann::ordered_json(related)}};
  r.Text = fmt::format("id: {}\npath: {}\n", removed.ID, removed.Path);
  if (!deps.empty()) r.Text += "deps_dropped: " + bracketed(deps) + "\n";
  if (!related.empty()) r.Text += "related_dropped: " + bracketed(related) + "\n";
  r.KV = std::vector<output::KVRecord>{{{{"ID", removed.ID},
                                         {"PATH", removed.Path},
                                         {"DEPS_DROPPED", bracketed(deps)},
                                         {"RELATED_DROPPED", bracketed(related)}},
                                        ""}};
  return r;
}

// As for Issues, the JSON list is present even when empty and the text line is not. No KV record
// is set here.
output::Result noteRemoveResult(const nodestore::Removed& removed) {
  const std::vector<std::string> successors = droppedBy(removed, "superseded-by");
  output::Result r;
  r.Kind = "note-remove";
  r.Data = nlohmann::ordered_json{
      {"id", removed.ID}, {"path", removed.Path}, {"superseded_by_dropped", nlohmann::ordered_json(successors)}};
  r.Text = fmt::format("id: {}\npath: {}\n", removed.ID, removed.Path);
  if (!successors.empty()) r.Text += "superseded_by_dropped: " + bracketed(successors) + "\n";
  return r;
}

// Each directory that could not be cleaned up becomes one warning, since the node's own file is
// already removed by then.
std::vector<std::string> cleanupWarnings(const std::vector<nodestore::FileError>& leftInPlace) {
  std::vector<std::string> out;
  for (const nodestore::FileError& e : leftInPlace)
    out.push_back(fmt::format("{}: {}; the empty directory was not removed", e.Path, output::KVLineBreaks(e.Text)));
  return out;
}

// The Notes come from the index, are narrowed to those whose Refs the removed path breaks, and
// only those are verified against the store. A failure to read the index or to verify turns into a
// warning that the refs were not checked. The index must already be open, which the command's
// "refresh" annotation asks preparation to do.
std::vector<std::string> brokenRefWarnings(app& a, const nodestore::Removed& removed) {
  auto notes = index::Notes(*a.issueIndex, false);
  if (!notes) return refsUncheckedWarnings(a, removed.ID, notes.error());
  std::vector<knowledge::NoteFile> files;
  for (const index::NoteEntry& n : *notes) {
    // Only the id, the path and the Refs are filled in; the rest of the Note stays at its
    // defaults, so code working on these entries cannot rely on its other fields.
    knowledge::NoteFile f{n.ID, n.Path, {}};
    f.Note.Refs = n.Refs;
    files.push_back(std::move(f));
  }
  std::vector<knowledge::NoteFile> broken = knowledge::RefsBrokenByRemoval(files, removed.Path);
  // With no affected Note there is nothing to verify, so the store is not consulted.
  if (broken.empty()) return {};
  auto findings = knowledge::Verify(nodestore::RefRepository(*a.store), broken);
  if (!findings) return refsUncheckedWarnings(a, removed.ID, findings.error());
  std::vector<std::string> out;
  for (const knowledge::Finding& f : *findings)
    out.push_back(fmt::format("{}: ref {}: {}", f.Path, platform::Quote(f.Ref), f.Message));
  return out;
}

// The warning names the Knowledge directory rather than one Note, because the failure leaves open
// which Notes refer to the removed file. The error text goes through withoutWorktreeRoot before it
// is shown.
std::vector<std::string> refsUncheckedWarnings(const app& a, std::string_view id, const platform::Error& err) {
  return {unreadWarning(a.store->Relative(a.store->KnowledgeDir()), {"refs"}, id,
                        withoutWorktreeRoot(a, err.Message()))};
}

}  // namespace dornic::cli
