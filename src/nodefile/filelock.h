#pragma once
// Exclusive locks on byte 0 of a lock file, held as open file description
// locks: the lock belongs to the open file, not the process, so a second
// open of the same file waits for it even in this process, and closing the
// descriptor releases it. A classic process lock would instead drop as soon
// as any other descriptor of the file in this process closed.

#include <string>

#include "platform/error.h"

namespace dornic::nodefile {

// Opens path read-write, creating it 0644 and never truncating it (another
// process may be waiting on it), close-on-exec so no child inherits the
// lock. The failure is the bare errno error.
platform::Result<int> openLockFile(const std::string& path);

// Waits for the exclusive lock on byte 0 of fd. The failure is the bare
// errno error; fd stays open either way.
platform::Result<> lockFile(int fd);

// Takes the exclusive lock on byte 0 of fd without waiting: false when
// another open file description holds it. The failure is the bare errno
// error.
platform::Result<bool> tryLockFile(int fd);

// Releases the lock without closing fd.
platform::Result<> unlockFile(int fd);

}  // namespace dornic::nodefile
