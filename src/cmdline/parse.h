#pragma once
// The steps of a run that completion requests share with Execute.

#include <string>
#include <utility>
#include <vector>

#include "cmdline/command.h"

namespace dornic::cmdline {

// The command that the leading words name, and the arguments without those
// words. Flags and the values of flags that take one are passed over; the
// search stops at a leaf, at a word that names no subcommand, or at "--".
std::pair<Command*, std::vector<std::string>> FindCommand(Command& root, const std::vector<std::string>& args);

// Sets the flags of cmd (its own and the inherited ones) from args and
// answers the positional arguments. "--" ends the flags; a lone "-" is a
// positional; a flag that takes a value takes the next word whatever it
// looks like; a boolean takes --x or --x=<bool>. Fails with a FlagError.
Result<std::vector<std::string>> ParseFlags(Command& cmd, const std::vector<std::string>& args);

// Adds the help flag to every command and the help, completion and hidden
// completion request commands to the root; Execute does it on its first run.
void PrepareTree(Command& root);

}  // namespace dornic::cmdline
