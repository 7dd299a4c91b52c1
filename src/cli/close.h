#pragma once
// Closing Issues for close and finish: one close time per run, the Issues
// already closed left alone, and the Issues each close made Ready.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "ops/closer.h"
#include "output/result.h"

namespace dornic::cli {

// What happened to one argument.
struct closeOutcome {
  std::string id;
  std::string outcome;  // "closed" or "already_closed"
  std::string path;     // working-tree relative, after the run
  std::string etag;
  std::vector<std::string> nowReady;
};

// One argument's outcome, or its failure. notClosed is the id of the Issue
// a failed write left open when the failure names no file of it.
struct closeStep {
  std::optional<closeOutcome> outcome;
  std::optional<output::Error> failure;
  std::string notClosed = {};
};

// The result of closing args in order; a failure that stops the run (the
// index, the Closer, listing names) comes back alone.
platform::Result<output::Result> closeResult(app& a, const std::vector<std::string>& args, std::string_view status,
                                             std::string_view reason);
// One argument: its outcome, its failure, or a failure that stops the run.
platform::Result<closeStep> closeOne(app& a, ops::Closer& closer, std::string_view arg, std::string_view status,
                                     std::string_view reason, std::chrono::sys_seconds closedAt,
                                     std::map<std::string, std::string>& handledPaths);
// "already_closed" with the file's current etag, or the argument's failure.
closeStep alreadyClosed(app& a, closeOutcome outcome);
// When a failed close finds the Issue at the same place under the closed
// root with a closed status (another worktree closed it): that outcome.
std::optional<closeOutcome> closedElsewhere(app& a, const closeOutcome& outcome, const platform::Error& closeErr);

// Called before each argument after the first with its position; tests use
// it to change the store between two arguments.
extern std::function<void(app&, std::size_t)> afterCloseArgument;

}  // namespace dornic::cli
