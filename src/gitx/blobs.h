#pragma once
// The contents of many stored objects at once, through one long-running
// `git cat-file --batch` process per call (a new one only after a broken
// answer). Objects that are missing, over the size limit or not blobs get an
// error of their own and the stream goes on; they are skipped in the stream,
// never held in memory.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gitx/runner.h"

namespace dornic::gitx {

inline const platform::Error ErrBlobMissing = platform::New("blob is missing");
inline const platform::Error ErrBlobTooLarge = platform::New("blob is larger than the size limit");

inline constexpr int batchHeaderFields = 3;
inline constexpr int batchMissingFields = 2;

// One object as read: its exact bytes, or the error that kept it from being
// read ("NAME: blob is missing").
struct Blob {
  std::string data;
  platform::Error err;
};

// Reads each distinct name (an object id, or a commit, a colon and a path)
// with git in dir; blobs of at most limit bytes are read. The mapping holds
// an entry for every distinct name. The call itself fails only when git gave
// no answer at all, such as outside a repository. A name holding a line
// break or a NUL cannot be asked for in the line protocol and gets an error
// of its own without reaching git.
Result<std::unordered_map<std::string, Blob>> ReadBlobs(const std::string& dir, const std::vector<std::string>& names,
                                                        std::int64_t limit);

}  // namespace dornic::gitx
