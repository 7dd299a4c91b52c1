#pragma once
// The git merge driver of Issue files: the Log merge of issue::MergeFile
// bound to git's three-way text merge and to the three files git hands a
// merge driver. Merge writes the result over the ours file; merged text that
// still holds conflict markers is written all the same.

#include <string>
#include <string_view>

#include "gitx/merge.h"
#include "issue/logmerge.h"
#include "platform/error.h"

namespace dornic::mergedriver {

// The temporary files of one text merge are named by the version's index.
inline constexpr int inputBase = 0;
inline constexpr int inputOurs = 1;
inline constexpr int inputTheirs = 2;
inline constexpr unsigned inputPermissions = 0600;

struct MergeResult {
  bool hasConflict = false;
  // The file whose read or replacement failed; empty for other failures.
  std::string failedPath;
  platform::Error err;
};

// Reads the three files whole (a plain read: any size, links followed),
// merges them and replaces the file at oursPath with the result, keeping its
// mode and every byte. A read or replace failure names its path and carries
// the operation's error unwrapped; a merge failure names no path. Nothing is
// written when anything fails.
MergeResult Merge(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                  const gitx::MergeLabels& labels);

// The Log merge of three texts with git's text merge.
platform::Result<issue::MergedText> MergeVersions(std::string_view base, std::string_view ours,
                                                  std::string_view theirs, const gitx::MergeLabels& labels);

// A text merge that writes the three texts to the files "0", "1" and "2"
// (mode 0600, created exclusively, links not followed) in a new private
// directory "dornic-merge-<digits>" (mode 0700) of $TMPDIR, or /tmp when it
// is unset, and runs git merge-file on them. The directory goes away on
// every way out; a failure to remove it is joined to the error returned.
issue::TextMerge gitTextMerge(const gitx::MergeLabels& labels);

}  // namespace dornic::mergedriver
