#pragma once
// How the index reports a busy or corrupt database, and how its failures are
// given a path. SQLite's result codes are judged by their primary code (the
// low 8 bits of the extended code) of any driver error found anywhere in a
// chain of wrapped and joined errors.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::index {

using platform::Error;
using platform::Result;

inline const Error ErrBusy = platform::New("the index is busy");
inline const Error ErrCorrupt = platform::New("the index is corrupt");
// A row of the index holds what its reader refuses; a rebuild mends it.
inline const Error ErrBadRow = platform::New("the index holds a row it cannot read");

inline constexpr int primaryCodeMask = 255;
inline constexpr std::initializer_list<int> busyCodes = {5, 6};      // SQLITE_BUSY, SQLITE_LOCKED
inline constexpr std::initializer_list<int> corruptCodes = {26, 11};  // SQLITE_NOTADB, SQLITE_CORRUPT
inline constexpr std::initializer_list<int> deviceCodes = {10, 13};   // SQLITE_IOERR, SQLITE_FULL
// The codes SQLite also gives a failed or full device (its system errno
// EIO, ENOSPC or EDQUOT): SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_PROTOCOL.
inline constexpr std::initializer_list<int> deviceErrnoCodes = {8, 14, 15};

// Another writer holds the database longer than the busy timeout. Prints
// "PATH: the index is busy: another dornic command, such as dornic reindex,
// is rebuilding or writing it; retry when it finishes", without the cause's
// text; answers to the cause and to ErrBusy.
class BusyError : public platform::ErrorValue {
 public:
  BusyError(std::string path, Error err) : path(std::move(path)), err(std::move(err)) {}
  std::string Message() const override;
  std::vector<Error> Unwrap() const override { return {err}; }
  bool Answers(const Error& target) const override { return target == ErrBusy; }
  std::string path;
  Error err;
};

// The database file is not a database or is damaged. Prints the cause's
// text unchanged; answers to the cause and to ErrCorrupt.
class CorruptError : public platform::ErrorValue {
 public:
  explicit CorruptError(Error err) : err(std::move(err)) {}
  std::string Message() const override { return err.Message(); }
  std::vector<Error> Unwrap() const override { return {err}; }
  bool Answers(const Error& target) const override { return target == ErrCorrupt; }
  Error err;
};

// Whether any SQLite driver error in err's chain has one of the primary
// codes; false when the chain holds none.
bool hasPrimaryCode(const Error& err, std::initializer_list<int> codes);

// err as a BusyError on path when it holds a busy code and does not answer
// to ErrBusy yet; otherwise err unchanged.
Error asBusyError(const std::string& path, const Error& err);

// A failure that names a file (a path error in its chain) as "REL: err",
// REL being that file relative to worktreeRoot in slash form; any other
// failure unchanged.
Error relativePathError(const std::string& worktreeRoot, const Error& err);

// A node file or directory of the store that cannot be read: "REL: CAUSE;
// make the file readable or move it out of the store, then run the command
// again", REL being its working-tree relative path and CAUSE err's text
// with every worktreeRoot + "/" cut out, so the message holds no absolute
// path. Answers to err.
Error unreadableError(const std::string& worktreeRoot, std::string_view rel, const Error& err);

}  // namespace dornic::index
