#pragma once
// The temporary files that killed atomic writes left in the store: regular
// files named ".<name>.tmp-<digits>" directly in the store directory and in
// every directory below the Issue roots and the knowledge directory. The
// tree walk skips hidden entries, so this is a scan of its own; it enters
// no directory through a link and no hidden one (no node file lives there),
// and each directory once however the roots overlap.

#include <string>
#include <vector>

#include "platform/error.h"
#include "store/store.h"

namespace dornic::check {

// The absolute paths of the leftovers, in scan order: the store directory,
// then the open Issue root, the closed one and the knowledge directory,
// each directory's entries by name. A root that does not exist holds none;
// a directory that cannot be listed fails the scan.
platform::Result<std::vector<std::string>> FindTempLeftovers(const store::Store& st);

// Removes the leftovers FindTempLeftovers finds, each relative to its open
// directory and only while a regular file stands there, and answers the
// paths removed; the first removal that fails ends it. Only a caller that
// holds the store's write lock may call it: every writer of the store
// places its files under the lock, so none of them is a live write's.
platform::Result<std::vector<std::string>> RemoveTempLeftovers(const store::Store& st);

}  // namespace dornic::check
