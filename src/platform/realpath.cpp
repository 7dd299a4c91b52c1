#include "platform/realpath.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/path.h"

namespace dornic::platform {

Result<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> got(::realpath(path.c_str(), nullptr), &std::free);
  if (!got) return Fail(MakePathError("realpath", path, Errno(errno)));
  return std::string(got.get());
}

Result<ExistingDir> ExistingDirectory(const std::string& dir) {
  std::string at = dir, missing;
  for (;;) {
    auto real = RealPath(at);
    if (real) return ExistingDir{*real, missing};
    if (!Is(real.error(), ErrNotExist)) return Fail(real.error());
    std::string parent = Dir(at);
    if (parent == at) return Fail(real.error());
    missing = missing.empty() ? Base(at) : Base(at) + "/" + missing;
    at = parent;
  }
}

bool IsInside(const std::string& root, const std::string& target) {
  auto rel = Rel(root, target);
  if (!rel) return false;
  return *rel == "." || IsLocal(*rel);
}

Result<std::vector<std::string>> GitDirsApart(const std::string& realRoot, const std::vector<std::string>& dirs) {
  std::vector<std::string> apart;
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    auto real = RealPath(dir);
    if (!real && !IsAbsent(real.error())) return Fail(real.error());
    std::string clean = Clean(real ? *real : dir);
    if (!IsInside(clean, realRoot)) apart.push_back(std::move(clean));
  }
  return apart;
}

std::string_view StoreDirRefusal(const std::string& realRoot, const std::vector<std::string>& gitDirs,
                                 const std::string& real) {
  if (!IsInside(realRoot, real)) return "outside the working tree";
  for (const std::string& dir : gitDirs)
    if (IsInside(dir, real)) return "inside the git directory";
  if (Clean(real) == Clean(realRoot)) return "the working tree's root";
  for (const std::string& dir : gitDirs)
    if (IsInside(real, dir)) return "which holds the git directory";
  return "";
}

}  // namespace dornic::platform
