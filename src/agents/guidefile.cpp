/*
 * Turns a configured name into a guideFile by resolving its links and judging the result against
 * the real root and git's directories. resolveBlockFile builds on resolveGuide and adds the
 * refusals that apply in write mode. readGuide takes a guideFile resolved beforehand and does not
 * look at isOutside itself, so a caller has to test that flag before reading.
 */
#include "agents/guidefile.h"

#include "nodefile/fileinfo.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "platform/realpath.h"
#include "store/store.h"

namespace dornic::agents {

using platform::Fail;
using platform::Result;

// Backslashes go first so that Clean sees real separators: ".\docs\AGENTS.md" becomes
// "./docs/AGENTS.md" and then "docs/AGENTS.md".
std::string slashPath(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return platform::Clean(s);
}

std::string namedGuidePath(const std::string& root, std::string_view name) {
  return platform::JoinPath({root, platform::FromSlash(name)});
}

GitDirs GitDirsOf(const store::Store& st) { return {st.GitDir, st.GitCommonDir}; }

// target already has its links resolved, so root must be resolved too; otherwise a root reached
// through a link would make its own files count as outside.
Result<bool> isInsideTree(const std::string& root, const std::string& target, const GitDirs& git) {
  auto realRoot = platform::RealPath(root);
  if (!realRoot) return Fail(realRoot.error());
  if (!platform::IsInside(*realRoot, target)) return false;
  auto gitDirs = platform::GitDirsApart(*realRoot, {git.GitDir, git.GitCommonDir});
  if (!gitDirs) return Fail(gitDirs.error());
  for (const std::string& dir : *gitDirs)
    if (platform::IsInside(dir, target)) return false;
  return true;
}

Result<guideFile> resolveGuide(const std::string& root, std::string_view name, const GitDirs& git) {
  std::string joined = namedGuidePath(root, name);
  auto real = platform::RealPath(joined);
  if (!real) {
    // No inside test is made for a missing file, so isOutside stays false here; resolveBlockFile
    // makes up for it in write mode.
    if (platform::Is(real.error(), platform::ErrNotExist))
      return guideFile{std::string(name), joined, newFilePermissions, true, false};
    return Fail(real.error());
  }
  auto inside = isInsideTree(root, *real, git);
  if (!inside) return Fail(inside.error());
  if (!*inside) return guideFile{std::string(name), *real, newFilePermissions, false, true};
  auto st = nodefile::Stat(*real);
  if (!st) return Fail(st.error());
  return guideFile{std::string(name), *real, st->Perm(), false, false};
}

namespace {

platform::Error outsideError(std::string_view name, const std::string& target) {
  return MakeError(std::string(name), 0,
                   "links to " + target + ", outside the working tree; the dornic block is not read or written");
}

}  // namespace

Result<guideFile> resolveBlockFile(const std::string& root, std::string_view name, Mode mode, const GitDirs& git) {
  auto file = resolveGuide(root, name, git);
  if (!file) return Fail(platform::Wrap(file.error(), name));
  if (mode != ModeWrite) return file;
  if (file->isOutside) return Fail(outsideError(name, file->path));
  if (file->isMissing) {
    // A path that does not exist cannot be resolved, so its nearest existing directory is judged
    // instead. If "docs" links elsewhere, creating "docs/AGENTS.md" would write outside the tree.
    auto dir = platform::ExistingDirectory(platform::Dir(file->path));
    if (!dir) return Fail(platform::Wrap(dir.error(), name));
    auto inside = isInsideTree(root, dir->Path, git);
    if (!inside) return Fail(platform::Wrap(inside.error(), name));
    if (!*inside) return Fail(outsideError(name, dir->Path));
  }
  return file;
}

Result<std::string> readGuide(const guideFile& file) {
  if (file.isMissing) return std::string();
  auto data = nodefile::ReadRegularFile(file.path);
  if (data) return data;
  const platform::Error& err = data.error();
  // The file can disappear between resolveGuide and this read; that counts as missing, not as a
  // failure.
  if (platform::Is(err, platform::ErrNotExist)) return std::string();
  for (const auto& refusal : {nodefile::ErrNotRegular, nodefile::ErrTooLarge})
    if (platform::Is(err, refusal)) return Fail(MakeError(file.name, 0, refusal.Message()));
  return Fail(platform::Wrap(err, file.name));
}

}  // namespace dornic::agents
