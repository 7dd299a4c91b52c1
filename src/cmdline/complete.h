#pragma once
// Shell completion: the "completion" command printing a script for bash, zsh
// or fish, and the hidden request commands "__complete" and
// "__completeNoDesc" that the scripts run with the words typed so far. A
// request prints one candidate a line ("value" or "value\tdescription";
// descriptions dropped for __completeNoDesc), then ":<directive>".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/command.h"

namespace dornic::cmdline {

inline constexpr std::string_view CompleteRequest = "__complete";
inline constexpr std::string_view CompleteRequestNoDesc = "__completeNoDesc";

std::unique_ptr<Command> NewCompletionCommand();
std::unique_ptr<Command> NewCompleteRequestCommand(bool withDescriptions);

// The candidates for the last of words (the word under the cursor, possibly
// empty) on the command line made of the words before it: the completer
// registered for the flag whose value is being typed or for the positional
// arguments; otherwise flag names for a word starting with "-", the
// subcommands of a group, or file names.
Completion CompleteWords(Command& root, const std::vector<std::string>& words);

std::string BashScript(std::string_view program);
std::string ZshScript(std::string_view program);
std::string FishScript(std::string_view program);

}  // namespace dornic::cmdline
