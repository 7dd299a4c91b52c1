// The generic mv: an Issue (mv) or a Note (know mv) renamed, moved below
// another node of its kind or to the top of the tree, or both, through the
// operation layer. The node store keeps the old id as an Alias, moves the
// children along and rewrites the references and Note Refs that named the
// node; this command reports the rewrites and what it could not check.

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/issue_render.h"
#include "cli/know.h"
#include "cli/mvrm.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "platform/format.h"
#include "tree/ids.h"

namespace dornic::cli {

namespace {

// Empty text counts as blank too, because the search then finds nothing and returns npos; "." is
// not blank.
bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Whether --parent was given, even empty.
bool isReparented(Command& c) {
  // The flag's value cannot answer this: it is empty both without --parent and with --parent "".
  // Changed tells them apart, and moveDestination needs that to refuse the second. A command
  // without the flag counts as not given.
  const cmdline::Flag* parent = c.Flags().Lookup("parent");
  return parent && parent->Changed;
}

}  // namespace

// Checks the destination, moves the node, then gathers the report. Once moveNode has succeeded no
// path returns a failure: the files are already renamed, so whatever turns up afterwards is
// attached as a warning.
platform::Result<output::Result> move(app& a, const nodeVerbs& verbs, const std::vector<std::string>& args,
                                      const mvOptions& o) {
  auto dest = moveDestination(args, o.parent, o.isReparented);
  if (!dest) return platform::Fail(dest.error());
  auto done = verbs.moveNode(a, args[0], *dest, o.ifMatch);
  if (!done) return platform::Fail(kindFailure(a, done.error(), verbs.kind));
  const nodestore::Moved& moved = done->Moved;
  // Both ids are passed on, since a rename touches the old one as well. The last argument is true
  // only when the file's path differs from the one before the move.
  noteKindWrite(a, verbs.kind, {moved.OldID, moved.ID}, moved.Path != moved.OldPath);
  output::Result result = moveResult(verbs, moved);
  movedWarningsResult warned = movedWarnings(a, moved, done->Problems);
  // Assigned rather than appended: movedWarnings built these findings from the index report with
  // their paths brought up to date, so they replace any earlier list.
  a.indexWarnings = std::move(warned.findings);
  appendWarnings(result, std::move(warned.texts));
  appendWarnings(result, movedUnreadWarnings(verbs, moved));
  appendWarnings(result, cleanupWarnings(moved.LeftInPlace));
  warnEffectsAt(a, moved.ID, moved.Effects);
  // afterWrite may be unset for a kind. It runs last, so it sees the result with all warnings
  // above already in it.
  if (verbs.afterWrite) verbs.afterWrite(a, result, moved.Effects);
  return result;
}

// The lambdas keep a and verbs by reference, so both must outlive the returned command.
std::unique_ptr<Command> newMvCommand(app& a, const nodeVerbs& verbs) {
  auto cmd = newCommand("mv <id|alias|prefix> [<new-id>] [--parent <id|alias|prefix|.>] [--if-match <etag>]",
                        "Rename " + verbs.nounPhrase + " or move it below another");
  cmd->Long = verbs.mvHelp.long_;
  cmd->Example = verbs.mvHelp.example;
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::RangeArgs(1, 2);
  // Shared ownership, because the flags write into the options and the lambdas read them after
  // this function has returned.
  auto o = std::make_shared<mvOptions>();
  cmd->Flags().String("parent", &o->parent, "",
                      "move the " + verbs.flagNoun + " below this one; . moves it to the top of the tree");
  cmd->Flags().String("if-match", &o->ifMatch, "",
                      "only move when the file's etag is this one (see " + verbs.showCommand + ")");
  cmd->Validate = [o, &verbs](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // "mv a" is refused below, while "mv a b" and "mv a --parent ." pass. The destination built
    // here is only a check and is dropped; move builds it again.
    const bool isMoved = isReparented(c);
    if (args.size() == 1 && !isMoved)
      return platform::Fail(output::UsageErrorf("{} needs a new id, --parent, or both", verbs.commandPath));
    if (auto dest = moveDestination(args, o->parent, isMoved); !dest) return platform::Fail(dest.error());
    return {};
  };
  // A new id that breaks the id rules is refused whatever node it names.
  checkValuesFirst(a, *cmd, [&a, &verbs](const store::Store&, Command&, const std::vector<std::string>& args)
                                -> platform::Result<> {
    // The new id is optional, so args[1] may be read only after this test.
    if (args.size() < 2) return {};
    if (platform::Error bad = tree::ValidateID(args[1])) return platform::Fail(kindFailure(a, bad, verbs.kind));
    return {};
  });
  cmd->Run = runE([&a, o, &verbs](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // Known only once the flags are parsed, and it must be set before the call to move, which
    // reads it from the options.
    o->isReparented = isReparented(c);
    auto result = cli::move(a, verbs, args, *o);
    if (!result) return platform::Fail(result.error());
    return emit(a, c, std::move(*result));
  });
  if (verbs.hasKV) withKV(a, *cmd);
  registerMvCompletion(a, *cmd, verbs.kind);
  return cmd;
}

std::unique_ptr<Command> newMvCommand(app& a) { return newMvCommand(a, issueVerbs()); }
std::unique_ptr<Command> newKnowMvCommand(app& a) { return newMvCommand(a, noteVerbs()); }

commandHelp issueMvHelp() {
  return {
      "Rename an Issue, move it below another Issue, or both; --parent . moves it to the top of the tree.\n\n"
      "A rename keeps the old id as an Alias, so old citations still resolve, and rewrites every deps and related "
      "entry that named the Issue.\n\n"
      "Its children move with it. A rename or a move rewrites every Note Ref naming the Issue's file, its children "
      "directory or a path below it to the new path, keeping any #symbol.\n\n"
      "dornic renames the files itself and never runs git.\n\n"
      "It prints the Issue's new id, path and etag, and refs_rewritten: the Notes whose Refs it rewrote.",
      "  dornic mv refresh-retry token-refresh-retry          # the old id stays an alias\n"
      "  dornic mv login-timeout-race --parent login-flow     # file it below login-flow\n"
      "  dornic mv login-timeout-race --parent .              # back to the top of the tree"};
}

commandHelp noteMvHelp() {
  return {
      "Rename a Note, move it below another Note, or both; --parent . moves it to the top of the Knowledge tree.\n\n"
      "A rename keeps the old id as an Alias, so old citations still resolve, and rewrites every superseded-by entry "
      "that named the Note.\n\n"
      "Its children move with it. A rename or a move rewrites every Note Ref naming the Note's file, its children "
      "directory or a path below it to the new path, keeping any #symbol.\n\n"
      "dornic renames the files itself and never runs git.\n\n"
      "It prints the Note's new id, path and etag, and refs_rewritten: the Notes whose Refs it rewrote.",
      "  dornic know mv release-steps cutting-a-release        # the old id stays an alias\n"
      "  dornic know mv release-tags --parent .                # to the top of the tree\n"
      "  dornic know mv release-tags --parent cutting-a-release --if-match <etag>   # etag from know show"};
}

// Only IsReparented separates "stay under the same parent" from "go to the top", because Parent is
// empty in both. {"a", "b"} without --parent gives ID "b", Parent "" and false; {"a"} with
// --parent . gives ID "", Parent "" and true. An empty ID means that no new id was given.
platform::Result<nodestore::Destination> moveDestination(const std::vector<std::string>& args, std::string_view parent,
                                                         bool isReparented) {
  if (isReparented && isBlank(parent))
    return platform::Fail(output::UsageErrorf("--parent needs an id or {}", platform::Quote(".")));
  nodestore::Destination dest;
  if (args.size() == 2) dest.ID = args[1];
  dest.Parent = parent == "." ? std::string() : std::string(parent);
  dest.IsReparented = isReparented;
  return dest;
}

platform::Result<nodestore::MoveResult> moveIssue(app& a, std::string_view ref, const nodestore::Destination& dest,
                                                  std::string_view ifMatch) {
  return opsOf(a).MoveIssue(ref, dest, ifMatch);
}

platform::Result<nodestore::MoveResult> moveNote(app& a, std::string_view ref, const nodestore::Destination& dest,
                                                 std::string_view ifMatch) {
  return noteOps(a).Move(ref, dest, ifMatch);
}

// The rewritten paths are reported as ids. JSON and KV carry the list even when it is empty, so a
// script can rely on the key; the text form leaves the line out.
output::Result moveResult(const nodeVerbs& verbs, const nodestore::Moved& moved) {
  std::vector<std::string> rewritten;
  for (const std::string& path : moved.RefsRewritten) rewritten.push_back(tree::IDOf(path));
  output::Result r = verbs.writeResult(moved.ID, moved.Path, moved.ETag);
  // Replaces the Data that writeResult set, so id, path and etag have to be listed again here
  // beside the new key.
  r.Data = nlohmann::ordered_json{{"etag", moved.ETag},
                                  {"id", moved.ID},
                                  {"path", moved.Path},
                                  {"refs_rewritten", nlohmann::ordered_json(rewritten)}};
  if (!rewritten.empty()) r.Text += "refs_rewritten: " + bracketed(rewritten) + "\n";
  if (r.KV)
    for (output::KVRecord& rec : *r.KV) rec.Pairs.push_back({"REFS_REWRITTEN", bracketed(rewritten)});
  return r;
}

// Builds two lists: the index report's findings, and the texts of those move problems the index
// has not already warned about, so one problem is not told twice. Paths in both are translated to
// where the files lie after the move.
movedWarningsResult movedWarnings(const app& a, const nodestore::Moved& moved, const tree::Errors& problems) {
  movedWarningsResult out;
  std::vector<tree::ErrorRef> kept;
  // The comparison comes before any path is translated, while the problems and the index report
  // both still use the old paths. Null entries are skipped.
  for (const tree::ErrorRef& p : problems)
    if (p && !isIndexWarnedAbout(a, *p)) kept.push_back(p);
  for (diagnose::Finding f : a.indexReport.Warnings) {
    f.Path = movedPathIn(f.Path, moved.ChildrenDirs);
    out.findings.push_back(std::move(f));
  }
  // A new Error is built from the translated parts because the message text contains the paths;
  // changing the finished text would be unreliable.
  for (const tree::ErrorRef& p : kept)
    out.texts.push_back(tree::Error(movedPathIn(p->Path, moved.ChildrenDirs), movedPathIn(p->Other, moved.ChildrenDirs),
                                    p->Alias, p->Err)
                            .Message());
  return out;
}

// With Old "issues/a" and New "issues/b", "issues/a/c.md" becomes "issues/b/c.md". The slash in
// the prefix keeps "issues/ab/c.md" as it is, and "issues/a" itself is also left alone. The first
// matching entry wins and its result is not matched again, so the order of dirs matters when one
// directory lies inside another.
std::string movedPathIn(std::string_view path, const std::vector<tree::DirRename>& dirs) {
  for (const tree::DirRename& d : dirs) {
    const std::string prefix = d.Old + "/";
    if (path.starts_with(prefix)) return d.New + "/" + std::string(path.substr(prefix.size()));
  }
  return std::string(path);
}

// Files that could not be read may still name the old id, so each gets a warning with the keys to
// look at. Those in Unread are checked for the kind's reference keys, plus refs where the kind has
// them; those in UnreadNotes concern refs alone. The keys are copied first, so adding to them
// leaves verbs unchanged.
std::vector<std::string> movedUnreadWarnings(const nodeVerbs& verbs, const nodestore::Moved& moved) {
  std::vector<std::string> keys = verbs.refKeys;
  if (verbs.hasRefs) keys.push_back("refs");
  std::vector<std::string> out = unreadWarnings(moved.Unread, keys, moved.OldID);
  for (const std::string& path : moved.UnreadNotes)
    out.push_back(unreadWarning(path, {"refs"}, moved.OldID, unreadNoteReason(path)));
  return out;
}

}  // namespace dornic::cli
