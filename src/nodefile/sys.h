#pragma once
// Small POSIX helpers shared by the package: errno as path errors, whole
// writes, closing and removing, and making directories one level at a time.

#include <string>
#include <string_view>
#include <vector>

#include "nodefile/fileinfo.h"

#include "platform/error.h"

namespace dornic::nodefile {

// The path error "op path: <errno text>" of the current errno.
platform::Error errnoPathError(std::string op, std::string path);

// Whether the read-fault hook fails the system call call on path; errno
// is then set to its answer.
bool isReadFaulted(std::string_view call, const std::string& path);

// Writes all of data to fd, retrying short writes and EINTR.
platform::Result<> writeAll(int fd, std::string_view data, const std::string& path);
// close(2); a failure is the path error "close".
platform::Result<> closeFile(int fd, const std::string& path);
// unlink(2); a failure is the path error "remove".
platform::Error removeFile(const std::string& path);

// Everything before the last element of path, not cleaned, so that a ".."
// after a linked directory keeps its meaning: "a/b" gives "a", "b" gives
// ".", "/b" gives "/".
std::string parentDir(std::string_view path);

// The entries of the open directory fd (named dir in errors), sorted by
// name: ReadDir after its open.
platform::Result<std::vector<DirEntry>> readEntries(int fd, const std::string& dir);

// Makes dir and its missing parents, one level at a time, each with 0755
// (less the umask). An existing directory is fine; an existing non-directory
// fails as the path error "mkdir DIR: not a directory".
platform::Result<> makeDirs(const std::string& dir);

}  // namespace dornic::nodefile
