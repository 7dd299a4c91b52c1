#pragma once
// The helpers of the administration commands (check, fmt, export, reindex,
// upgrade, merge-driver, recap) that their unit tests reach.

#include <string>
#include <vector>

#include "gitx/merge.h"
#include "output/result.h"

namespace dornic::cli {

// merge-driver's argument positions, git's %O %A %B %P %S %X %Y.
inline constexpr int mergeDriverMinArgs = 4;
inline constexpr int mergeDriverMaxArgs = 7;
inline constexpr int mergeArgBase = 0;
inline constexpr int mergeArgOurs = 1;
inline constexpr int mergeArgTheirs = 2;
inline constexpr int mergeArgPath = 3;
inline constexpr int mergeArgBaseLabel = 4;
inline constexpr int mergeArgOursLabel = 5;
inline constexpr int mergeArgTheirsLabel = 6;

// The conflict-marker labels: each given label that is not empty and not
// one of git's placeholders "%S", "%X", "%Y"; otherwise the path followed by
// " (base)", " (ours)" or " (theirs)".
gitx::MergeLabels mergeLabelsFrom(const std::vector<std::string>& args);
// Merges the three files, replacing ours, into a result of kind "merge".
output::Result mergeDriverResult(const std::vector<std::string>& args);

}  // namespace dornic::cli
