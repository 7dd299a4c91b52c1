#pragma once
// Change detection of the refresh: which node files differ from what the
// index recorded. A file differs when its size, modification time, change
// time or identity differs; a file modified or changed near or after the
// start of the pass that recorded it (racy) may have changed within one
// tick of the file system's clock, so the read pass compares its etag and
// the write pass always reads it again.

#include <string>
#include <vector>

#include "index/pass.h"

namespace dornic::index {

class Index;

// Stat values or identity differ.
bool isStatChanged(const recordedFile& rec, const foundFile& found);
// Modified or changed within the second before the recording pass started,
// or later. The extra second covers the kernel's coarse file clock, which
// may stamp a write made just after the start with the previous second.
bool isRacy(const recordedFile& rec);
bool isDirty(const recordedFile& rec, const foundFile& found);
// Racy, but modified and changed before the second preceding start: a
// write pass starting at start would record it as no longer racy.
bool isSettleable(const recordedFile& rec, std::int64_t start);

// How many settleable racy files an otherwise unchanged store must hold
// before its read pass is followed by a write pass that settles them. A
// store just cloned or checked out may have every file racy, and each
// later read pass would read them all again; a few racy files cost less
// to read than a write pass.
extern std::size_t settleAt;
// The file still holds the bytes of the recorded etag; false when the etag
// is empty or the file cannot be read.
bool isContentRecorded(const recordedFile& rec, const foundFile& found);

// The files table as a map by path.
Result<fileMap> recordedFiles(refresher& r);
// For the read pass: the kept map when generation is the kept one, else the
// table, which then becomes the kept map.
Result<std::shared_ptr<const fileMap>> recordedAt(Index& ix, refresher& r, const std::string& generation);
// For the write pass: nothing after a rebuild, the kept map when the pass
// found the kept generation, else the table; the kept map is not changed.
Result<std::shared_ptr<const fileMap>> recordedUnder(Index& ix, refresher& r, const Report& rep);

// The read pass's comparison; stops at the first difference.
// refusing is hasRefusingVerdicts, read beforehand in the same transaction;
// its failure counts only where the comparison would have asked it.
// settleable counts the racy files compared that are settleable.
Result<bool> isUnchanged(refresher& r, const std::vector<foundFile>& found, const fileMap& recorded,
                         const Result<bool>& refusing, std::size_t& settleable);
// The write pass: indexes what is new, changed or racy, forgets what is
// gone, and fills rep's parsed and removed. When many files are to be
// indexed they are read and decoded ahead on workers; their rows are still
// written one file after another in walk order, so the outcome, the first
// failing file included, is that of reading them one by one.
Result<> sync(refresher& r, const std::vector<foundFile>& found, const fileMap& recorded, Report& rep);
// Appends the stored findings of path to r's warnings.
Result<> rewarn(refresher& r, const std::string& path, const std::optional<std::string>& problems);

}  // namespace dornic::index
