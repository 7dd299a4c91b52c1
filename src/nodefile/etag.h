#pragma once
// The etag of a file: the 64-bit FNV-1a hash of its exact bytes as 16
// lower-case hexadecimal digits. Every optimistic concurrency check compares
// etags, so it is a fixed function of the bytes and nothing else.

#include <string>
#include <string_view>

namespace dornic::nodefile {

// ETag("") is "cbf29ce484222325".
std::string ETag(std::string_view data);

}  // namespace dornic::nodefile
