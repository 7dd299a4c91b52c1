#pragma once
// The request and the result of creating an Issue (Ops::CreateIssue).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "nodestore/written.h"
#include "platform/error.h"
#include "tree/errors.h"

namespace dornic::ops {

// A source of body text, called once while the new record is built.
using TextSource = std::function<platform::Result<std::string>()>;

struct NewIssue {
  std::string ID{};
  std::string Parent{};  // a reference; empty for a top-level Issue
  std::string Title{};
  std::string Status{};  // empty: the first status of the todo category
  std::string Type{};    // empty: "task" when declared, else the first type
  std::optional<std::int64_t> Priority{};  // absent: 2
  std::vector<std::string> Labels{};
  std::string Plan{};
  std::vector<std::string> Deps{};  // references; empty texts are ignored
  bool IsStanding = false;
  std::map<std::string, std::string> Ext{};
  TextSource Body{};  // absent: no body text
  std::string Why{};
  std::vector<std::string> Acceptance{};
  std::chrono::sys_seconds Created{};
};

struct CreateResult {
  nodestore::Written Written{};
  tree::Errors Problems{};  // met while placing the file
  bool IsBodyEmpty = false;
  std::string MissingPlan{};  // the plan warning, or empty
};

// The checks of a new Issue's values that read no file, in this order:
// plan name, status, type, priority and ext keys and values (ops/checks.h);
// the first failure is answered. CreateIssue runs them first, and the
// command line before it waits for anything.
platform::Result<> CheckNewIssue(const config::Config& cfg, const NewIssue& req);

// The refusals of the new record that read no file either, which
// CreateIssue makes once the id and the parent passed: a status of a closed
// category (a StatusError answering to ErrCreatedClosed) and a standing
// Issue in the doing category.
platform::Result<> CheckNewRecord(const config::Config& cfg, const NewIssue& req);

// The body of a new Issue: the text as a block when one was given, then a
// "## Why" block when why is not blank, then an "## Acceptance" block of
// one bullet per criterion that is not blank. CR LF become LF.
std::string newIssueBody(std::string_view text, bool isTextGiven, std::string_view why,
                         const std::vector<std::string>& criteria);

}  // namespace dornic::ops
