#pragma once
// Writes that never leave a half-written target. The content goes to a
// hidden temporary file ".<base>.tmp-<digits>" in the target's directory
// (created 0600 and exclusively), gets its final mode set explicitly (the
// umask does not apply), is flushed to disk and is then renamed over the
// target; the directory is synced afterwards. On failure the target is as it
// was and the temporary file is removed (a failed removal is appended to the
// error as "(cleanup: ...)").
//
// The converting writes turn CR LF into LF (a lone CR is kept). A failure of
// the temporary file or of the rename is reported as "PATH: cause". A write
// whose content was placed but whose directory could not be synced fails
// with an error answering to ErrNotSynced although the target is written.
// The signals that end the program wait while a write of one file runs
// (platform::SignalHold), so that it leaves no temporary file behind.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nodefile/dir_handle.h"
#include "platform/error.h"

namespace dornic::nodefile {

inline const platform::Error ErrNotSynced = platform::New("written, but syncing the directory failed");
// An exclusive write that placed its file under its name but could not
// remove the temporary name beside it.
inline const platform::Error ErrTempLeft = platform::New("written, but removing the temp file");
// Whether a failed exclusive write placed its file all the same (ErrNotSynced
// or ErrTempLeft), so that a caller undoing it must take the file away.
bool IsPlacedAnyway(const platform::Error& err);

// The failure of a write that placed its content and was then taken back,
// or given the bytes before it again: nothing was written. Reason is what
// failed, without the "written, but " of a write that stands ("PATH:
// syncing the directory failed: CAUSE"). Told as what did not happen, it
// names the file (Path) and what (What, "created", "closed"): "PATH: not
// WHAT: REASON", with Reason's leading "PATH: " dropped. It answers to the
// causes of what failed (a failed device among them), never to
// ErrNotSynced or ErrTempLeft, which callers take for a write that stands.
class UndoneError : public platform::ErrorValue {
 public:
  UndoneError(std::string path, std::string what, std::string reason, std::vector<platform::Error> causes)
      : Path(std::move(path)), What(std::move(what)), Reason(std::move(reason)), Causes(std::move(causes)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return Causes; }
  std::string Path, What, Reason;
  std::vector<platform::Error> Causes;
};
// The UndoneError of placed, a failure IsPlacedAnyway accepts, once its
// write was taken back; an UndoneError comes back as it is.
platform::Error Undone(const platform::Error& placed);
// Undone(err) told as what did not happen to the file at path; the words
// of an err told so already become its reason.
platform::Error UndoneAs(std::string path, std::string what, const platform::Error& err);
// err with what in place of the What of the UndoneError it is, where that
// is told as what did not happen; any other err comes back unchanged.
platform::Error Retold(const platform::Error& err, std::string what);

// Converting, mode 0644, missing directories made; the target may exist.
platform::Result<> WriteFileAtomic(const std::string& path, std::string_view content);
// Converting, mode 0644; the target must exist ("replace PATH: file does not
// exist" otherwise) and no directory is made.
platform::Result<> ReplaceFileAtomic(const std::string& path, std::string_view content);
// Bytes unchanged, mode the lowest nine bits of mode, missing directories
// made; the target may exist.
platform::Result<> WriteFileAtomicVerbatim(const std::string& path, std::string_view content, std::uint32_t mode);
// WriteFileAtomicVerbatim without a flush of the file or of its directory:
// the target holds the new bytes or the old ones whatever the process
// meets, and only a crash of the system can lose the new ones. For a write
// that must land on a disk whose syncs fail.
platform::Result<> WriteFileAtomicUnsynced(const std::string& path, std::string_view content, std::uint32_t mode);
// Bytes unchanged, keeps the existing file's permission bits; the target
// must exist (its "stat" error is returned unchanged) and no directory is
// made. For files of the user or of other tools edited in place.
platform::Result<> ReplaceFileVerbatim(const std::string& path, std::string_view content);
// Converting, mode 0644, missing directories made; never replaces a file:
// an existing target fails as "PATH: file already exists" (answering to
// ErrExist), leaving it untouched and no temporary file behind. Of several
// concurrent creates of one path exactly one succeeds.
platform::Result<> WriteFileExclusive(const std::string& path, std::string_view content);
// WriteFileExclusive with the bytes unchanged and mode the lowest nine bits
// of mode.
platform::Result<> WriteFileExclusiveVerbatim(const std::string& path, std::string_view content, std::uint32_t mode);

// WriteFileAtomicVerbatim of the entry name of the open directory dir: the
// temporary file, its rename over name and the sync all act relative to
// dir, so nothing its path names now can lead the write elsewhere. No
// directory is made; errors name the joined path.
platform::Result<> WriteFileAtomicAt(const DirHandle& dir, const std::string& name, std::string_view content,
                                     std::uint32_t mode);

// One file of WriteFilesAtomic.
struct FileWrite {
  std::string Path;
  std::string Content;
};

// Writes every file as WriteFileAtomic does, on up to workers threads, with
// one flush of the file system before the renames and one sync of each
// directory after them in place of two syncs a file. Answers each file's
// failure, empty where it was written; a failed file stops no other. A
// directory whose sync failed fails every file placed in it with an error
// answering to ErrNotSynced. beforePlacing, when given, runs once every
// temporary file is on disk and before the first is renamed; a failure it
// answers removes them and becomes the failure of each file not yet failed.
std::vector<platform::Error> WriteFilesAtomic(const std::vector<FileWrite>& files, std::size_t workers,
                                              const std::function<platform::Error()>& beforePlacing = {});

// Removes what killed writes of path left beside it: exactly the files
// ".<base>.tmp-<digits>" in path's directory, nothing else. A missing
// directory holds none. Something other than a regular file under such a
// name is no write's leftover: it stays, and fails the call as
// "remove PATH: not a regular file", answering to ErrNotRegular. Only a
// writer holding the store's write lock may call it, so no live write's
// temporary file is taken away.
platform::Result<> RemoveTempLeftovers(const std::string& path);
// RemoveTempLeftovers of the entry name of the open directory dir, listed
// and removed relative to it; something other than a regular file under a
// temporary name fails it as RemoveTempLeftovers does.
platform::Result<> RemoveTempLeftoversAt(const DirHandle& dir, const std::string& name);
// The path of what stands under a temporary name and is no write's
// leftover, when err is the failure of RemoveTempLeftovers (or its At form)
// that met it; empty for any other error.
std::string StrayTempPath(const platform::Error& err);
// Whether name is that of a temporary file of some write: "." + a base
// name + ".tmp-" + digits.
bool IsTempName(std::string_view name);
// Whether killed writes of path left temporary files beside it, as
// RemoveTempLeftovers would remove. A missing directory holds none; one
// that cannot be listed otherwise may hold some, and answers true, so that
// the caller's RemoveTempLeftovers meets the failure and reports it.
bool HasTempLeftovers(const std::string& path);

}  // namespace dornic::nodefile
