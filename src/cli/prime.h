#pragma once
// The session Briefing as prime prints it: the Ready work, the Issues in
// progress, the Tree locks of every worktree with advice for this one, the
// store's health and the agents block, each section only when its source
// could be read, and every source failure as a warning.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "briefing/briefing.h"
#include "cli/app.h"
#include "cmdline/command.h"
#include "output/result.h"

namespace dornic::cli {

// The caller's ancestor processes; asked at most once, and only when this
// worktree's lock names a holder process.
using ancestryFunc = std::function<const std::vector<Process>&()>;

// How many Issues a Ready list of the Briefing shows.
inline constexpr std::size_t primeListCap = 15;

// The Briefing of the working directory at this moment.
output::Result primeResult(const ancestryFunc& ancestry);

// The Briefing's result; an exception while rendering leaves the warnings
// gathered so far and "prime: internal error: WHAT", with empty data and no
// text.
output::Result briefingResult(const briefing::Briefing& b, std::chrono::system_clock::time_point now,
                              const ancestryFunc& ancestry);

// One warning per section failure, in order.
std::vector<std::string> primeWarnings(const std::vector<briefing::Failure>& failures);

// Appends "HEADING: N" (", first 15 shown" when cut) and the indented lines
// of the shown entries; returns the list's count and the shown records.
nlohmann::ordered_json addCappedList(std::string& text, std::string_view heading,
                                     const std::vector<index::Entry>& entries);

// The advice line for this worktree's lock, without its line feed.
std::string worktreeLockLine(const lock::Overview& overview, bool hasDoingStatus, const ancestryFunc& ancestry);

// Every line of text indented by two blanks; empty text stays empty.
std::string indentLines(std::string_view text);

// Renders result as plain text into memory and writes it to standard output
// as the one member "additionalContext" of a JSON object.
platform::Result<> writeAdditionalContext(app& a, cmdline::Command& cmd, output::Result result);

}  // namespace dornic::cli
