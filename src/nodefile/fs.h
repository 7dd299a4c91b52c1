#pragma once
// The file-system seam of node reads and writes. The node tree and the node
// store read and write node files only through FS and Relocator, so the
// staging overlay of batches can stand in for the disk; Disk is the real
// disk.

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
  Result<> MoveFile(const std::string& oldPath, const std::string& newPath) override;
  Result<> RemoveEmptyDir(const std::string& dir) override;
};

}  // namespace dornic::nodefile
