/*
 * Filters a caller's list of paths down to those that git's ignore rules match, in at most two git
 * runs. The paths are first put in slash form, and that list stays parallel to the caller's, index
 * by index. A first run finds the submodules above the paths, and the paths inside them are
 * dropped. What remains goes to the second run as NUL-ended input, and its answer is matched back
 * against the slash forms.
 */
#include "gitx/ignore.h"

#include <unordered_set>

#include "gitx/parse.h"
#include "platform/path.h"

namespace dornic::gitx {

namespace {

constexpr std::string_view kGitlinkMode = "160000";

// The gitlinks (submodules) among the leading directories of the paths, with
// one ls-files run; none, and no run, when no path has a directory part.
Result<std::unordered_set<std::string>> submodulesAbove(const std::string& dir, const std::vector<std::string>& paths) {
  std::unordered_set<std::string> dirs;
  std::vector<std::string> args = {"ls-files", "-z", "--stage", "--"};
  for (const std::string& p : paths) {
    // "a/b/c.txt" yields "a" and "a/b" but not the path itself. A slash at index 0 is passed over
    // because its prefix would be empty.
    for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
      if (slash == 0) continue;
      // The set gives each directory one pathspec however many paths share it; "literal" keeps
      // characters such as "*" in a directory name from acting as a pattern.
      if (std::string d = p.substr(0, slash); dirs.insert(d).second) args.push_back(":(top,literal)" + d);
    }
  }
  std::unordered_set<std::string> links;
  if (dirs.empty()) return links;
  auto out = run(dir, args);
  if (!out) return platform::Fail(out.error());
  for (std::string_view record : nulRecords(*out)) {
    std::size_t tab = record.find('\t');
    // A tab after the mode proves that the record is longer than the mode, so the index past it is
    // in range.
    if (tab == std::string_view::npos || !record.starts_with(kGitlinkMode) || record[kGitlinkMode.size()] != ' ')
      continue;
    // A directory pathspec also lists what lies below it, so a gitlink that is not itself one of
    // the collected directories is skipped.
    if (std::string path(record.substr(tab + 1)); dirs.contains(path)) links.insert(std::move(path));
  }
  return links;
}

// Whether the path lies strictly inside one of the submodules.
bool insideSubmodule(std::string_view path, const std::unordered_set<std::string>& links) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    if (links.contains(std::string(path.substr(0, slash)))) return true;
  return false;
}

}  // namespace

Result<std::vector<std::string>> IgnoredPaths(const std::string& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> ignored;
  if (paths.empty()) return ignored;
  std::vector<std::string> slashed;
  slashed.reserve(paths.size());
  for (const std::string& p : paths) slashed.push_back(platform::ToSlash(p));

  auto links = submodulesAbove(dir, slashed);
  if (!links) return platform::Fail(links.error());
  std::string input;
  for (const std::string& p : slashed) {
    if (insideSubmodule(p, *links)) continue;
    input += p;
    input += '\0';
  }
  if (input.empty()) return ignored;

  auto out = runWithInput(dir, input, {"check-ignore", "-z", "--stdin"});
  if (!out) {
    if (ExitCode(out.error()) == noneIgnoredExit) return ignored;
    return platform::Fail(out.error());
  }
  // The views point into *out, which must stay alive and unchanged while hits is used.
  std::unordered_set<std::string_view> hits;
  for (std::string_view p : split(*out, '\0'))
    if (!p.empty()) hits.insert(p);
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (hits.contains(slashed[i])) ignored.push_back(paths[i]);
  return ignored;
}

}  // namespace dornic::gitx
