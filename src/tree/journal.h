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

#include <cstdint>
#include <optional>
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

// A directory by device and inode, whatever path leads to it.
struct DirIdentity {
  std::uint64_t Device = 0, Inode = 0;
  bool operator==(const DirIdentity&) const = default;
};

struct Journal {
  std::string Command;  // "mv", "know mv", "apply", ...
  std::string Subject;  // the node id, or "<n> operations"
  // The working tree the steps' absolute paths lie in when written.
  std::string Root;
  std::vector<JournalStep> Steps;
  // Set by a change whose step failed, before it undoes itself: the number
  // of steps, from the first, that may have touched the disk. Such a change
  // never stands, whatever the disk holds. 0 for a change not known to fail.
  std::size_t Failed = 0;
  // Set by a change whose every step succeeded but whose journal could not
  // be removed: the change stands, whatever the disk holds since.
  bool Completed = false;
  // The directory Root named when the journal was written, and whether the
  // tree had a .git entry there (a directory, a file or a link) or none, as
  // a tree that GIT_WORK_TREE or core.worktree gives has: recovery tells the
  // journal's own tree by them, at whatever path it stands now. Unset in a
  // journal written before they were recorded.
  std::optional<DirIdentity> RootDir = std::nullopt;
  std::optional<bool> HadGit = std::nullopt;
  bool operator==(const Journal&) const = default;
};

// An existing journal met by WriteJournal: another change is not rolled
// back yet.
inline const platform::Error ErrJournalHeld = platform::New("the journal of another change is still there");
// A change whose journal would be larger than the bound WriteJournal takes.
inline const platform::Error ErrJournalTooLarge = platform::New("the change is too large to journal");
// A journal that names a path this store never writes.
inline const platform::Error ErrUnconfined = platform::New("outside the store's node roots");

// The bound of a journal, written and read: a journal holds the bytes before
// and after of each file it rewrites, so a batch of 64 MiB of input that
// updates many large Issues journals several times that.
inline constexpr std::size_t MaxJournalSize = std::size_t{256} * 1024 * 1024;

// The journal's file: "<gitDir>/dornic/journal"; empty for an empty gitDir.
std::string JournalPath(const std::string& gitDir);

// The journal as text, and back. Decode refuses a journal it cannot trust
// (cut short, another version, a step of a kind it does not know, a known
// field out of place or with a value it would not write) and passes over a
// field it does not know, so that one a later version adds never makes it
// refuse the journal.
std::string EncodeJournal(const Journal& j);
platform::Result<Journal> DecodeJournal(std::string_view data);

// The journal with every path below j.Root moved below root instead, for a
// working tree that was moved or copied since the journal was written.
Journal RebasedJournal(Journal j, const std::string& root);

// Records in j the identity of j.Root's directory and whether it holds a
// .git entry, as the journal of a change is written. A status that fails
// for another reason than absence fails it, and the change does not start.
platform::Result<> NameJournalTree(Journal& j);

// What to do about the journal j, of the working tree j.Root, that is left
// to that tree: a dornic command run there rolls it back (for a tree without
// .git, or not known to have one, the command with GIT_DIR, relative to the
// tree, naming gitDir and GIT_WORK_TREE the tree), and where no such tree is
// in use, removing the journal, named journal, discards it.
std::string LeftJournalRemedy(const Journal& j, const std::string& gitDir, std::string_view journal);

// Writes the journal to path, synced, first removing the temporary files an
// earlier killed write of it left. It never replaces a journal: one already
// at path fails the write with ErrJournalHeld, naming the change and the
// working tree it belongs to with LeftJournalRemedy (and, for one marked
// completed, that the next command removes it). A journal that would be larger than bound,
// less room for the marks written over it later, is not written: the error
// names the bound and answers to ErrJournalTooLarge, and the change does not
// start.
platform::Result<> WriteJournal(const std::string& path, const Journal& j, std::size_t bound = MaxJournalSize);
// Marks this process's own journal at path as that of a failed change
// (Failed set to steps) and writes it over the old one, synced; where the
// synced write cannot place it, written and renamed unsynced, so that only
// a crash of the system can lose the mark. A mark placed whose directory
// could not be synced is placed. Fails only where neither placed it.
platform::Result<> MarkJournalFailed(const std::string& path, Journal& j, std::size_t steps);
// Marks this process's own journal at path as that of a change that stood
// (Completed set), placed as MarkJournalFailed places its mark.
platform::Result<> MarkJournalCompleted(const std::string& path, Journal& j);
// Reads the journal at path, a regular file reached without following a
// link; a missing file answers to ErrNotExist, and one larger than bound is
// refused by its size, unread ("read PATH: file is larger than 256 MiB").
platform::Result<Journal> ReadJournal(const std::string& path, std::size_t bound = MaxJournalSize);
// Removes the journal at path and syncs its directory; a missing journal
// is removed already. A journal removed whose directory could not be
// synced fails with the sync's error, answering to nodefile::ErrNotSynced.
platform::Result<> RemoveJournal(const std::string& path);
// RemoveJournal for a change or a rollback that ended: a journal gone
// whose directory could not be synced ended it all the same, and answers
// the warning that says so ("removed the journal, but syncing its directory
// failed: CAUSE"); one removed and synced answers "". It fails only where
// the journal stays.
platform::Result<std::string> DropJournal(const std::string& path);

// Refuses a journal that names a path this store's multi-file changes never
// write: every path must lie below one of roots (a directory may be a root
// itself), have no empty, "." or ".." element and no element below the
// root that starts with "." (no node's does; a submodule's .git would),
// meet no link and no other file than a directory on its way down from the
// root, and be one the system takes (shorter than PATH_MAX, no element
// longer than NAME_MAX), so that nothing is made for a path no undo can
// finish. The error names the path and answers to ErrUnconfined.
platform::Result<> CheckConfined(const Journal& j, const std::vector<std::string>& roots);

// Whether every step of the journal stands in its completed state, each
// judged where its file stands once the later steps ran: a rewrite or a
// create holds its bytes, a move's or rename's target is there and its
// source is not, the directories made are there, what was removed is gone.
// Then the change stood and has nothing to undo.
platform::Result<bool> IsCompleted(const Journal& j);

// The node roots of a working tree, the only directories a rollback acts
// below, and what none of them may lead to: the working tree's root
// itself, and its git directories (its own and the common one), as the
// store refuses such roots when it opens.
struct NodeRoots {
  std::string WorktreeRoot;
  std::vector<std::string> GitDirs;
  std::vector<std::string> Roots;
};

// What a rollback did: the files it brought back and the files it left as
// they are, because they hold bytes the change never wrote.
struct RolledBack {
  int Restored = 0;
  std::vector<std::string> LeftAlone;
};

// Undoes the journal's steps, last first, on the real disk, and removes the
// temporary files of its writes and the directories it made: every step,
// or for a failed change its first Failed steps, the last of which may have
// stopped before it wrote anything, so its file is not named when it holds
// other bytes. A step whose file still holds its old state is not undone.
// A system failure stops it and is returned; running it again goes on from
// there.
//
// Each root is opened once as the rollback starts, and the parent of a
// root that a step names itself; one whose descriptor leads out of the
// working tree, into a git directory, to the working tree's root or to a
// directory holding a git directory stops it before anything is touched
// ("ROOT: links to PATH, the working tree's root"). Every call acts
// relative to the directory of its path, opened below those descriptors
// through no link, so that a root swapped for a link meanwhile changes
// nothing, and a move gives back only a regular file (a rename only a real
// directory): another file at its target is left alone and named. A path
// reached only through a link or another file than a directory, or
// through a name starting with ".", stops the rollback before it touches
// anything more, with an error naming the path that answers to
// ErrUnconfined. A mode from the journal is given less the bits above 0777
// and the umask.
platform::Result<RolledBack> RollBack(const Journal& j, const NodeRoots& roots);

// Undoes this process's own journaled change at path whose first touched
// steps may have changed the disk (the last of them failed): marks the
// journal as a failed change's, rolls those steps back from the disk as it
// is, below the node roots a recovery of it would use, and removes the
// journal only when the rollback finished. Answers the
// failures of the undo, each "rolling back: ...", and the files it left.
// A rollback that stopped short with its journal unmarked says that the
// change may stand: the next command judges it by what the disk holds.
std::vector<platform::Error> UndoFailedChange(const std::string& path, Journal& j, std::size_t touched,
                                              const NodeRoots& roots);
// Ends this process's own journaled change j at path once its last step
// succeeded: the journal goes; where it cannot, it is marked completed, so
// that no later command undoes the change. Either failure is kept as a
// warning, and never undoes the change.
void EndChange(const std::string& path, Journal& j);

// The text naming a file a rollback of j left as it is: "PATH: changed
// since the rewrite; left as it is", or "since it was created" for a
// created file, "since the change" for the others.
std::string LeftAloneText(const Journal& j, const std::string& path);
// The warning of a change that stood but whose journal removal failed with
// err: the change is not undone, the next command removes the journal.
std::string JournalLeftText(const platform::Error& err);
// What follows the error of a change whose journal neither went nor took
// its mark.
inline constexpr std::string_view MayStandText = "the change may stand; the next dornic command keeps it or rolls it back";

// Warnings about journals met outside a command's own results (a rollback
// made when a write took the lock, a journal that could not be removed),
// kept until the command line reports them.
void AddJournalWarning(std::string warning);
std::vector<std::string> TakeJournalWarnings();

// The command the journals of this process name; the command line sets it
// before it runs a command. Empty until set.
void SetJournalCommand(std::string command);
const std::string& JournalCommand();

}  // namespace dornic::tree
