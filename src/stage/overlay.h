#pragma once
// The staging overlay: the node file system of one batch. Every node write
// of the batch lands in memory instead of on disk; later operations of the
// same batch read what earlier ones staged, and reads of files the batch has
// not touched go to the disk. The bytes a file held before the batch are
// fixed at its first read, so a later change on disk is not seen by the
// batch and makes the landing fail for that file.
//
// Paths are cleaned lexically first; every refusal is a platform path error
// ("create PATH: file already exists") that answers to ErrNotExist or
// ErrExist where its cause is one of those. A failed call leaves the overlay
// as it was, but for pre-batch bytes it read from disk. An overlay is used by
// one thread.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.h"
#include "nodefile/fs.h"
#include "ops/catalog.h"
#include "platform/error.h"
#include "store/store.h"
#include "tree/plan.h"

namespace dornic::stage {

using platform::Result;

// A directory that exists on disk is removed only when the staged writes
// land; the node store stops its walk up emptied directories quietly on this.
extern const platform::Error errDirOnDisk;
extern const platform::Error errDirNotEmpty;
extern const platform::Error errNotDirectory;

inline constexpr std::uint32_t dirPermissions = 0755;
inline constexpr std::uint32_t filePermissions = 0644;

// One staged file: its bytes (LF line endings), whether the batch created
// it, and the path it had on disk before the batch moved it (empty when it
// was not moved). A new file never has movedFrom.
struct stagedFile {
  std::string data;
  bool isNew = false;
  std::string movedFrom;
};

class Overlay final : public nodefile::FS, public nodefile::Relocator, public std::enable_shared_from_this<Overlay> {
 public:
  explicit Overlay(store::Store store) : store_(std::move(store)) {}

  // A staged file, then a directory the batch would make, then a path the
  // batch moved away ("stat PATH: file does not exist", the path as given),
  // then the disk. A staged status has no device or inode and a zero time.
  Result<nodefile::FileInfo> Stat(const std::string& path) override;
  Result<nodefile::FileInfo> Lstat(const std::string& path) override;
  // The disk's entries (none for a directory only the batch would make),
  // less the paths moved away, with staged files and directories in place
  // of disk entries of the same name, sorted by name.
  Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& dir) override;
  // A copy of the staged bytes, or of the bytes before the batch.
  Result<std::string> ReadRegularFile(const std::string& path) override;
  // Stages new bytes (CR LF turned into LF) for a file that exists.
  Result<> ReplaceFile(const std::string& path, std::string_view content) override;
  // Stages a new file (CR LF turned into LF), with the directories it needs.
  Result<> CreateFile(const std::string& path, std::string_view content) override;
  // Stages a move to a path that must not exist. A file moved back where it
  // stood before the batch is a plain rewrite there again.
  Result<> MoveFile(const std::string& oldPath, const std::string& newPath) override;
  // Removes a directory only the batch would make, when it is empty; a
  // directory on disk fails with errDirOnDisk.
  Result<> RemoveEmptyDir(const std::string& dir) override;

  // The etag the file had before the batch: a moved file's is that of its
  // old path, a created file's is "read PATH: file does not exist". Staged
  // bytes never enter it.
  Result<std::string> OriginalETag(const std::string& path);

  // The staging catalog of the batch over this overlay and the index (which
  // must outlive it): Issues listed and resolved as the index would after
  // the batch landed, and the holder of an Issue name as a refresh after
  // the landing would find it.
  std::shared_ptr<ops::Catalog> Catalog(index::Index& ix);

  // The staged changes as one plan: rewrites at the paths before the batch,
  // creates and moves in staging order, then the clean-ups of directories
  // the moves emptied. The overlay is not changed.
  tree::Plan Plan() const;
  // Applies Plan() while holding the store's write lock, so that no single
  // write of another process lands between a step's re-check and its
  // replace. Answers the clean-up warnings, or the failure (joined with any
  // failed undo) after the applied steps were rolled back. A clean-up that
  // finds its directory gone warns of nothing: several moves out of one
  // directory each add one, and the first to run removes it. The journal of
  // the landing names the batch's number of operations.
  Result<std::vector<platform::Error>> Land(std::size_t operations = 0) const;

  const store::Store& store() const { return store_; }
  // The staged files by path, and the paths in the order first staged.
  const std::map<std::string, stagedFile>& files() const { return files_; }
  const std::vector<std::string>& order() const { return order_; }
  // The paths whose file on disk the batch moved away.
  const std::set<std::string>& removed() const { return removed_; }
  // For each staging write, oldest first, the position in order() of the
  // file it changed: a reader that remembers how many it has seen reads
  // again only the files written since.
  const std::vector<std::size_t>& writes() const { return writes_; }
  // The bytes a path held before the batch, read once and kept.
  Result<std::string> original(const std::string& path);
  const std::map<std::string, std::string>& originals() const { return originals_; }

  // The store's Issue roots, cleaned, and the root of a path ending in
  // ".md" (empty when it has none).
  std::vector<std::string> issueRoots() const;
  std::string issueRootOf(const std::string& path) const;

 private:
  Result<nodefile::FileInfo> status(const std::string& op, const std::string& path, bool follow);
  Result<std::vector<std::string>> missingDirs(const std::string& dir);
  Result<stagedFile> take(const std::string& path);
  void wrote(const std::string& path);

  store::Store store_;
  std::map<std::string, stagedFile> files_;
  std::vector<std::string> order_;
  std::vector<std::size_t> writes_;
  std::map<std::string, std::string> originals_;
  std::set<std::string> dirs_;
  std::set<std::string> removed_;
};

// An empty overlay over the store, shared by the operation layer (as its
// file system), the staging catalog and the batch.
std::shared_ptr<Overlay> New(const store::Store& store);

}  // namespace dornic::stage
