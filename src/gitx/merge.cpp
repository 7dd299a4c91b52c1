/*
 * Runs git's three-way file merge and reads the unmerged entries of the index. MergeFile builds
 * and runs its command itself, because the shared run helper turns any non-zero exit into an
 * Error, while here exit codes up to maxConflictExit still carry a merged text. UnmergedFiles uses
 * the shared helper and folds git's one record per stage into one entry per path.
 */
#include "gitx/merge.h"

#include <fmt/format.h>

#include "gitx/parse.h"
#include "platform/format.h"
#include "platform/process.h"

namespace dornic::gitx {

Result<Merged> MergeFile(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                         const MergeLabels& labels) {
  // The three -L labels apply to the files by position, so their order (ours, base, theirs) must
  // match the order of the paths at the end.
  std::vector<std::string> args = {"merge-file", "-p",     "-L",     labels.ours, "-L",      labels.base,
                                   "-L",         labels.theirs, oursPath, basePath, theirsPath};
  auto cmd = gitCommand("", args);
  if (!cmd) return platform::Fail(cmd.error());
  auto out = platform::Run(*cmd);
  if (!out) return platform::Fail(startError(args, out.error()));
  if (out->exitCode > maxConflictExit)
    return platform::Fail(platform::Error::Make<Error>(std::move(args), std::move(out->err),
                                                       platform::ExitFailure(out->exitCode, out->signal)));
  return Merged{std::move(out->out), out->exitCode != 0};
}

Result<std::vector<UnmergedFile>> UnmergedFiles(const std::string& dir, const std::vector<std::string>& pathspecs) {
  std::vector<std::string> args = {"ls-files", "-u", "-z", "--full-name", "--"};
  for (const std::string& p : pathspecs) args.push_back(":(top)" + p);
  auto out = run(dir, args);
  if (!out) return platform::Fail(out.error());
  std::vector<UnmergedFile> files;
  for (std::string_view record : nulRecords(*out)) {
    std::size_t tab = record.find('\t');
    // In "100644 ID 2", a tab and "a b.txt", the part before the tab gives three fields; the path
    // is cut at the tab instead, so its spaces survive.
    std::vector<std::string_view> f = fields(record.substr(0, tab));
    if (tab == std::string_view::npos || f.size() != unmergedEntryFields)
      return platform::Fail(platform::New(
          fmt::format("git ls-files -u in {}: unexpected entry {}", dir, platform::Quote(record))));
    std::string_view path = record.substr(tab + 1);
    std::string* stage = nullptr;
    // Records of one path follow each other in git's listing, so comparing with the last entry is
    // enough to group them. The reference and the stage pointer are taken after the push, which
    // may move the elements.
    if (files.empty() || files.back().path != path) files.push_back(UnmergedFile{.path = std::string(path), .base = {}, .ours = {}, .theirs = {}});
    UnmergedFile& file = files.back();
    if (f[2] == "1") stage = &file.base;
    if (f[2] == "2") stage = &file.ours;
    if (f[2] == "3") stage = &file.theirs;
    if (!stage)
      return platform::Fail(platform::New(
          fmt::format("git ls-files -u in {}: unexpected stage in {}", dir, platform::Quote(record))));
    *stage = f[1];
  }
  return files;
}

}  // namespace dornic::gitx
