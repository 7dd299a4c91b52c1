#pragma once
// The Managed block: guidance for AI agents on using dornic, fenced by the
// two marker lines, that the program keeps in the repository's agent file
// (agents.file, default AGENTS.md). The block lists the top level of the
// Knowledge tree, so it is refreshed whenever those Notes change. The file
// belongs to the user: only the bytes from the begin marker to the end of
// the end marker are ever replaced, a block is appended at the end of a file
// that has none, or a missing file is created; every other byte and the
// file's line endings stay as they were.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::store {
struct Store;
}

namespace dornic::agents {

// The git directories of the working tree (either may be empty). Files in
// them belong to git and to the user's hooks, never to the Managed block or
// the guides, so they count as outside the working tree.
struct GitDirs {
  std::string GitDir;
  std::string GitCommonDir;
};
GitDirs GitDirsOf(const store::Store& st);

// How far a call may write: inspect reads only; refresh rewrites a stale
// block that is present and never adds one; write also adds an absent block
// (creating a missing block file) and lets the guides get import lines.
enum Mode { ModeInspect = 0, ModeRefresh = 1, ModeWrite = 2 };

// StateCurrent: the block's bytes, every carriage return removed, equal the
// freshly rendered block; StateStale: they differ.
enum State { StateAbsent = 0, StateCurrent = 1, StateStale = 2 };

// Whether a block in state is written in mode.
bool writes(Mode mode, State state);

// The block file as found, before any write. Line is the begin marker's
// 1-based line (0 when absent); IsOutside: the file resolves outside the
// working tree, so nothing was read.
struct Status {
  agents::State State = StateAbsent;
  int Line = 0;
  bool IsOutside = false;
  bool operator==(const Status&) const = default;
};

// What the block text depends on: the first configured status of the doing
// category (empty when none), and whether closed Issues live under
// .dornic/issues-closed/ (store format 7 on).
struct Shape {
  std::string DoingStatus;
  bool IsClosedRootInUse = false;
  bool operator==(const Shape&) const = default;
};
Shape ShapeOf(const store::Store& st);

// One top-level Knowledge Note listed in the block.
struct Note {
  std::string ID;
  std::string Title;
  bool operator==(const Note&) const = default;
};

// A problem in the user's files: broken markers, a refused file, a link out
// of the working tree. Path is the configured file name in slash form.
using Error = platform::LocatedError;
inline platform::Error MakeError(std::string path, int line, std::string message) {
  return platform::MakeLocatedError(std::move(path), line, std::move(message));
}

// A block that could not be written: the status found before the write,
// with the failure ("NAME: cause").
class WriteError : public platform::ErrorValue {
 public:
  WriteError(agents::Status found, platform::Error cause) : Found(found), Cause(std::move(cause)) {}
  std::string Message() const override { return Cause.Message(); }
  std::vector<platform::Error> Unwrap() const override { return {Cause}; }
  agents::Status Found;
  platform::Error Cause;
};

// The one line of the block that tells an agent without a dornic program
// where to get it.
inline constexpr std::string_view InstallLine =
    "If the `dornic` command is missing, build it from the dornic source repository: the first command of its "
    "README installs what it needs and builds it.";

// Reads the top-level Notes of knowledgeDir, then brings the block in the
// file blockFile (agents.file, any slash form, relative to root) in line
// with them as far as mode allows. The Status describes the file as found.
// A failed write of the block is a WriteError holding that Status. A block
// file in one of git's directories counts as outside the working tree.
platform::Result<Status> Sync(const std::string& root, std::string_view blockFile, const std::string& knowledgeDir,
                              const Shape& shape, Mode mode, const GitDirs& git = {});

// The Notes the block lists: the members at the top of the Knowledge tree,
// in ascending id, leaving out every file a tree problem names, files that
// are refused or carry any finding, retired Notes and Notes labelled
// "background". Titles come flattened to one line. A missing
// directory lists nothing.
platform::Result<std::vector<Note>> topNotes(const std::string& knowledgeDir);

// The block text: LF line endings, no final line break.
std::string render(const std::vector<Note>& notes, const Shape& shape);

// Where the block stands in a file: start is the begin marker's first byte,
// end is just past the end marker; line is the begin marker's line.
struct blockSpan {
  bool isFound = false;
  std::size_t start = 0;
  std::size_t end = 0;
  int line = 0;
  bool operator==(const blockSpan&) const = default;
};
// The block of content, or a marker Error at the offending line (path: name
// in slash form). Marker lines are the marker alone after trimming white
// space; markers inside code fences count.
platform::Result<blockSpan> findBlock(std::string_view name, std::string_view content);
// The state of the span against the rendered block.
Status statusOf(std::string_view content, const blockSpan& span, std::string_view rendered);
// content with text in place of the span, or appended after a blank line
// (then followed by one line ending) when no span was found. A content with
// CR LF anywhere gets text with CR LF.
std::string splice(std::string_view content, const blockSpan& span, std::string_view text);

// Each "\r\n", "\n" and "\r" as one space.
std::string flatten(std::string_view title);

}  // namespace dornic::agents
