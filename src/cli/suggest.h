#pragma once
// Did-you-mean proposals of the command line: synonyms of subcommands, the
// closest flag name for an unknown long flag, and close ids for a name that
// resolves to nothing.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "output/error.h"

namespace dornic::cli {

// The subcommand that a common synonym stands for in the group ("get" for
// "show" under the root, "ls" for "tree" under know), when the group has it;
// empty otherwise.
std::string synonymSubcommand(const cmdline::Command& group, std::string_view word);

// An unknown long flag as a usage error proposing the closest flag; any
// other flag failure unchanged.
platform::Error unknownFlagError(cmdline::Command& cmd, const platform::Error& failure);

// The flag names of cmd (its own, then inherited; hidden ones left out) near
// typed, sorted.
std::vector<std::string> nearFlagNames(const cmdline::Command& cmd, std::string_view typed);
// The closest of them, or empty.
std::string closestFlagName(const cmdline::Command& cmd, std::string_view typed);

// The not_found failure of a resolution failure, with close ids as its
// suggestions, and whether it concerns the argument (false: an index failure
// that must end the command).
std::pair<output::Error, bool> notFoundFailure(app& a, const platform::Error& failure, idKind kind);

// Up to three names of the kind close to arg; none without an open index.
platform::Result<std::vector<std::string>> closestIDs(app& a, idKind kind, std::string_view arg);

}  // namespace dornic::cli
