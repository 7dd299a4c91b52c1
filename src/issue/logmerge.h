#pragma once
// The three-way merge of an Issue file that merges its Logs entry by entry.
// Two branches that each append Log entries to the same Issue would collide
// in a line-based merge; MergeFile instead cuts each version's Log out, puts
// a one-line placeholder in its place, lets the caller's line-based text
// merge handle the rest of the file, merges the three Logs as sets of
// entries, and puts the merged Log back where the placeholder landed.
// Whenever that cannot be done safely (a Log holding more than lead and
// entries, a version holding the placeholder, a merged text that lost the
// placeholder or holds it twice), the result is the plain text merge of the
// three versions as given.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "issue/log.h"
#include "platform/error.h"

namespace dornic::issue {

// Stands in for a Log while the rest of the file is merged. A version that
// already holds it is merged as plain text.
inline constexpr std::string_view logMergePlaceholder = "dornicLogMergePlaceholder9f4c2e7a1b";

struct MergedText {
  std::string content;     // the merged bytes, with conflict markers when conflicts remain
  bool conflicts = false;  // conflict hunks remain
};

// A line-based three-way merge of base, ours and theirs, in this order.
using TextMerge =
    std::function<platform::Result<MergedText>(std::string_view base, std::string_view ours, std::string_view theirs)>;

// Merges three versions of an Issue file. The merged Log uses CR LF when ours
// holds CR LF anywhere, LF otherwise. The only error is one textMerge
// returned, unchanged.
platform::Result<MergedText> MergeFile(std::string_view base, std::string_view ours, std::string_view theirs,
                                       const TextMerge& textMerge);

// The data with the Log's bytes, heading up to the end of its last non-blank
// line, replaced by the placeholder.
std::string withPlaceholder(const LogSection& log, std::string_view data);

// Both present or both absent, with equal entries; heading, lead and offsets
// are not compared.
bool equalsLog(const LogSection& a, const LogSection& b);

// The merged Log: one side's whole Log when the other left its entries as in
// base; otherwise ours' heading and lead (theirs' when ours has no Log, or no
// entries while theirs has some) with the entries merged.
LogSection mergeLogs(const LogSection& base, const LogSection& ours, const LogSection& theirs);

// The entries of ours less those theirs removed, interleaved by date with the
// entries only theirs added; each side keeps its order, ours first on equal
// dates.
std::vector<std::string> mergeEntries(const std::vector<std::string>& base, const std::vector<std::string>& ours,
                                      const std::vector<std::string>& theirs);

struct HunkLines {
  std::vector<bool> inHunk;  // the line lies in a conflict hunk, markers included
  std::vector<bool> closes;  // the line is the ">>>>>>> " marker that closes one
};

// For each of the first count lines of merged (cut after each line feed),
// whether it lies in a conflict hunk and whether it closes one.
HunkLines hunkLines(std::string_view merged, std::size_t count);

// The merged text with placeholder lines taken out of conflict hunks, so a
// conflict that holds the placeholder on both sides cannot write the Log
// twice. When no placeholder line stands outside the hunks, one is placed
// after an empty line behind the first hunk that held one.
std::string placeholderOutOfHunks(std::string_view merged, std::string_view newline);

}  // namespace dornic::issue
