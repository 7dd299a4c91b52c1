#pragma once
// Note Refs: the paths of the repository a Note is about, written "path" or
// "path#symbol" relative to the working-tree root with forward slashes. This
// file checks the form of one Ref, verifies Refs against the working tree
// (the path must exist inside it, be shared by every clone, and hold the
// symbol as plain text), rewrites Refs after a node file or directory moved,
// and finds the Notes a removal would leave with broken Refs. Verification
// asks git's ignore rules once for all Refs together.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnose/finding.h"
#include "knowledge/note.h"
#include "platform/error.h"

namespace dornic::knowledge {

// A Ref that names nothing usable, and one that names something a clone of
// the repository does not have (the git directory, or an ignored file).
inline const diagnose::Kind KindBrokenRef = "broken-ref";
inline const diagnose::Kind KindUnsharedRef = "unshared-ref";

// Answered by every Ref that leaves the working tree, lexically or by an
// absolute path.
inline const platform::Error ErrEscapes = platform::New("escapes the working tree");

// One Note handed to the Ref checks. Only Note.Refs and Note.RefLine are read.
struct NoteFile {
  std::string ID;
  std::string Path;  // working-tree relative, forward slashes
  knowledge::Note Note;
};

// The paths of dir (the working-tree root) that git ignores, in the given
// form; gitx::IgnoredPaths fits.
using IgnoreFunc =
    std::function<platform::Result<std::vector<std::string>>(const std::string&, const std::vector<std::string>&)>;

// What Verify needs of the repository.
struct Repository {
  std::string WorktreeRoot;  // absolute
  std::string GitDir;        // empty when none
  std::string GitCommonDir;  // empty when none
  IgnoreFunc IgnoredPaths;   // none: no Ref is tested against the ignore rules
};

// One problem of one Ref.
struct Finding {
  diagnose::Kind Code;      // KindBrokenRef or KindUnsharedRef
  bool IsInGitDir = false;  // the Ref lies inside a git directory
  std::string NoteID;
  std::string Path;  // the Note's file
  int Line = 0;      // the line of the Ref's entry; 0 when unknown
  std::string Ref;   // as written
  std::string Message;

  // "PATH:LINE: ref \"REF\": MESSAGE", or without ":LINE" when Line is 0 or
  // below.
  std::string String() const;

  bool operator==(const Finding&) const = default;
};

// No error when the Ref has a valid form; else "ref \"REF\" REASON" with the
// reason: it names no path, has an empty symbol after "#", is absolute or
// starts with a drive letter ("C:", refused on every system since Refs are
// shared between clones), or climbs out of the working tree with "..". The
// last two answer to ErrEscapes.
platform::Result<> ValidateRef(std::string_view ref);

// The findings of every Ref of every Note, in Note order and Ref order. Only
// a working-tree root whose links cannot be resolved and a failing ignore
// query end the call; every problem of a single Ref is a finding.
platform::Result<std::vector<Finding>> Verify(const Repository& repository, const std::vector<NoteFile>& notes);

// The Refs with each one that names oldFile, or oldDir or a path below it,
// moved to newFile or below newDir, and whether any moved. Paths are
// working-tree relative with forward slashes; an empty oldDir means no
// directory moved. A Ref is compared after lexical cleaning ("./a.md" names
// "a.md") and keeps its symbol; a Ref that does not move, and a Ref of
// invalid form, stays exactly as written.
std::pair<std::vector<std::string>, bool> RewriteRefs(const std::vector<std::string>& refs, std::string_view oldFile,
                                                      std::string_view newFile, std::string_view oldDir,
                                                      std::string_view newDir);
// RewriteRefs for a file that moved without a children directory.
std::pair<std::vector<std::string>, bool> RewriteFileRefs(const std::vector<std::string>& refs,
                                                          std::string_view oldFile, std::string_view newFile);

// The Refs, in order, that name file or lie in dir (dir may be empty).
std::vector<std::string> RefsNaming(const std::vector<std::string>& refs, std::string_view file,
                                    std::string_view dir);

// The Notes, in order, whose Refs name the removed node file or lie in its
// children directory (removed less a final ".md"), each carrying only its
// ID, Path and those Refs. The removed Note itself is never returned.
std::vector<NoteFile> RefsBrokenByRemoval(const std::vector<NoteFile>& notes, std::string_view removed);

}  // namespace dornic::knowledge
