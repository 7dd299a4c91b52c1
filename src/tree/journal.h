#pragma once
// The intent journal of a change of several files. Before the first file
// of such a change is touched, and under the store's write lock, the change
// writes one journal file (atomically, synced) that holds all it takes to
// bring every file back: each step's kind and paths, the bytes each step
// writes, the bytes and mode of what it replaces or removes, and the
// directories it may make. The change removes the journal once its last
// step succeeded or its rollback ended; a journal found later belongs to a
// killed process, and RollBack undoes its steps, last first.
//
// Every undo compares the disk with the journal before it acts, so a
// rollback that is itself killed is simply run again. A file that holds
// bytes the change never wrote is left as it is and named.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::tree {

enum class JournalStepKind {
  Rewrite,     // Path held Before (mode Mode) and is replaced by After
  Create,      // Path is made holding After; Dirs may be made for it
  MoveFile,    // Path moves to To (a hard link, then the old name removed); Dirs may be made
  RenameDir,   // the directory Path is renamed to To; Dirs may be made
  MakeDirs,    // Dirs are made
  RemoveDir,   // the empty directory Path (mode Mode) is removed
  RemoveFile,  // Path (Before, mode Mode) is removed; Names are its other names
};

struct JournalStep {
  JournalStepKind Kind = JournalStepKind::Rewrite;
  std::string Path = {}, To = {};
  std::string Before = {}, After = {};
  unsigned Mode = 0;
  std::vector<std::string> Names = {};
  // The directories missing when the journal was written, innermost first.
  std::vector<std::string> Dirs = {};
  bool operator==(const JournalStep&) const = default;
};

struct Journal {
  std::string Command;  // "mv", "know mv", "apply", ...
  std::string Subject;  // the node id, or "<n> operations"
  // The working tree the steps' absolute paths lie in when written.
  std::string Root;
  std::vector<JournalStep> Steps;
  bool operator==(const Journal&) const = default;
};

// The journal's file: "<gitDir>/dornic/journal"; empty for an empty gitDir.
std::string JournalPath(const std::string& gitDir);

// The journal as text, and back; Decode refuses anything it did not write.
std::string EncodeJournal(const Journal& j);
platform::Result<Journal> DecodeJournal(std::string_view data);

// The journal with every path below j.Root moved below root instead, for a
// working tree that was moved or copied since the journal was written.
Journal RebasedJournal(Journal j, const std::string& root);

// Writes the journal to path atomically and synced, first removing the
// temporary files an earlier killed write of it left.
platform::Result<> WriteJournal(const std::string& path, const Journal& j);
// Reads the journal at path; a missing file answers to ErrNotExist.
platform::Result<Journal> ReadJournal(const std::string& path);
// Removes the journal at path and syncs its directory; a missing journal
// is removed already.
platform::Result<> RemoveJournal(const std::string& path);

// What a rollback did: the files it brought back and the files it left as
// they are, because they hold bytes the change never wrote.
struct RolledBack {
  int Restored = 0;
  std::vector<std::string> LeftAlone;
};

// Undoes the journal's steps, last first, on the real disk, and removes the
// temporary files of its writes and the directories it made. A system
// failure stops it and is returned; running it again goes on from there.
platform::Result<RolledBack> RollBack(const Journal& j);

// The command the journals of this process name; the command line sets it
// before it runs a command. Empty until set.
void SetJournalCommand(std::string command);
const std::string& JournalCommand();

}  // namespace dornic::tree
