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

Result<std::string> ExistingDirectory(const std::string& dir) {
  std::string at = dir;
  for (;;) {
    auto real = RealPath(at);
    if (real) return real;
    if (!Is(real.error(), ErrNotExist)) return real;
    std::string parent = Dir(at);
    if (parent == at) return real;
    at = parent;
  }
}

bool IsInside(const std::string& root, const std::string& target) {
  auto rel = Rel(root, target);
  if (!rel) return false;
  return *rel == "." || IsLocal(*rel);
}

}  // namespace dornic::platform
