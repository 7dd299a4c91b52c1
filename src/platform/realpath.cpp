#include "platform/realpath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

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

namespace {

// Whether dir is a git directory of some repository: it holds HEAD, objects
// and refs, as git's own test of one asks.
Result<bool> isGitDirectory(const std::string& dir) {
  for (std::string_view name : {"HEAD", "objects", "refs"}) {
    const std::string path = JoinPath({dir, name});
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) continue;
    Error err = MakePathError("lstat", path, Errno(errno));
    if (IsAbsent(err)) return false;
    return Fail(std::move(err));
  }
  return true;
}

// Why real, a path inside the working tree realRoot, may still not hold
// node files: an element below the root that is hidden (begins with ".",
// .dornic as the first one only excepted), which git ignores or tools of
// their own read (.github/workflows), or that is the git directory of a
// repository kept in the tree; empty where none is.
Result<std::string> placeRefusal(const std::string& realRoot, const std::string& real) {
  auto rel = Rel(Clean(realRoot), Clean(real));
  if (!rel || *rel == ".") return std::string();
  std::string at = Clean(realRoot), shown;
  for (std::string_view element : SplitPath(*rel)) {
    const bool isFirst = shown.empty();
    at = JoinPath({at, element});
    shown = isFirst ? std::string(element) : shown + "/" + std::string(element);
    auto isGit = isGitDirectory(at);
    if (!isGit) return Fail(isGit.error());
    if (*isGit) return fmt::format("inside {}, the git directory of another repository", shown);
    if (element.starts_with('.') && !(isFirst && element == ".dornic"))
      return fmt::format("inside the hidden directory {}", shown);
  }
  return std::string();
}

}  // namespace

Result<std::string> StoreDirRefusal(const std::string& realRoot, const std::vector<std::string>& gitDirs,
                                    const std::string& real) {
  if (!IsInside(realRoot, real)) return std::string("outside the working tree");
  for (const std::string& dir : gitDirs)
    if (IsInside(dir, real)) return std::string("inside the git directory");
  if (Clean(real) == Clean(realRoot)) return std::string("the working tree's root");
  for (const std::string& dir : gitDirs)
    if (IsInside(real, dir)) return std::string("which holds the git directory");
  return placeRefusal(realRoot, real);
}

}  // namespace dornic::platform
