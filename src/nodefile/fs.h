#pragma once
// The file-system seam of node reads and writes. The node tree and the node
// store read and write node files only through FS and Relocator, so the
// staging overlay of batches can stand in for the disk; Disk is the real
// disk.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodefile/fileinfo.h"
#include "platform/error.h"

namespace dornic::nodefile {

// An FS that defers a directory removal returns an error wrapping this;
// callers pruning emptied directories stop pruning, without failing, when
// they see it.
inline const platform::Error ErrRemovalDeferred = platform::New("removal deferred");

// A directory as one listing of it found it: its entries, sorted by name,
// and the link status of an entry by its name. On the real disk the
// directory stays open while the listing lives, so a status costs no walk
// of the path from its start.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual Result<FileInfo> Lstat(const std::string& name) = 0;
  // The status of the entry name with links followed, and the listing of
  // the entry name, a directory: what Stat and List of the joined path
  // give, on the real disk found from this open directory.
  virtual Result<FileInfo> Stat(const std::string& name) = 0;
  virtual Result<std::unique_ptr<Listing>> List(const std::string& name) = 0;

  std::vector<DirEntry> Entries;
  // The directory's own status, taken just before it was read, kept only
  // when its last change was over a second old by then: no entry has come
  // or gone since the listing while a status of the directory still
  // matches it (HasSameStamp). Unset where the file system cannot tell.
  std::optional<FileInfo> SettledStatus;
};

// Whether two statuses of a directory show the same directory unchanged:
// the same device and inode, modification and change times.
bool HasSameStamp(const FileInfo& a, const FileInfo& b);

class FS {
 public:
  virtual ~FS() = default;
  // Creates a file that must not exist yet.
  virtual Result<> CreateFile(const std::string& path, std::string_view content) = 0;
  virtual Result<FileInfo> Lstat(const std::string& path) = 0;
  // The entries of dir, sorted by name.
  virtual Result<std::vector<DirEntry>> ReadDir(const std::string& dir) = 0;
  virtual Result<std::string> ReadRegularFile(const std::string& path) = 0;
  // Replaces a file that must exist.
  virtual Result<> ReplaceFile(const std::string& path, std::string_view content) = 0;
  virtual Result<FileInfo> Stat(const std::string& path) = 0;
  // The listing of dir. By default its entries come from ReadDir and the
  // status of an entry from Lstat of the joined path; no SettledStatus.
  virtual Result<std::unique_ptr<Listing>> List(const std::string& dir);
};

class Relocator {
 public:
  virtual ~Relocator() = default;
  // Moves a file to a path that must not exist.
  virtual Result<> MoveFile(const std::string& oldPath, const std::string& newPath) = 0;
  virtual Result<> RemoveEmptyDir(const std::string& dir) = 0;
};

// The real disk: CreateFile is WriteFileExclusive, ReplaceFile is
// ReplaceFileAtomic, MoveFile is MoveFileExclusive, the rest are the
// functions of the same names.
class Disk final : public FS, public Relocator {
 public:
  Result<> CreateFile(const std::string& path, std::string_view content) override;
  Result<FileInfo> Lstat(const std::string& path) override;
  Result<std::vector<DirEntry>> ReadDir(const std::string& dir) override;
  Result<std::string> ReadRegularFile(const std::string& path) override;
  Result<> ReplaceFile(const std::string& path, std::string_view content) override;
  Result<FileInfo> Stat(const std::string& path) override;
  // ListDir.
  Result<std::unique_ptr<Listing>> List(const std::string& dir) override;
  Result<> MoveFile(const std::string& oldPath, const std::string& newPath) override;
  Result<> RemoveEmptyDir(const std::string& dir) override;
};

// The real disk's listing of dir: the entries ReadDir gives, read from the
// directory kept open for the statuses of its entries, and its
// SettledStatus. Failures are those of ReadDir.
Result<std::unique_ptr<Listing>> ListDir(const std::string& dir);

}  // namespace dornic::nodefile
