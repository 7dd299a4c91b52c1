#pragma once
// Bounded reads of regular files. Every file the program reads from the
// working tree or the store goes through ReadRegularFile, which accepts only
// a regular file of at most MaxNodeFileSize bytes and cannot be fooled by a
// swap between the check and the read.

#include <cstddef>
#include <string>

#include "nodefile/dir_handle.h"
#include "platform/error.h"

namespace dornic::nodefile {

inline constexpr std::size_t MaxNodeFileSize = 1048576;

inline const platform::Error ErrNotRegular = platform::New("not a regular file");
inline const platform::Error ErrTooLarge = platform::New("file is larger than 1 MiB");

// The bytes of the regular file at path. The path's own status is checked
// (links are not followed), then the file is opened without following links
// and must be the same file (device and inode): anything else, a link
// swapped in included, fails as the path error "read PATH: not a regular
// file". A file over MaxNodeFileSize, by its status or by growing while it
// is read, fails as "read PATH: file is larger than 1 MiB". At most
// MaxNodeFileSize + 1 bytes are ever read. A missing file fails with the
// "lstat" path error, which answers to ErrNotExist.
platform::Result<std::string> ReadRegularFile(const std::string& path);

// ReadRegularFile with limit in place of MaxNodeFileSize, for the program's
// own files that may be larger than a node file. A file over limit fails as
// "read PATH: file is larger than <limit>", answering to ErrTooLarge: by its
// status, before a byte is read, or once more than limit bytes were read.
platform::Result<std::string> ReadRegularFileUpTo(const std::string& path, std::size_t limit);

// ReadRegularFile of the entry name of the open directory dir, found from
// that directory alone; errors name the joined path.
platform::Result<std::string> ReadRegularFileAt(const DirHandle& dir, const std::string& name);

// A size as a message shows it: "256 MiB" for whole mebibytes, else
// "1000 bytes".
std::string SizeText(std::size_t bytes);

}  // namespace dornic::nodefile
