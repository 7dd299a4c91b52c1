#pragma once
// Directories opened below a root through no link. A path that a stranger
// may have written (a journal found in the git directory) is acted on only
// relative to a directory opened this way, so a link committed anywhere
// below the root, or swapped in meanwhile, never leads outside it.

#include <string>

#include "nodefile/dir_handle.h"
#include "platform/error.h"

namespace dornic::nodefile {

// A directory below a root that could be reached only through a symbolic
// link, through a file that is not a directory, or by leaving the root.
inline const platform::Error ErrNotBeneath =
    platform::New("reached only through a link or another file than a directory");

// Opens the directory at path as any other open does, links followed: a
// root as the store found it. Failures are path errors "open".
platform::Result<DirHandle> OpenDir(const std::string& path);

// Opens the directory rel, relative and without "." or ".." elements, below
// the open directory root, following no link on the way and at its end
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS; where the system
// lacks it, one O_NOFOLLOW open per element). A missing element fails with
// the path error "open PATH" that answers to ErrNotExist; a link, another
// file than a directory, or an element that leaves the root fails as
// "open PATH: reached only through a link or another file than a
// directory", answering to ErrNotBeneath. A resolution that the system
// keeps asking to retry (EAGAIN) is tried a few times, then fails as that
// errno, a passing failure and no answer about the path.
platform::Result<DirHandle> OpenDirBeneath(const DirHandle& root, const std::string& rel);

// Where the open directory dir really is, links resolved: read from its
// descriptor (/proc/self/fd, through the descriptorPath hook), so that a
// link or rename swapped in at its path since it was opened changes
// nothing. Where the system has no /proc, the real path of dir's path,
// opened again element by element from "/" through no link, which must
// end at the directory opened: a link met on the way, or another directory
// at its end, fails as "open PATH: reached only through a link or another
// file than a directory", answering to ErrNotBeneath.
platform::Result<std::string> RealPathOf(const DirHandle& dir);

}  // namespace dornic::nodefile
