/*
 * Plans and carries out the change of one file below a root. The planning step resolves the
 * directory, reads the file and passes its content to the caller's merge; the resulting plan holds
 * everything the write needs. Installing and inspecting share that step, so both report the same
 * outcome for the same file state, and installing alone goes on to write.
 */
#include "hooks/file.h"

#include <fmt/format.h>

#include "nodefile/atomic_write.h"
#include "nodefile/read.h"
#include "platform/path.h"
#include "platform/realpath.h"

namespace dornic::hooks {

using platform::Fail;
using platform::Result;

std::string_view Text(Status status) { return status == Status::Added ? "added" : "present"; }

Result<worktreeFile> readWorktreeFile(const std::string& path, const std::string& displayPath) {
  auto data = nodefile::ReadRegularFile(path);
  if (data) return worktreeFile{std::move(*data), false};
  const platform::Error& err = data.error();
  // A missing file is an ordinary result: the merge sees empty content, and the flag later selects
  // creation over replacement.
  if (platform::Is(err, platform::ErrNotExist)) return worktreeFile{{}, true};
  // For these two refusals the error carries the refusal's own short message rather than the full
  // text of the failure.
  for (const auto& refusal : {nodefile::ErrNotRegular, nodefile::ErrTooLarge})
    if (platform::Is(err, refusal)) return Fail(MakeError(displayPath, 0, refusal.Message()));
  return Fail(MakeError(displayPath, 0, err.Message()));
}

Result<plan> planFile(const std::string& root, std::string_view displayPath, const mergeFunc& merge) {
  std::string display(displayPath);
  std::string joined = platform::JoinPath({root, platform::FromSlash(displayPath)});
  auto dir = platform::ExistingDirectory(platform::Dir(joined));
  if (!dir) return Fail(MakeError(display, 0, dir.error().Message()));
  // The root is resolved as well, because a root reached through a link would otherwise not appear
  // to contain the resolved directory.
  auto realRoot = platform::RealPath(root);
  if (!realRoot) return Fail(MakeError(display, 0, realRoot.error().Message()));
  if (!platform::IsInside(*realRoot, dir->Path))
    return Fail(MakeError(display, 0,
                          "links to " + dir->Path + ", outside the working tree; the file is not read or written"));
  // The path is rebuilt from the resolved directory, so reading and writing use the location that
  // was just checked. If only "a" exists for "a/b/f", the resolved "a" is joined with the missing
  // "b" and the name "f".
  std::string path = platform::JoinPath({dir->Path, dir->Missing, platform::Base(joined)});
  auto file = readWorktreeFile(path, display);
  if (!file) return Fail(file.error());
  auto merged = merge(file->content);
  if (!merged) return Fail(merged.error());
  return plan{merged->status, {path, display, std::move(merged->content), file->isMissing}};
}

Result<Status> installFile(const std::string& root, std::string_view displayPath, const mergeFunc& merge) {
  auto p = planFile(root, displayPath, merge);
  if (!p) return Fail(p.error());
  // Returning here leaves an unchanged file untouched, with no rewrite of identical bytes.
  if (p->status == Status::Present) return Status::Present;
  if (auto w = writeWorktreeFile(p->write); !w) return Fail(w.error());
  return Status::Added;
}

Result<Status> inspectFile(const std::string& root, std::string_view displayPath, const mergeFunc& merge) {
  auto p = planFile(root, displayPath, merge);
  if (!p) return Fail(p.error());
  return p->status;
}

Result<> writeWorktreeFile(const pendingWrite& w) {
  if (w.isMissing) return nodefile::WriteFileAtomic(w.path, w.content);
  auto replaced = nodefile::ReplaceFileVerbatim(w.path, w.content);
  if (!replaced) return Fail(MakeError(w.displayPath, 0, replaced.error().Message()));
  return {};
}

}  // namespace dornic::hooks
