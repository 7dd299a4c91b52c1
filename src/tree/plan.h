#pragma once
// Undoable multi-file changes. A Plan gathers the file changes of one write
// as steps that each know how to undo themselves and applies them all or
// none: every rewrite runs first, then the other steps in the order added;
// the first failure makes the steps already applied undo themselves, last
// first (the failing step tidies up after itself and is not undone), and no
// clean-up runs. After every step succeeded the clean-ups run (removing
// directories the change left empty); their failures come back as warnings
// and undo nothing.
//
// Every step checks just before it acts that its files are as expected: a
// rewrite needs the exact bytes its caller read, the undo of a rewrite or a
// create needs the exact bytes the step wrote, and a move never replaces an
// existing target. Files an undo finds changed are left as they are and
// named in the failure. A plan is built, applied once and dropped, on one
// thread.
//
// A plan given a journal (Journaled) writes it under the write lock before
// its first step, once it makes more than one file change, and holds the
// signals that end the program until its steps finished or rolled back.
// The change stands once its last step succeeded; a failed step, which may
// have touched the disk before it failed, is undone from the journal with
// the steps before it, and the journal stays where that undo cannot finish.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodefile/fs.h"
#include "platform/error.h"
#include "tree/journal.h"

namespace dornic::tree {

// One rewrite of a file: Original is the exact content the caller read and
// based its change on, Content the new content.
struct Rewrite {
  std::string Path;
  std::string Original;
  std::string Content;
};

// A clean-up after an applied plan stopped at the directory Path: Err is the
// failure to list or remove it. Its message is "Path: <Err>".
class CleanupError : public platform::ErrorValue {
 public:
  CleanupError(std::string path, platform::Error err) : Path(std::move(path)), Err(std::move(err)) {}
  std::string Message() const override { return Path + ": " + Err.Message(); }
  std::vector<platform::Error> Unwrap() const override { return {Err}; }

  std::string Path;
  platform::Error Err;
};

class Plan {
 public:
  using Op = std::function<platform::Result<>()>;
  using RenameFunc = std::function<platform::Result<>(const std::string& oldPath, const std::string& newPath)>;
  using RemoveFunc = std::function<platform::Result<>(const std::string& path)>;
  using CreateFunc = std::function<platform::Result<>(const std::string& path, std::string_view content)>;

  // Stand-ins for the plan's three primitives. The program never sets them,
  // so the defaults serve: a rename that never replaces, unlink(2) for files
  // and rmdir(2) for directories, and nodefile::WriteFileExclusive. Tests set
  // them to count or fail operations. With rename set, a file move skips its
  // hard link and goes straight to the checked rename; remove serves for
  // files and directories alike.
  struct Primitives {
    RenameFunc rename;
    RemoveFunc remove;
    CreateFunc create;
  };

  Plan();
  Plan(Plan&&) = default;
  Plan& operator=(Plan&&) = default;
  // Steps share state with the plan that made them, so a plan is not copied.
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  // Appends a step; undo runs only when apply succeeded and a later step of
  // the plan failed. An empty operation does nothing.
  void AddStep(Op apply, Op undo);
  // Appends a rewrite, run before every other step. Its apply checks the file
  // still holds Original and replaces it with Content through
  // ReplaceFileAtomic (CR LF turned into LF, mode 0644); its undo puts
  // Original back byte for byte with the file's former mode, unless the file
  // changed since the rewrite.
  void AddRewrite(Rewrite rewrite);
  // Appends the exclusive create of a new file (CR LF turned into LF). Its
  // undo removes the file and the directories the create made, unless the
  // file changed since.
  void AddCreate(std::string path, std::string content);
  void AddCleanup(Op cleanup);
  // Appends the exclusive move of a file to a path that must not exist,
  // making the directories missing above it; a failed move and the undo
  // remove the directories the step made again, deepest first.
  void AddMove(std::string oldPath, std::string newPath);
  // Makes Apply write the journal at path (nothing for an empty path),
  // naming subject, the process's journal command and the working tree
  // root the plan's paths lie in; a failed step is undone from it below
  // the node roots roots.
  void Journaled(std::string path, std::string subject, NodeRoots roots);
  // Applies the plan. Success answers the clean-up warnings (empty when all
  // succeeded); a failure answers the cause joined, on further lines, with
  // "rolling back: <failure>" for each undo that failed.
  platform::Result<std::vector<platform::Error>> Apply();

  Primitives& primitives() { return *prims_; }
  bool empty() const { return rewrites_.empty() && steps_.empty() && cleanups_.empty(); }

  // Step builders of the move, relocation and removal planners.

  // Makes the missing directories up to dir, outermost first, each with 0755.
  // When parentFile is given (the file of the node whose children directory
  // dir is) and anything is missing, the file must still exist, so no
  // children directory is made for a node that has vanished.
  void makeDirsStep(const std::string& dir, const std::string& parentFile);
  // Moves a file (by hard link and removal where possible) to a path that
  // must not exist; its undo moves it back the same way.
  void fileRenameStep(const std::string& oldPath, const std::string& newPath);
  // Renames a directory to a path that must not exist; its undo renames it
  // back.
  void renameStep(const std::string& oldPath, const std::string& newPath);
  // Removes an empty directory; its undo makes it again with its former
  // permission bits, set explicitly since mkdir is subject to the umask.
  void removeDirStep(const std::string& dir);
  // Removes one node file, or one linked copy of it (isCopy: a copy already
  // gone counts as removed). names are the node's path and its copies'
  // paths; the undo gives path back as a hard link to the first other name
  // still there, else writes the removed bytes back with their mode. When
  // *expected holds bytes by the time the step runs, the file must hold
  // them: "remove PATH: changed since it was read" (answering to ErrChanged)
  // otherwise.
  void removeFileStep(const std::string& path, const std::vector<std::string>& names, bool isCopy,
                      std::shared_ptr<const std::optional<std::string>> expected);
  // The clean-up that removes the emptied directories from dir up to root.
  void emptiedDirsCleanup(const std::string& dir, const std::string& root);

 private:
  // Appends a step's entries to the journal, from the disk as it is under
  // the write lock just before the plan starts. A step whose files are not
  // there records nothing: its apply fails before it changes anything. Any
  // other failure to read them is returned, and the change fails before its
  // first step.
  using RecordFunc = std::function<platform::Result<>(std::vector<JournalStep>& steps)>;
  struct step {
    Op apply, undo;
    RecordFunc record;
  };

  // A journal as written, and for each step of the plan in order the
  // number of journal steps recorded up to and including it.
  struct written {
    Journal journal;
    std::vector<std::size_t> ends;
  };
  platform::Result<std::optional<written>> writeJournal() const;
  // Undoes a journaled plan whose step number failed failed with cause: marks
  // the journal as a failed change's, rolls back every step up to and
  // including the failed one from the disk as it is, and removes the
  // journal only when the rollback finished.
  platform::Error undoJournaled(written& w, std::size_t failed, const platform::Error& cause) const;

  std::shared_ptr<Primitives> prims_;
  std::vector<step> rewrites_;
  std::vector<step> steps_;
  std::vector<Op> cleanups_;
  std::string journal_, subject_;
  NodeRoots roots_;
};

// The directories missing on the way to dir as fsys sees them: from dir
// outward up to the first that exists, innermost first. A status failure
// other than "does not exist" is returned. Without fsys, the real disk.
platform::Result<std::vector<std::string>> missingDirs(const std::string& dir);
platform::Result<std::vector<std::string>> missingDirs(nodefile::FS& fsys, const std::string& dir);

// Removes each of dirs (deepest first) that still exists, with rmdir(2), so
// a directory that filled up meanwhile stays; the failures come back joined.
platform::Result<> removeMadeDirs(const std::vector<std::string>& dirs);

// Whether path lies strictly inside root, lexically.
bool isBelowRoot(std::string_view path, std::string_view root);

// Removes dir and each emptied parent up to, not including, root, stopping
// with success at the first directory that holds any entry (hidden ones
// included) or at a removal the file system defers. A listing or removal
// failure comes back as a CleanupError for that directory.
platform::Result<> removeEmptiedDirs(const std::string& dir, const std::string& root, const Plan::RemoveFunc& remove);

}  // namespace dornic::tree
