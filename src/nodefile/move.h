#pragma once
// Moves, second names and directory removal that never replace or remove
// more than they should.

#include <string>

#include "platform/error.h"

namespace dornic::nodefile {

// Moves a file to a path that must not exist, making newPath's missing
// directories with 0755. An existing newPath fails with an error answering
// to ErrExist and both files stay as they were. Only where neither hard
// links nor no-replace renames are supported does it fall back to a status
// check followed by a plain rename.
platform::Result<> MoveFileExclusive(const std::string& oldPath, const std::string& newPath);

// Makes newPath a second name (hard link) of the file at oldPath; fails with
// the link error "link OLD NEW: file already exists" when newPath exists.
platform::Result<> Link(const std::string& oldPath, const std::string& newPath);

// Removes dir when it is an empty directory. Its status error is returned
// unchanged; a directory that is not empty gives the system's error and
// stays; anything but a directory (a link to one included) gives the path
// error "remove DIR: not a directory" and is not touched.
platform::Result<> RemoveEmptyDir(const std::string& dir);

}  // namespace dornic::nodefile
