#pragma once
// The helpers of the administration commands (check, fmt, export, reindex,
// upgrade, merge-driver, recap) that their unit tests reach.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/heal.h"
#include "cli/app.h"
#include "diagnose/finding.h"
#include "gitx/merge.h"
#include "nodestore/written.h"
#include "output/result.h"
#include "recap/recap.h"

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


// Merges the Issues a merge split across the two roots, recording a write
// group per rejoined Issue, also when a failure follows.
platform::Result<std::vector<check::Rejoined>> rejoinSplitIssues(app& a);
// Moves every Issue into the root its status belongs to, recording a write
// group and the effect warnings of each move.
platform::Result<std::vector<nodestore::Written>> healIssueRoots(app& a);
// What a raise to format 7 or above did beside the raise.
struct closedRootMigration {
  std::vector<nodestore::Written> moves;
  bool isGitattributesExtended = false;
  std::string refreshedBlockFile;  // the agents file when the block was refreshed
  std::vector<std::string> warnings;
};
// The warning of a .gitattributes that the raise to format 7 could not
// extend, paths relative to the working tree.
std::string gitattributesWarning(const store::Store& st, const platform::Error& err);
// StoreFailure with the working-tree root followed by "/" cut from the
// message: raising the store format and healing the Issue roots write files
// whose failures name them by absolute path.
output::Error relativeStoreFailure(const store::Store& st, const platform::Error& err);
// upgrade's report of a raise from one format to the target, or of none.
output::Result upgradeResult(int from, int target, bool isChanged, const closedRootMigration& m);

// One group of recap's text: its heading, its entries and the detail that
// follows an entry's title after ": " when not empty.
struct recapGroup {
  std::string heading;
  const std::vector<recap::Entry>& entries;
  std::function<std::string(const recap::Entry&)> detail;
};
// Appends "heading: count" and a line per entry; a Log entry of the Issue
// whose line was written last stands under that line, indented.
void writeRecapGroup(std::string& text, const recapGroup& group);
// Each line of a Log entry, the part after its last line feed included,
// indented by four blanks and ended by a line feed.
std::string indentRecapEntry(std::string_view entry);
// The failure of a --since value that names no commit.
output::Error unknownSinceError(std::string_view since);
// recap's report since the --since value, starting after the boundary.
output::Result recapResult(const std::string& since, const std::string& boundary, recap::Report report);

// The JSON record of one finding: path, line, code and message.
nlohmann::ordered_json findingData(const diagnose::Finding& f);
// The physical working directory.
platform::Result<std::string> workingDirectory();
// The texts of the errors, in order.
std::vector<std::string> errorStrings(const std::vector<platform::Error>& errs);

}  // namespace dornic::cli
