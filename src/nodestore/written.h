#pragma once
// What a node write answers: the node's id, the working-tree-relative path
// and etag of the file written, and the side effects of the write (Effects):
// the sync hook's outcome, files whose front matter comments were dropped,
// Notes that could not be checked for references, directories left behind.
// The three lists are each one text of lines, so a result stays a plain
// value that compares and prints simply.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::nodestore {

// Working-tree-relative paths, one a line.
struct PathList {
  std::string text;

  // Appends path on a line of its own.
  void add(std::string_view path);
  // The paths; none for the empty text.
  std::vector<std::string> Paths() const;
  bool operator==(const PathList&) const = default;
};

// Files whose front matter comments a write dropped.
using CommentDrops = PathList;
// Note files a write could not read or parse while it looked for
// references, or the knowledge directory when it could not be listed.
using NoteSkips = PathList;

// A directory a write emptied but could not remove, and why.
struct LeftDir {
  std::string Path;  // working-tree relative
  std::string Reason;
  bool operator==(const LeftDir&) const = default;
};

// One line per directory: its path, a tab and the reason.
struct DirsLeft {
  std::string text;

  // Appends dir; line feeds inside the reason become blanks.
  void add(const LeftDir& dir);
  // The directories; a line without a tab is all path with no reason.
  std::vector<LeftDir> Dirs() const;
  bool operator==(const DirsLeft&) const = default;
};

// The side effects of one write; every field empty when nothing happened.
struct Effects {
  // The sync hook ran after the write and changed something.
  bool IsSynced = false;
  // The sync hook failed; the write itself stands.
  platform::Error SyncFailure;
  // The file holds the new bytes, but its write failed once they were
  // placed (the directory could not be synced, or a created file's
  // temporary name could not be removed, nor the file taken back): that
  // failure's text, working-tree relative. The write stands; only a crash of
  // the system may still lose it.
  std::string PlacedFailure;
  CommentDrops DroppedComments;
  NoteSkips UncheckedNotes;
  DirsLeft LeftDirs;
  bool operator==(const Effects&) const = default;
};

struct Written {
  std::string ID;
  std::string Path;  // working-tree relative, forward slashes
  std::string ETag;  // of the exact bytes written
  nodestore::Effects Effects;
  bool operator==(const Written&) const = default;
};

}  // namespace dornic::nodestore
