#pragma once
// The list command: the named list of ids, the Issue outline (--tree) and
// the flat list, with the checks of their flags.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/outline_text.h"
#include "cmdline/command.h"
#include "index/entries.h"
#include "outline/tree.h"
#include "output/result.h"

namespace dornic::cli {

struct listOptions {
  std::vector<std::string> statuses;
  std::vector<std::string> categories;
  std::vector<std::string> labels;
  std::vector<std::string> noLabels;
  std::vector<std::string> types;
  std::vector<int> priorities;
  std::string parent;
  std::string plan;
  bool isPlanned = false;
  bool isUnplanned = false;
  bool isAll = false;
  bool isElsewhereSkipped = false;
  int limit = 0;
  bool isTree = false;
  int depth = 0;
  // Any filter that selects rows (not --all, --parent, --limit or --depth).
  bool hasRowFilter() const;
};

// The outline while it is built: one text row and one JSON item per row.
struct issueTree {
  outline::Tree<index::Entry> tree;
  std::vector<outlineRow> rows;
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  void add(const outline::Row<index::Entry>& row);
};

// An argument of the named list that names no Issue it can print.
nlohmann::ordered_json missingIssueData(const std::string& id, const std::string& status, const std::string& path);

platform::Result<> checkListValues(app& a, const listOptions& o);
platform::Result<index::Filter> rowFilter(app& a, const listOptions& o);
platform::Result<index::Filter> listFilter(app& a, const listOptions& o);
platform::Result<> checkTreeFlags(cmdline::Command& cmd, const listOptions& o);
platform::Result<> checkNamedFlags(cmdline::Command& cmd);

// The Entry an exact id or Alias names, or the missing record of arg.
struct namedLookup {
  std::optional<index::Entry> entry;
  nlohmann::ordered_json missing;
  std::string line;  // the text line of a missing argument
};
platform::Result<namedLookup> lookupNamedIssue(app& a, const std::string& arg);

platform::Result<output::Result> listNamedResult(app& a, cmdline::Command& cmd, const std::vector<std::string>& args);
platform::Result<output::Result> listFlaggedResult(app& a, cmdline::Command& cmd, const listOptions& o);
platform::Result<output::Result> listResult(app& a, const listOptions& o);
platform::Result<outline::Tree<index::Entry>> issueOutline(app& a, std::vector<index::Entry> entries,
                                                           const listOptions& o);
platform::Result<output::Result> issueTreeResult(app& a, const listOptions& o);

}  // namespace dornic::cli
