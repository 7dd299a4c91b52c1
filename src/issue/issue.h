#pragma once
// The record of one Issue file: its fourteen front matter fields in file
// order, its markdown body, and the file line of each key read. An Issue is a
// value: every change returns a changed copy. Parse and Serialize go through
// the Issue schema; a canonical file reads and writes back byte for byte.
// Parse, Serialize and the accessors may run on any number of threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontmatter/schema.h"
#include "platform/error.h"
#include "platform/rfc3339.h"

namespace dornic::issue {

inline constexpr std::int64_t DefaultPriority = 2;
inline constexpr std::int64_t MinPriority = 0;
inline constexpr std::int64_t MaxPriority = 4;
inline constexpr std::size_t MaxExtKeys = 64;
inline constexpr std::size_t MaxExtValueBytes = 1024;
inline constexpr int minTimestampYear = 0;
inline constexpr int maxTimestampYear = 9999;

// A point in time of the record; nullopt is unset. Files hold whole seconds
// in UTC, so that is what the record keeps.
using Timestamp = std::optional<std::chrono::sys_seconds>;

class Issue;
platform::Result<Issue> Parse(std::string_view path, std::string_view data);

// The body without its Log and the Log itself (see SplitLog).
struct SplitBody {
  std::string rest, log;
};

class Issue {
 public:
  std::string Title;
  std::string Status;
  std::string Type;
  std::int64_t Priority = DefaultPriority;
  std::vector<std::string> Labels;
  std::vector<std::string> Deps;
  std::vector<std::string> Related;
  std::string Plan;
  bool IsStanding = false;
  std::vector<std::string> Aliases;
  Timestamp Created;
  Timestamp Closed;
  std::string Reason;
  // Free extension values, kept in byte order of the keys; empty is none.
  std::map<std::string, std::string> Ext;
  // Everything after the closing front matter fence, LF line ends.
  std::string Body;

  // The canonical file bytes. The record is not checked: validate first.
  std::string Serialize() const;

  // The 1-based file line of a key; 0 when it was absent or the record was
  // not parsed.
  int Line(std::string_view key) const;
  int DepsLine() const { return Line("deps"); }
  int RelatedLine() const { return Line("related"); }
  int PlanLine() const { return Line("plan"); }
  int StandingLine() const { return Line("standing"); }
  int ExtLine() const { return Line("ext"); }
  int AliasesLine() const { return Line("aliases"); }

  // A copy whose body carries one more Log entry "- DATE AUTHOR: TEXT",
  // DATE the calendar date of date in the offset it carries. Each control
  // character of author (C0, DEL, C1) becomes a space and the author is
  // trimmed, so it cannot break the entry's line; the text's further lines
  // become continuation lines. Never fails.
  Issue AppendLog(const platform::Time& date, std::string_view author, std::string_view text) const;

  // The body less the Log's extent (heading to the next "#" or "##"
  // heading, trailing blank lines included), and that extent. Without a Log
  // heading: the whole body and "".
  SplitBody SplitLog() const;

 private:
  friend platform::Result<Issue> Parse(std::string_view path, std::string_view data);
  std::map<std::string, int, std::less<>> lines_;
};

// The Issue schema: noun "an issue", keys in file order.
const frontmatter::Schema<Issue>& IssueSchema();

// Whether key matches [a-z0-9][a-z0-9_-]*.
bool IsExtKey(std::string_view key);

// The problem of one ext entry, or "" when it has none: the key rule first,
// then the value's size in bytes.
std::string extEntryProblem(std::string_view key, std::string_view value);

}  // namespace dornic::issue
