#pragma once
// Relocation: the move of one node file between two roots of its kind, as
// from store format 7 an Issue lives under issues while its status is open
// and under issues-closed while it is closed (the kind's home rule). The
// file moves to the same relative place in its home root; its children
// directory and the children in it stay where they are, since the roots
// form one mirrored tree. Every Note whose Refs name the old path is
// rewritten to name the new one, and the directories emptied in the old root
// are removed. A failure part way undoes every completed step, last first.
//
// Everything goes through the kind's file system and its Relocator, so a
// batch relocates in its staging overlay until the batch lands.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodefile/fs.h"
#include "nodestore/kind.h"
#include "nodestore/others.h"
#include "platform/error.h"

namespace dornic::nodestore {

// Answered inside the FileError of a relocation whose file system cannot
// move files.
inline const platform::Error errNoRelocator = platform::New("the file system cannot move a node file to another root");

// One planned move of a node file: newPath is newRoot joined with the path
// of oldPath below oldRoot (.dornic/issues/a/b.md to .dornic/issues-closed/a/b.md).
struct relocation {
  std::string oldPath;
  std::string newPath;
  std::string oldRoot;
  std::string newRoot;
  bool operator==(const relocation&) const = default;
};

// The undo functions of one relocation, run last first on a failure.
struct undoStack {
  std::vector<std::function<platform::Result<>()>> undos;

  void push(std::function<platform::Result<>()> undo) { undos.push_back(std::move(undo)); }
  // Runs every undo, the last pushed first, going on after a failure; each
  // failure comes back as "rolling back: <cause>", in the order run.
  std::vector<platform::Error> rollBack() const;
};

// What Relocate answers: the file as written at its new place, and whether
// it moved (false, with an empty Written, when nothing had to move).
struct Relocated {
  nodestore::Written Written;
  bool IsMoved = false;
};

// Moves the node file at path into its home root when it lies in another
// root, its bytes unchanged but for CR LF written as LF. A file that
// vanished or does not parse, a kind without a home rule and a file already
// at home move nothing and are no error. The Written's etag is that of the
// bytes now in the file, so it can be handed back as an if-match.
template <class T>
platform::Result<Relocated> Relocate(const Kind<T>& kind, const std::string& path);

// The relocation the record at path needs: none without a home, for a home
// that is the root holding path, or for a path below none of the roots.
template <class T>
std::optional<relocation> relocationOf(const Kind<T>& kind, const std::string& path, const T& rec);

// What relocate answers: the Written at the new path and the relative paths
// of the rewritten Notes whose front matter comments were dropped.
struct relocateOutcome {
  nodestore::Written written;
  std::vector<std::string> commented;
};

// Moves the file, writes newBytes there and rewrites the Refs of the Notes
// naming it; on a failure every completed step is undone, and an undo
// leaves alone a file that no longer holds what this call wrote. Only
// directories the move made are removed again. With a journal path (the
// write lock's, on the real disk) the change is journaled first, so a
// killed process's relocation is rolled back by the next command.
template <class T>
platform::Result<relocateOutcome> relocate(const Kind<T>& kind, const relocation& r, std::string_view id,
                                           std::string_view oldBytes, std::string_view newBytes,
                                           const std::string& journal);

// The Note read of the Ref pass: the bytes through the kind's file system,
// given twice.
template <class T>
platform::Result<noteBytes> readNote(const Kind<T>& kind, const std::string& path);

// Replaces the Note with rw's content when it still holds rw's original;
// "PATH: changed since it was read" (answering to tree::ErrChanged)
// otherwise.
template <class T>
platform::Result<> rewriteNote(const Kind<T>& kind, const tree::Rewrite& rw);

// The FileError of a failed move: at the new path when a file is already
// there, else at the old path with the move's text.
template <class T>
platform::Error moveFailure(const Kind<T>& kind, const relocation& r, std::string_view id, const platform::Error& err);

// The FileError at path of cause followed by the rollback failures, all on
// one line, joined by "; ".
template <class T>
platform::Error relocationError(const Kind<T>& kind, const std::string& path, const platform::Error& cause,
                                const std::vector<platform::Error>& rollbacks);

// Removes dir and its emptied parents while they lie strictly below root.
// A directory that could not be removed and is still empty is answered;
// a deferred removal or a directory that is not empty ends quietly.
template <class T>
std::optional<LeftDir> removeEmptiedDirs(const Kind<T>& kind, nodefile::Relocator& relocator, const std::string& dir,
                                         const std::string& root);

}  // namespace dornic::nodestore
