#pragma once
// Which paths git's ignore rules match, for the Ref checks of Notes. One
// `git check-ignore` run answers for the whole list. Paths inside a git
// submodule are never ignored here: git refuses to judge them and would fail
// the whole run, so they are found first (one `git ls-files` over their
// leading directories) and left out of the query.

#include <string>
#include <vector>

#include "gitx/runner.h"

namespace dornic::gitx {

inline constexpr int noneIgnoredExit = 1;

// The caller's paths (relative to dir, the working-tree root; native or
// slash form) that are ignored, in the caller's order and form; a path given
// twice and ignored is listed twice. No paths run no git.
Result<std::vector<std::string>> IgnoredPaths(const std::string& dir, const std::vector<std::string>& paths);

}  // namespace dornic::gitx
