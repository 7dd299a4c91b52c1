#pragma once
// Edit: the read-change-write of one existing node file. The caller names
// the node by a reference, may give the etag it last saw, and hands over a
// change function that turns the current record into the new one; the new
// record is written canonically. Steps, in a fixed order: the etag
// precondition before the change function is called; the re-read after
// encoding, which catches a change made meanwhile; then the format gate.
// When the new record belongs in another root of its kind (an Issue closed
// or reopened from store format 7 on), the write becomes a relocation.
//
// Files are touched only through the kind's file system and its Relocator,
// so a batch edits in its staging overlay until the batch lands. On the real
// disk the store's write lock is held from the first read, after the
// reference resolved, to the end of the write (writelock.h): another writer
// of the program waits, then changes the file this one wrote, and only an
// edit from outside the program meets the re-check. The change function
// must not take the lock again.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "nodestore/kind.h"
#include "nodestore/relocate.h"
#include "platform/error.h"

namespace dornic::nodestore {

inline const platform::Error errNoResolver = platform::New("nodestore: the kind has no resolver");

// Turns the record read into the record to write; its error refuses the
// change. Never deduced, so a lambda can be passed.
template <class T>
using ChangeFunc = std::type_identity_t<std::function<platform::Result<T>(const T&)>>;

// What Edit answers. Once the reference resolved, Written names the node (ID
// and Path) also when Err is set, so a refused change can be reported at
// its file; on success it is the file as written, with its effects.
struct Edited {
  nodestore::Written Written;
  platform::Error Err;
};

// Edits the node ref names (an id, alias or unique prefix, through the
// kind's resolver). A non-empty ifMatch must equal the file's etag. The
// change function's own error is returned as it is, not wrapped. The
// failures: errNoResolver, the resolver's error, FileError (unreadable,
// does not parse, invalid new record, gone), ConflictError (stale ifMatch,
// or changed since it was read), the store's FormatError, and those of a
// relocation.
template <class T>
Edited Edit(const Kind<T>& kind, std::string_view ref, std::string_view ifMatch, const ChangeFunc<T>& change);

// Reads the file at path again and fails with a ConflictError when its etag
// is no longer etag.
template <class T>
platform::Result<> recheck(const Kind<T>& kind, const std::string& path, std::string_view etag);

}  // namespace dornic::nodestore
