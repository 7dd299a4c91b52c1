#pragma once
// The canonical rewrite of every node file of one kind (the fmt command):
// each member file of the tree becomes exactly the bytes the kind's codec
// serializes from its parsed record, front matter in the schema's key order,
// no comments. A file that does not parse or validate is never touched and
// becomes a warning; checking it is the store check's task. In check mode
// nothing is written and the files that would change are listed. A file
// rewritten under one of two names of a linked copy loses the other name
// first, so one file of the id remains.
//
// Files are read from the disk and written through the kind's file system.
// No format gate applies (only what is already there is rewritten), no sync
// hook runs and the index is not touched.

#include <string>
#include <vector>

#include "nodestore/kind.h"
#include "platform/error.h"

namespace dornic::nodestore {

// One run of Format: the working-tree-relative paths rewritten (in check
// mode, that would be rewritten), in the tree's order; the warnings: the
// load's problems first, then one per file that does not parse and one per
// value problem of each file that does not validate, in the tree's order.
struct Formatted {
  std::vector<std::string> Paths;
  std::vector<platform::Error> Warnings;
};

// Rewrites every non-canonical member file of the kind, or only lists them
// when checkOnly. A file that vanished is passed over; a file that changed
// between its read and its rewrite ends the run with a ConflictError at its
// path ("changed since this command read it; run the command again"), and
// so do a load failure, a failed read other than absence and a failed
// write. Files rewritten before a failure stay rewritten.
template <class T>
platform::Result<Formatted> Format(const Kind<T>& kind, bool checkOnly);

// Reads the file at path again, just before its rewrite: gone when it no
// longer exists; a changedError when it no longer holds read.
template <class T>
platform::Result<bool> formatRecheck(const Kind<T>& kind, const std::string& path, std::string_view read);

}  // namespace dornic::nodestore
