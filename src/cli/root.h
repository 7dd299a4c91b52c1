#pragma once
// The root command with every command registered under it, the adapter of
// command bodies, the dispatcher of the root and the groups, the failures of
// unknown commands, and the help and usage layouts.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "output/error.h"

namespace dornic::cli {

using cmdline::Command;

// The annotation that tells preparation what to open: "store", "refresh",
// "rebuild", or nothing when absent.
inline constexpr std::string_view indexAnnotation = "dornic-index";
// The annotation of a command that may write node files: it takes the
// store's write lock before its index is opened and holds it to its output
// (unless its --dry-run is given). Its value is "" or batchArgument, for a
// command whose argument names a batch to read before the lock.
inline constexpr std::string_view writesAnnotation = "dornic-writes";
inline constexpr std::string_view batchArgument = "batch-argument";

using commandBody = std::function<platform::Result<>(Command&, const std::vector<std::string>&)>;

std::unique_ptr<Command> newRootCommand(app& a);

// The body the framework runs: body's failure passes as the Error it is or
// wraps, any other failure becomes an "invalid" Error with its text.
cmdline::Body runE(commandBody body);

// Any arguments, and a body that fails an argument as an unknown command,
// prints the help without --json and refuses --json.
void withSubcommandDispatch(app& a, Command& group);

// "unknown command %q for %q", with a synonym or a near subcommand name as
// its suggestion.
output::Error unknownCommandError(Command& group, std::string_view word);

// The flag-error function of every command: a mistyped subcommand followed
// by flags is the unknown command; otherwise unknownFlagError.
platform::Error unknownCommandOnFlagError(Command& cmd, const platform::Error& failure);

// Whether a subcommand of group has the name or alias word.
bool namesSubcommand(const Command& group, std::string_view word);

// The help of a command: short help, usage, then the long help.
std::string helpLayout(Command& cmd);
// "Usage:", available commands, examples, flags, global flags and the
// closing "Use ..." line, parts separated by blank lines.
std::string usageLayout(Command& cmd);

// A command with its use text and short help.
std::unique_ptr<Command> newCommand(std::string use, std::string shortHelp);

std::unique_ptr<Command> newVersionCommand(app& a);
std::unique_ptr<Command> newCheckCommand(app& a);
std::unique_ptr<Command> newMergeDriverCommand(app& a);
std::unique_ptr<Command> newReindexCommand(app& a);
std::unique_ptr<Command> newUICommand(app& a);

}  // namespace dornic::cli
