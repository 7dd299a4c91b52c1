#pragma once
// Reading and rewriting the files of other nodes. A write of one node often
// changes others: a rename renames the references other nodes of the kind
// hold to it, a removal drops them, and every change of a node file's path
// rewrites the Refs of the Notes that name it. These are the parts those
// writes share: the set of rewrites planned for one write, the bounded path
// test relativeBelow, the read of another node's file wherever it lies now,
// and the pass over every Note that plans the rewrites of their Refs.
//
// Nothing here writes a file: these plan rewrites, which the calling
// write adds to its undoable plan or applies with its own undo list. Every
// rewrite keeps the bytes its file was read with, and the write that applies
// it requires them still, so a file changed by another process in between
// fails that write. Paths are absolute paths of the system.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nodestore/kind.h"
#include "platform/error.h"
#include "tree/plan.h"

namespace dornic::nodestore {

// The rewrites planned for one write, at most one per file, in the order in
// which each path was first added.
struct rewriteSet {
  std::vector<tree::Rewrite> rewrites;

  // The rewrite held for path (exact text), or nullptr.
  const tree::Rewrite* find(std::string_view path) const;
  // Adds rw; for a path already held only the content is replaced, so the
  // original stays the bytes first read.
  void put(tree::Rewrite rw);
};

// path relative to root, lexically, when it is local: not empty, not
// absolute, not leading out of root with "..". root itself gives ".".
std::optional<std::string> relativeBelow(std::string_view root, std::string_view path);

// Called with the path just before every re-read that guards a write
// against a change made since the first read. It does nothing; tests set it
// to change the file at that moment.
extern std::function<void(const std::string& path)> beforeRecheck;

// Another node's file as read: the path actually read, its bytes, or the
// read error (err set, bytes empty).
struct otherFile {
  std::string path;
  std::string bytes;
  platform::Error err;
};

// Reads another node's file from the disk. When it no longer exists at
// path, the same relative place below each other root of the kind is tried
// in order, so an Issue that moved between the open and the closed root is
// found where it is now; the first read that fails for another reason than
// absence, or succeeds, answers. When no root holds it: path and the first
// error. Refused reads come back as errors like any other.
template <class T>
otherFile readOtherNodeFile(const Kind<T>& kind, const std::string& path);

// A Note's bytes for the Ref pass: the bytes it was read with and the bytes
// to parse (the content a rewrite already planned for it, or the same).
struct noteBytes {
  std::string read;
  std::string content;
};
using NoteReadFunc = std::function<platform::Result<noteBytes>(const std::string& path)>;
// New Refs and whether any changed.
using RefsRewriteFunc = std::function<std::pair<std::vector<std::string>, bool>(const std::vector<std::string>& refs)>;

// What the Note pass planned and what it could not check.
struct refRewrites {
  std::vector<std::string> rewritten;  // Notes put into the set, in walk order
  std::vector<std::string> unread;     // directories the walk may not list, then Notes refused or unparsable
};

// Walks the kind's knowledge directory on the disk and, for every Note not
// in skip, reads it with read, parses it as a Note and asks rewrite for its
// Refs; a Note whose Refs change is serialized canonically and put into set.
// A Note whose read is refused (a link, not a regular file, over its bound)
// or that does not parse is unread, one that vanished is nothing, and a
// directory the walk may not list (the knowledge directory itself too) is
// unread while the walk goes on beside it. Every other failure of the walk
// or of a read is returned as it is: a change that went on would leave the
// Refs of a Note that may name it unrewritten.
template <class T>
platform::Result<refRewrites> planRefRewrites(const Kind<T>& kind, rewriteSet& set, const std::vector<std::string>& skip,
                            const NoteReadFunc& read, const RefsRewriteFunc& rewrite);

}  // namespace dornic::nodestore
