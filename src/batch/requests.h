/*
 * Plain data for the two ways to write an issue: a create carries complete values, while an update
 * carries optionals and add or remove lists, so an absent field stays distinct from one set to an
 * empty value.
 */
#pragma once
// The write requests a batch hands to the operation layer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "issue/issue.h"
#include "platform/error.h"

namespace dornic::batch {

struct NewIssue {
  std::string ID, Parent, Title, Status, Type;
  std::optional<std::int64_t> Priority;
  std::vector<std::string> Labels;
  std::string Plan;
  std::vector<std::string> Deps;
  bool IsStanding = false;
  std::map<std::string, std::string> Ext;
  // Calling it produces the text and may fail. A default request holds an empty function, and
  // calling that throws std::bad_function_call.
  std::function<platform::Result<std::string>()> Body;
  std::string Why;
  std::vector<std::string> Acceptance;
  issue::Timestamp Created;
};

struct Replacement {
  std::string Old, New;
};

struct IssueUpdate {
  std::optional<std::string> Title, Status, Type;
  std::optional<std::int64_t> Priority;
  std::optional<std::string> Plan;
  std::optional<bool> IsStanding;
  std::vector<std::string> AddLabels, RemoveLabels;
  std::vector<Replacement> Replacements;
  std::vector<std::string> Appends;
  std::map<std::string, std::string> SetExt;
  std::vector<std::string> UnsetExt;
  std::function<platform::Result<std::string>()> AppendText;
};

}  // namespace dornic::batch
