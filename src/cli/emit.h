#pragma once
// The output step every command body ends in, and what feeds its warnings:
// the Tree-lock warning after a run that wrote, the caller's ancestry, the
// holder process of a new lock, and the Issues changed on other branches.

#include <optional>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "output/result.h"

namespace dornic::cli {

// Refuses --kv for a result without a KV form, names the command in the
// result's failure, puts the run's warnings in front of the result's own
// (index findings, write warnings, the Tree-lock warning), and renders it.
// A failure carried by the result comes back marked as written. A render
// that fails after the run wrote says "the change was made; writing its
// output failed: CAUSE".
platform::Result<> emit(app& a, cmdline::Command& cmd, output::Result result);

// The warning about another session's Tree lock after this run wrote, or
// about a lock record that cannot be read or renewed; empty for none.
std::string lockWarning(app& a);

// The caller's ancestor processes, read once per run.
const std::vector<Process>& callerAncestry(app& a);

// The nearest ancestor that is not a shell or launcher: the program on whose
// behalf this run takes a lock.
std::optional<Process> holderProcess(app& a);

// result with the Issues under pathspecs changed on other branches and the
// scan's warnings; unchanged when skipped, under --kv, or without pathspecs.
output::Result addElsewhere(app& a, output::Result result, bool isSkipped, const std::vector<std::string>& pathspecs);

}  // namespace dornic::cli
