#pragma once
// Single-file writes and their results: the operation layer of one call,
// the run's records of a write (its write group, the warnings about its
// side effects and about conflict markers left in the file), the standard
// result of an Issue write, body text from a file or standard input, body
// replacements, the words of a refused edit, and the per-kind parameters of
// the generic mv and rm.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "issue/graph.h"
#include "nodestore/edit.h"
#include "nodestore/move.h"
#include "nodestore/remove.h"
#include "nodestore/written.h"
#include "ops/errors.h"
#include "ops/notes.h"
#include "ops/ops.h"
#include "output/result.h"
#include "platform/error.h"

namespace dornic::cli {

// The operation layer for one call: the run's store, its index as catalog,
// the real disk and the store's format gate.
ops::Ops opsOf(app& a);
// The Note operation layer for one call, with the agents sync as its hook.
ops::Notes noteOps(app& a);

// The dependency-graph node of every Issue, from the index.
platform::Result<std::vector<issue::Node>> issueNodes(app& a);

// Appends one write group: ids for an Issue write, an empty group for a
// Note write; isChanging is false for a write that changed no file.
void noteKindWrite(app& a, idKind kind, std::vector<std::string> ids, bool isChanging = true);

// The operation layer's answer to an edit as the run records it: on failure
// writeFailure and nothing recorded; on success the write group, the effect
// warnings and the conflict-marker warnings.
platform::Result<nodestore::Written> written(app& a, idKind kind, const nodestore::Edited& edited);

// EditIssue of a fresh operation layer, through written.
platform::Result<nodestore::Written> editIssue(app& a, std::string_view arg, std::string_view ifMatch,
                                               const nodestore::ChangeFunc<issue::Issue>& change);
// The same over a kind the caller built.
template <class T>
platform::Result<nodestore::Written> editNode(app& a, const nodestore::Kind<T>& kind, idKind id, std::string_view arg,
                                              std::string_view ifMatch, const nodestore::ChangeFunc<T>& change) {
  return written(a, id, ops::EditNode(kind, arg, ifMatch, change));
}

// A failed edit: a refused status change, a failed body replacement, else
// kindFailure; the file of a refused change becomes the failure's path.
output::Error writeFailure(app& a, idKind kind, std::string_view id, const platform::Error& err);

// Appends the warnings of one write's effects; movedTo maps a path to where
// that file finally stands.
void warnEffectsAt(app& a, std::string_view id, const nodestore::Effects& effects,
                   const std::map<std::string, std::string>* movedTo = nullptr);

// The file reader conflictMarkerWarnings reads with.
using fileReader = std::function<platform::Result<std::string>(const std::string& path)>;
// One warning per git conflict marker in the written file at path, or one
// warning that it could not be read.
std::vector<std::string> conflictMarkerWarnings(const app& a, const fileReader& read, std::string_view path);

// The result of an Issue write: id, path and etag.
output::Result writeResult(std::string_view id, std::string_view path, std::string_view etag);

// The largest batch apply reads: a batch is parsed whole in memory, so a
// file or a stream without end is refused once it passes this size.
inline constexpr std::size_t MaxBatchFileSize = std::size_t(64) << 20;
inline const platform::Error ErrBatchTooLarge = platform::New("file is larger than 64 MiB");

// The text of a batch at path ("-" reads the command's standard input); flag
// names the flag in the hint of a missing file. At most one byte over
// MaxBatchFileSize is read, and a longer text fails with "file is larger
// than 64 MiB" (code invalid, at path; "read stdin: file is larger than 64
// MiB" for "-").
platform::Result<std::string> readTextInput(cmdline::Command& cmd, std::string_view flag, std::string_view path);
// readTextInput of a node's body, which could never be written past the
// node size limit: at most one byte over MaxNodeFileSize is read, and a
// longer text fails with "file is larger than 1 MiB" (code invalid, at path;
// "read stdin: file is larger than 1 MiB" for "-").
platform::Result<std::string> readBodyInput(cmdline::Command& cmd, std::string_view flag, std::string_view path);

// Gives the writer cmd its value check: preparation runs it after the
// command line's own checks and before the input is read and the write lock
// taken, so a value that config.yaml or a format rule refuses is told at
// once, however long another writer holds the lock. The body's checks under
// the lock stay; a check that needs a node file belongs there alone.
void checkValuesFirst(app& a, cmdline::Command& cmd, valueCheck check);

// The input of a command that writes is read before it takes the store's
// write lock: a writer waiting under the lock on a pipe would stall every
// other writer, and never end while a writer of this program feeds that
// pipe. readInputsAhead reads the files (or standard input) of the body
// flags it was given, in flag order, and for a command annotated so, its
// batch argument, which it parses too; the first failure is the answer,
// with the paths its message names relative to the working tree of st.
// What was read is kept for the moment the command asks for it.
platform::Result<> readInputsAhead(app& a, cmdline::Command& cmd, const std::vector<std::string>& args,
                                   const store::Store& st);
// The input kept for flag, else read now.
platform::Result<std::string> takeInput(app& a, std::string_view flag,
                                        const std::function<platform::Result<std::string>()>& read);
// takeInput of a body flag's file.
platform::Result<std::string> bodyInput(app& a, cmdline::Command& cmd, std::string_view flag, std::string_view path);

// The body edits of --body-replace-old, --body-replace-new and --body-append.
struct bodyEdits {
  std::vector<std::string> olds;
  std::vector<std::string> news;
  std::vector<std::string> appends;
  // A usage failure when olds and news differ in count.
  platform::Result<> checkPairs() const;
  // olds[i] with news[i]; only after checkPairs passed.
  std::vector<ops::Replacement> replacements() const;
};

// The values of the body edit flags of update and know update.
struct bodyEditFlags {
  std::vector<std::string> appends;  // --body-append
  std::string appendFile;            // --body-append-file
  std::vector<std::string> olds;     // --body-replace-old
  std::vector<std::string> news;     // --body-replace-new
  bodyEdits edits() const { return {olds, news, appends}; }
  // Registers the four flags on f, bound to these values.
  void addTo(cmdline::FlagSet& f);
};

// "--body-replace-old #n \"old\": reason".
output::Error replacementFailure(const ops::ReplacementError& refusal);

// "path: keys not checked for id: reason".
std::string unreadWarning(std::string_view path, const std::vector<std::string>& refKeys, std::string_view id,
                          std::string_view reason);
// Why the Refs below an unread path of the Ref pass were not checked: a
// Note file did not parse (or its read was refused), any other path is a
// directory the walk could not list.
std::string_view unreadNoteReason(std::string_view path);
// One unreadWarning per path, for files that do not parse.
std::vector<std::string> unreadWarnings(const std::vector<std::string>& paths, const std::vector<std::string>& refKeys,
                                        std::string_view id);
// "a", "a and b", "a, b and c".
std::string joinKeys(const std::vector<std::string>& keys);

// The help texts of one command.
struct commandHelp {
  std::string long_;
  std::string example;
};

// What the generic mv and rm do differently for Issues and Notes. The
// operations, the removal result and failure and the help texts are filled
// in where those commands are built.
struct nodeVerbs {
  std::function<platform::Result<nodestore::MoveResult>(app&, std::string_view ref, const nodestore::Destination&,
                                                        std::string_view ifMatch)>
      moveNode;
  std::function<platform::Result<nodestore::RemoveResult>(app&, std::string_view ref, std::string_view ifMatch,
                                                          bool shouldDropDeps)>
      removeNode;
  std::string commandPath;
  std::string flagNoun;
  std::string showCommand;
  // Of the kind's descriptor: its noun phrase and the keys of its reference
  // fields.
  std::string nounPhrase;
  std::vector<std::string> refKeys;
  std::function<output::Result(std::string_view id, std::string_view path, std::string_view etag)> writeResult;
  std::function<output::Result(const nodestore::Removed&)> removeResult;
  idKind kind = issueIDs;
  std::function<platform::Error(app&, const platform::Error&)> removeFailure;
  std::function<void(app&, output::Result&, const nodestore::Effects&)> afterWrite;
  bool hasKV = false;
  bool hasDropDeps = false;
  bool hasRefs = false;
  commandHelp mvHelp;
  commandHelp rmHelp;
};

const nodeVerbs& issueVerbs();
const nodeVerbs& noteVerbs();

}  // namespace dornic::cli
