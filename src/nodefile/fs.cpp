#include "nodefile/fs.h"

#include "nodefile/atomic_write.h"
#include "nodefile/move.h"
#include "nodefile/read.h"

namespace dornic::nodefile {

Result<> Disk::CreateFile(const std::string& path, std::string_view content) {
  return WriteFileExclusive(path, content);
}
Result<FileInfo> Disk::Lstat(const std::string& path) { return nodefile::Lstat(path); }
Result<std::vector<DirEntry>> Disk::ReadDir(const std::string& dir) { return nodefile::ReadDir(dir); }
Result<std::string> Disk::ReadRegularFile(const std::string& path) { return nodefile::ReadRegularFile(path); }
Result<> Disk::ReplaceFile(const std::string& path, std::string_view content) {
  return ReplaceFileAtomic(path, content);
}
Result<FileInfo> Disk::Stat(const std::string& path) { return nodefile::Stat(path); }
Result<> Disk::MoveFile(const std::string& oldPath, const std::string& newPath) {
  return MoveFileExclusive(oldPath, newPath);
}
Result<> Disk::RemoveEmptyDir(const std::string& dir) { return nodefile::RemoveEmptyDir(dir); }

}  // namespace dornic::nodefile
