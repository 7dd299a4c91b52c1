#pragma once
// The process's file mode creation mask, read without changing it: the
// umask(2) call that reads the mask also sets it, and a mask set to 0 for
// that moment would apply to the files other threads create meanwhile.

namespace dornic::nodefile {

// The umask: the "Umask:" line of /proc/self/status where the system has
// it; else read once with umask(2), and kept, since the program never sets
// it.
unsigned CreationMask();

}  // namespace dornic::nodefile
