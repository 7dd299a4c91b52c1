/*
 * Finds the paths of a git working tree and a name for the author, both by running git in the
 * given directory. Discover reads the answer of a single git call by line position; AuthorName
 * starts git only when GIT_AUTHOR_NAME is blank.
 */
#include "gitx/discover.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "gitx/parse.h"
#include "platform/format.h"
#include "platform/path.h"

namespace dornic::gitx {

std::string cleanPath(std::string_view line) {
  return platform::Clean(platform::FromSlash(trimRight(line, "\r")));
}

Result<Paths> Discover(const std::string& dir) {
  auto out = run(dir, {"rev-parse", "--path-format=absolute", "--show-toplevel", "--git-dir", "--git-common-dir"});
  if (!out) {
    // An Error means git ran and refused, so its stderr text goes into the message; a failure of
    // another kind is passed on unchanged.
    auto* gitErr = platform::As<Error>(out.error());
    if (!gitErr) return platform::Fail(out.error());
    return platform::Fail(platform::Wrapped(
        fmt::format("{}: {} ({})", dir, ErrNotWorkTree.Message(), trimSpace(gitErr->stderrText)), {ErrNotWorkTree}));
  }
  std::vector<std::string_view> lines = split(trimRight(*out, "\r\n"), '\n');
  // Paths arrive one a line in the order of the options, so a path that itself holds a line feed
  // raises the count and fails here instead of shifting the others.
  if (lines.size() != discoverOutputs)
    return platform::Fail(
        platform::New(fmt::format("git rev-parse in {}: unexpected output {}", dir, platform::Quote(*out))));

  std::string root = cleanPath(lines[0]);
  char real[PATH_MAX];
  if (!::realpath(root.c_str(), real))
    return platform::Fail(
        platform::Wrap(platform::MakePathError("realpath", root, platform::Errno(errno)), "resolve worktree root"));
  return Paths{platform::Clean(real), cleanPath(lines[1]), cleanPath(lines[2])};
}

Result<std::string> AuthorName(const std::string& dir) {
  auto fromEnv = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(trimSpace(v ? v : ""));
  };
  if (std::string name = fromEnv("GIT_AUTHOR_NAME"); !name.empty()) return name;
  auto out = run(dir, {"config", "user.name"});
  if (out) {
    if (std::string name(trimSpace(*out)); !name.empty()) return name;
  } else if (!platform::As<Error>(out.error())) {
    // A refusal by git, as when user.name is unset, does not stop here but falls through to USER.
    return platform::Fail(out.error());
  }
  if (std::string name = fromEnv("USER"); !name.empty()) return name;
  return platform::Fail(ErrNoAuthor);
}

}  // namespace dornic::gitx
