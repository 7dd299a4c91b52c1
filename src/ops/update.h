#pragma once
// The request of an Issue update (Ops::UpdateIssue) and the body edit that
// Issue and Note updates share.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "issue/issue.h"
#include "ops/create.h"
#include "platform/error.h"

namespace dornic::ops {

// A text of the body (Old) and the text that takes its place.
struct Replacement {
  std::string Old{};
  std::string New{};
};

// Every field is optional; an absent one, and an empty list or map, change
// nothing.
struct IssueUpdate {
  std::optional<std::string> Title{};
  std::optional<std::string> Status{};
  std::optional<std::string> Type{};
  std::optional<std::int64_t> Priority{};
  std::optional<std::string> Plan{};  // the empty text clears the plan
  std::optional<bool> IsStanding{};
  std::vector<std::string> AddLabels{}, RemoveLabels{};
  std::vector<Replacement> Replacements{};
  std::vector<std::string> Appends{};
  std::map<std::string, std::string> SetExt{};
  std::vector<std::string> UnsetExt{};
  TextSource AppendText{};  // one more text to append, read before the file

  // No field present, every list and map empty, no append source.
  bool IsEmpty() const;
};

// The checks of the update's values that read no file: plan name, status,
// type, priority, then the ext keys to set and to unset (ops/checks.h), each
// only when present; the first failure is answered.
platform::Result<> CheckIssueUpdate(const config::Config& cfg, const IssueUpdate& update);

// The replacements in order, each on the body as the ones before left it
// (a failure is a ReplacementError numbered from 1), then each append as a
// block.
platform::Result<std::string> EditBody(std::string_view body, const std::vector<Replacement>& replacements,
                                       const std::vector<std::string>& appends);

// The ext map with the keys set, then the keys unset; unchanged when there
// is nothing to do.
std::map<std::string, std::string> editExt(const std::map<std::string, std::string>& ext,
                                           const std::map<std::string, std::string>& set,
                                           const std::vector<std::string>& unset);

// The update applied to the record as read, in the order standing, status,
// title, type, priority, plan, labels, ext, body.
platform::Result<issue::Issue> applyUpdate(const config::Config& cfg, const IssueUpdate& update,
                                           const issue::Issue& rec);

}  // namespace dornic::ops
