#pragma once
// The generic mv and rm: one constructor and one body each, built once with
// the Issue row of nodeVerbs (the root's mv and rm) and once with the Note
// row (know mv and know rm). They report what the move or removal rewrote
// or dropped and every reference, Ref or directory it could not check or
// clean up; those never fail the command.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cli/writes.h"
#include "cmdline/command.h"
#include "diagnose/finding.h"
#include "nodestore/move.h"
#include "nodestore/remove.h"
#include "output/result.h"
#include "platform/error.h"
#include "tree/plan_move.h"

namespace dornic::cli {

std::unique_ptr<cmdline::Command> newRmCommand(app& a, const nodeVerbs& verbs);
std::unique_ptr<cmdline::Command> newMvCommand(app& a, const nodeVerbs& verbs);

struct rmOptions {
  std::string ifMatch;
  bool shouldDropDeps = false;
};
// The body of rm: the removal, its write group, its result with the
// command's own warnings, the effect warnings, then the row's afterWrite.
platform::Result<output::Result> remove(app& a, std::string_view arg, const rmOptions& o, const nodeVerbs& verbs);

struct mvOptions {
  std::string parent;
  bool isReparented = false;  // --parent given, even empty
  std::string ifMatch;
};
// The body of mv: the move, its write group (old id, new id), its result,
// the index findings at their moved paths, the command's own warnings, the
// effect warnings, then the row's afterWrite.
platform::Result<output::Result> move(app& a, const nodeVerbs& verbs, const std::vector<std::string>& args,
                                      const mvOptions& o);

// The help texts of the four commands, filled into the rows.
commandHelp issueRmHelp();
commandHelp noteRmHelp();
commandHelp issueMvHelp();
commandHelp noteMvHelp();

// more appended to the result's own warnings.
void appendWarnings(output::Result& result, std::vector<std::string> more);

// The removal through the operation layer of each kind; a Note removal
// never drops dependencies, so shouldDropDeps is ignored there.
platform::Result<nodestore::RemoveResult> removeIssue(app& a, std::string_view ref, std::string_view ifMatch,
                                                      bool shouldDropDeps);
platform::Result<nodestore::RemoveResult> removeNote(app& a, std::string_view ref, std::string_view ifMatch,
                                                     bool shouldDropDeps);

// A refused removal of an Issue that others depend on names --drop-deps;
// every other failure is kindFailure's.
platform::Error issueRemovalFailure(app& a, const platform::Error& err);

// Kind "issue-remove": id, path and the ids whose deps and related entries
// were dropped; "note-remove": id, path and the ids whose superseded-by
// entries were dropped, no KV form.
output::Result issueRemoveResult(const nodestore::Removed& removed);
output::Result noteRemoveResult(const nodestore::Removed& removed);

// "path: message; the empty directory was not removed", one per directory.
std::vector<std::string> cleanupWarnings(const std::vector<nodestore::FileError>& leftInPlace);
// One warning per Ref of a non-retired Note that the removal left naming a
// missing path, or one warning that the Refs were not checked.
std::vector<std::string> brokenRefWarnings(app& a, const nodestore::Removed& removed);
// "knowledge-dir: refs not checked for id: reason".
std::vector<std::string> refsUncheckedWarnings(const app& a, std::string_view id, const platform::Error& err);

// Where a move sends the node: the second argument as the new id, --parent
// ("." for the top of the tree) when given; a blank --parent is a usage
// failure.
platform::Result<nodestore::Destination> moveDestination(const std::vector<std::string>& args, std::string_view parent,
                                                         bool isReparented);

// The move through the operation layer of each kind.
platform::Result<nodestore::MoveResult> moveIssue(app& a, std::string_view ref, const nodestore::Destination& dest,
                                                  std::string_view ifMatch);
platform::Result<nodestore::MoveResult> moveNote(app& a, std::string_view ref, const nodestore::Destination& dest,
                                                 std::string_view ifMatch);

// The row's write result of the moved node with the move's record as its
// data and the ids of the Notes whose Refs were rewritten.
output::Result moveResult(const nodeVerbs& verbs, const nodestore::Moved& moved);

// What the output step shows after a move: the run's index findings at
// their paths after the move, and the texts of the tree problems the index
// had not warned about (judged before the move, shown after it).
struct movedWarningsResult {
  std::vector<diagnose::Finding> findings;
  std::vector<std::string> texts;
};
movedWarningsResult movedWarnings(const app& a, const nodestore::Moved& moved, const tree::Errors& problems);

// path with the first renamed directory that holds it replaced by its new
// path; unchanged when none does.
std::string movedPathIn(std::string_view path, const std::vector<tree::DirRename>& dirs);

// The files the move could not check, naming the old id.
std::vector<std::string> movedUnreadWarnings(const nodeVerbs& verbs, const nodestore::Moved& moved);

}  // namespace dornic::cli
