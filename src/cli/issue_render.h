#pragma once
// The shapes in which the commands print Issues: the JSON record of one
// Issue and its full-view extension, the one-line list form, the labelled
// full text and the KEY=VALUE record. All start from an index Entry.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "index/entries.h"
#include "issue/readiness.h"
#include "output/result.h"

namespace dornic::cli {

// The children of an Issue: all of them, and those closed.
struct childrenData {
  int total = 0;
  int closed = 0;
  bool operator==(const childrenData&) const = default;
};

// What a full view adds to an Entry.
struct showFacts {
  std::vector<std::string> related;
  std::optional<issue::Readiness> readiness;
  std::vector<std::string> dependents;
  std::optional<childrenData> children;
};

// The members a caller fills beside the Entry's: the etag, the body (absent
// for none; an empty body asked for is written "") and search excerpts.
struct issueExtras {
  std::string etag;
  std::optional<std::string> body;
  std::vector<std::string> excerpt;
};

// The items as a JSON array; [] for none.
nlohmann::ordered_json stringList(const std::vector<std::string>& items);
// "[a, b]"; empty for no items.
std::string bracketed(const std::vector<std::string>& items);
// Appends a shown body to the field lines: one line feed first unless the
// body begins with one, and a final one unless it ends with one.
void appendBody(std::string& out, std::string_view body);

// The JSON record of one Issue.
nlohmann::ordered_json issueData(const index::Entry& e, const issueExtras& extras = {});
// The record of one Issue in full: issueData, then related, ready,
// blocking, dependents and children.
nlohmann::ordered_json showData(const showFacts& facts, const index::Entry& e, const issueExtras& extras = {});
nlohmann::ordered_json blockerData(const issue::Blocker& b);
nlohmann::ordered_json childrenJSON(const childrenData& c);

// "id  status  Pn  title" per entry, indented two blanks per level below
// the first of roots the path lies under.
std::string issueLines(const std::vector<index::Entry>& entries, const std::vector<std::string>& roots);
// The labelled lines of one Issue, its ext lines, then the body.
std::string issueText(std::string_view etag, std::string_view body, const index::Entry& e, const showFacts& facts);
// "ext.key: value" per field in key order; "ext.key:" for an empty value.
void writeExtLines(std::string& buf, const std::map<std::string, std::string>& ext);
// The eleven pairs of one Issue, then one pair per ext field.
output::KVRecord issueKV(std::string_view etag, const index::Entry& e);
std::vector<std::string> sortedExtKeys(const std::map<std::string, std::string>& ext);
// RFC 3339 in UTC with whole seconds; "" for no time.
std::string formatTimestamp(const issue::Timestamp& t);
// The children of the Issue id, closed ones included; none without any.
platform::Result<std::optional<childrenData>> childProgress(app& a, std::string_view id);
// Why an Issue is not Ready, the reasons joined by "; ".
std::string notReadyReasons(const issue::Readiness& r);

// The category name of an Entry; "" when its status is not configured.
std::string categoryText(const index::Entry& e);

}  // namespace dornic::cli
