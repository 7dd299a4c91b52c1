#pragma once
// Bringing the store back after a change of several files was killed or
// failed. A journal left in the git directory is rolled back under the
// write lock by whoever takes it first: a command as it starts, when the
// lock is free (a live writer keeps its own journal), and every write as it
// takes the lock, waiting or not, before its own change.
//
// A journal is trusted with nothing: before anything is touched, every path
// it names must lie below this store's node roots; a journal is this
// tree's when its root is the directory the journal records, at whatever
// path, and is left to the tree it names when that tree still stands where
// and as the journal records it and is a working tree of this git directory
// (its .git leads to this git directory, or it has no .git at all but a
// store, as a tree given by GIT_WORK_TREE or core.worktree); the journal of
// a tree without .git is never rolled back by a tree with one; a status
// that fails while that is judged keeps the journal for a later run; and a
// change whose every step stands already is not undone. A journal marked
// completed is only removed, by any working tree. A journal left to another
// tree is told with what to do about it (tree::LeftJournalRemedy).

#include <string>
#include <vector>

#include "nodestore/writelock.h"
#include "platform/error.h"
#include "store/store.h"
#include "tree/journal.h"

namespace dornic::nodestore {

// A rollback that could not finish, or a journal refused: the journal stays
// for the next run. Its message is "cannot roll back an interrupted COMMAND
// of SUBJECT: CAUSE".
class RecoveryError : public platform::ErrorValue {
 public:
  RecoveryError(std::string journal, std::string message, platform::Error cause, std::string hint)
      : Journal(std::move(journal)), Text(std::move(message)), Cause(std::move(cause)), Hint(std::move(hint)) {}
  std::string Message() const override { return Text; }
  std::vector<platform::Error> Unwrap() const override { return {Cause}; }
  // Whether the journal was refused (it does not decode or the tree keeps
  // it from being read, something other than a regular file stands where
  // a killed write of it left its temporary file, it names a path outside
  // the node roots, or the tree holds what its rollback cannot pass: a
  // link, a directory or an unreadable file where a step's file was): no
  // run of the program rolls it back as things stand.
  bool IsRefused() const { return Hint != CheckHint; }

  static constexpr std::string_view CheckHint = "dornic check";
  // The journal's path, or that of the file in its place that refused it.
  std::string Journal;
  std::string Text;
  platform::Error Cause;
  // What to do: CheckHint where a later run may finish (an I/O failure),
  // or for a refused journal to inspect and remove its file.
  std::string Hint;
};

// Where a store's writes are locked and journaled: its git directory, its
// working tree, and the node roots, the only places a journal may name.
struct WriteSite {
  std::string GitDir;
  std::string WorktreeRoot;
  std::vector<std::string> Roots;
  std::string GitCommonDir = {};
};
WriteSite SiteOf(const store::Store& st);
// The node roots of the site, as its rollbacks act below them.
tree::NodeRoots NodeRootsOf(const WriteSite& site);

// Rolls back the interrupted change whose journal the store's git directory
// holds, if any, when the write lock is free, and answers its warnings:
// "rolled back an interrupted COMMAND of SUBJECT: N files restored" ("1
// file restored"), then
// one "PATH: changed since the interrupted COMMAND; left as it is" for each
// file it left (paths relative to the working tree); or "COMMAND of SUBJECT
// had completed: nothing rolled back" for a change that stood. A journal
// removed whose directory could not be synced adds a warning and ends the
// recovery all the same. The lock is released
// before it returns. A store without a git directory has no journal.
// Under this thread's own hold of the lock (taken by lockWrites, which rolls
// back nothing) it rolls back all the same, never skipping the journal as
// a live writer's. A journal whose lock another process holds is left to
// it without a warning: HasJournal tells that apart from no journal.
platform::Result<std::vector<std::string>> Recover(const store::Store& st);

// Whether the store's git directory holds a journal, or a temporary file a
// killed write of one left, as things stand: it only looks, without the
// lock. A status of the journal that fails (but for its absence) is the
// RecoveryError Recover would answer.
platform::Result<bool> HasJournal(const store::Store& st);

// Waits for and takes the store's write lock, then rolls back a journal
// found there as Recover does, keeping its warnings for the command line
// (tree::AddJournalWarning). A rollback that cannot finish fails the take
// with its RecoveryError. An empty GitDir takes nothing. While this thread
// holds the lock, the take borrows it and rolls back nothing: the holder
// did as it took the lock. It still removes a journal marked completed, as
// a change of this thread left it when its removal failed, so that the
// next change of the same command can journal; any other journal stays,
// and fails that change's journal as it is written. A stop requested on
// abandon ends the wait as lockWrites says, before anything is rolled back.
platform::Result<writeLock> LockWrites(const WriteSite& site, std::stop_token abandon = {});

}  // namespace dornic::nodestore
