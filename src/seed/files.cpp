/*
 * Serves a directory tree from one sorted map of cleaned paths to bytes. Directories are not
 * stored: one exists as long as some key lies below it. Keys with a common prefix are adjacent, so
 * List and Sub scan from lower_bound until the prefix ends, and Read needs only one such probe to
 * tell a directory from a missing path.
 */
#include "seed/files.h"

#include <cerrno>

#include "platform/path.h"

namespace dornic::seed {

using platform::Result;

namespace {

// The prefix that the paths below dir begin with: "" for the top.
std::string under(const std::string& dir) {
  // The closing slash keeps siblings apart: a/b becomes a/b/, which does not match a/bc.
  std::string clean = platform::Clean(dir);
  return clean == "." ? std::string() : clean + "/";
}

}  // namespace

MemoryFiles::MemoryFiles(const std::map<std::string, std::string>& files) {
  for (const auto& [path, data] : files) files_[platform::Clean(path)] = data;
}

Result<std::vector<Files::Entry>> MemoryFiles::List(const std::string& dir) const {
  std::string prefix = under(dir);
  std::map<std::string, bool> names;
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
    std::string rest = it->first.substr(prefix.size());
    std::size_t slash = rest.find('/');
    // Listing a with files a/x and a/y/z gives x as a file and y as a directory, however many
    // files lie below y. If a name is both, the directory wins: assignment overwrites, emplace
    // does not.
    if (slash == std::string::npos)
      names.emplace(rest, false);
    else
      names[rest.substr(0, slash)] = true;
  }
  if (names.empty()) return platform::Fail(platform::MakePathError("open", dir, platform::ErrNotExist));
  std::vector<Entry> entries;
  for (const auto& [name, isDir] : names) entries.push_back({name, isDir});
  return entries;
}

Result<std::string> MemoryFiles::Read(const std::string& path) const {
  std::string clean = platform::Clean(path);
  if (auto it = files_.find(clean); it != files_.end()) return it->second;
  auto below = files_.lower_bound(clean + "/");
  if (below != files_.end() && below->first.starts_with(clean + "/"))
    return platform::Fail(platform::MakePathError("read", path, platform::Errno(EISDIR)));
  return platform::Fail(platform::MakePathError("open", path, platform::ErrNotExist));
}

Result<MemoryFiles> MemoryFiles::Sub(const std::string& dir) const {
  auto listed = List(dir);
  if (!listed) return platform::Fail(listed.error());
  std::string prefix = under(dir);
  MemoryFiles sub;
  for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it)
    sub.files_[it->first.substr(prefix.size())] = it->second;
  return sub;
}

}  // namespace dornic::seed
