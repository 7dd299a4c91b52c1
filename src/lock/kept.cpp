// Kept token files: the clear token of each claim, by key and purpose, so
// that a restarted session finds its lock again by naming the same purpose.

#include <unistd.h>

#include <cerrno>

#include "lock/locks.h"
#include "lock/paths.h"
#include "lock/token.h"
#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "nodefile/read.h"
#include "platform/digest.h"

namespace dornic::lock {

namespace {

using platform::Error;
using platform::Fail;

// A file that is already gone counts as removed, so a repeated or concurrent removal succeeds; any
// other failure carries the path.
Error removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return platform::Wrap(platform::Errno(errno), path);
  return {};
}

// Visits every kept token file of key, whatever fails: visit returns the
// failure of one file, and the failures come back joined, one per line.
Result<> eachTokenFile(const Locks& locks, const std::string& key,
                       const std::function<Error(const std::string& path)>& visit) {
  // Only a failed listing stops the visits before they start.
  auto paths = locks.tokenFilePaths(key);
  if (!paths) return Fail(paths.error());
  std::vector<Error> errs;
  for (const auto& path : *paths)
    if (Error err = visit(path)) errs.push_back(err);
  if (Error joined = platform::Join(errs)) return Fail(joined);
  return {};
}

// The token and purpose of a kept file; none when it vanished or does not
// parse; a read failure goes to err.
std::optional<std::pair<std::string, std::string>> readTokenFile(const std::string& path, Error& err) {
  auto data = nodefile::ReadRegularFile(path);
  if (!data) {
    if (!platform::Is(data.error(), platform::ErrNotExist)) err = pathFailure(path, data.error());
    return std::nullopt;
  }
  return parseTokenFile(*data);
}

}  // namespace

// Hashing the purpose lets it hold any text, slashes included, and still give a file name of fixed
// length: key "_main" gives "_main.", 64 hex digits and ".token". The same key and purpose give
// the same path, so a later write replaces the earlier token.
std::string Locks::tokenPath(const std::string& key, const std::string& purpose) const {
  return dir + "/" + key + "." + platform::Sha256Hex(purpose) + ".token";
}

Result<> Locks::writeTokenFile(const std::string& key, const std::string& token, const std::string& purpose) const {
  if (purpose.empty()) return {};
  // The purpose is stored after the token because the file name holds only its digest, and
  // SessionToken compares the text.
  return nodefile::WriteFileAtomicVerbatim(tokenPath(key, purpose), token + "\n" + purpose + "\n", 0600);
}

Result<std::vector<std::string>> Locks::tokenFilePaths(const std::string& key) const {
  auto entries = nodefile::ReadDir(dir);
  if (!entries) {
    // A lock directory that does not exist yet means no kept tokens, not a failure.
    if (platform::Is(entries.error(), platform::ErrNotExist)) return std::vector<std::string>{};
    return Fail(pathFailure(dir, entries.error()));
  }
  std::vector<std::string> out;
  for (const auto& e : *entries)
    if (!e.IsDir() && isTokenFileOf(e.name, key)) out.push_back(dir + "/" + e.name);
  return out;
}

// Compares clear tokens, so files of the key with another token stay, as do files that do not
// parse. keptPath is matched as a string and must have the form tokenPath builds; an empty one
// spares nothing.
Result<> Locks::removeTokenFiles(const std::string& key, const std::string& token, const std::string& keptPath) const {
  if (token.empty()) return {};
  return eachTokenFile(*this, key, [&](const std::string& path) -> Error {
    if (path == keptPath) return {};
    Error err;
    auto parsed = readTokenFile(path, err);
    if (parsed && parsed->first == token) return removeFile(path);
    return err;
  });
}

// Goes by file name without reading, so files that do not parse are removed too.
Result<> Locks::removeAllTokenFiles(const std::string& key) const {
  return eachTokenFile(*this, key, removeFile);
}

Result<> Locks::keepToken(const std::string& key, const Status& current, const std::string& cleartext,
                          const std::string& purpose, bool isResume) const {
  // Must come before the write, or it would delete the file just written.
  if (current.IsOrphaned)
    if (auto r = removeAllTokenFiles(key); !r) return r;
  if (auto r = writeTokenFile(key, cleartext, purpose); !r) return r;
  // A resume under purpose "b" of a lock kept under "a" writes b's file first, then drops a's, so
  // a failed write leaves the old file usable. With an empty purpose, every file holding this
  // token goes.
  if (isResume) return removeTokenFiles(key, cleartext, purpose.empty() ? std::string() : tokenPath(key, purpose));
  return {};
}

// The token found is not compared with the lock record here, so it may belong to a lock that has
// ended.
Result<std::string> Locks::SessionToken(const std::string& key, const std::string& token,
                                        const std::string& purpose) const {
  if (!token.empty() || purpose.empty()) return token;
  Error err;
  auto parsed = readTokenFile(tokenPath(key, purpose), err);
  if (err) return Fail(err);
  if (parsed && parsed->second == purpose) return parsed->first;
  return std::string();
}

Result<std::string> Locks::KeptToken(const Status& current) const {
  if (!current.IsHeld) return std::string();
  auto paths = tokenFilePaths(current.Key);
  if (!paths) return Fail(paths.error());
  std::vector<Error> errs;
  for (const auto& path : *paths) {
    Error err;
    auto parsed = readTokenFile(path, err);
    // A read failure does not end the search, since a later file may match; it is reported only
    // when none does.
    if (err) errs.push_back(err);
    if (parsed && tokenMatches(current.Record.Token, parsed->first)) return parsed->first;
  }
  if (Error joined = platform::Join(errs)) return Fail(joined);
  return std::string();
}

}  // namespace dornic::lock
