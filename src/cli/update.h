#pragma once
// What update shares with the Note update: whether a run gave any of the
// flags that change the node.

#include <string>
#include <vector>

#include "cmdline/command.h"

namespace dornic::cli {

// Whether at least one of names stood on the command line of cmd.
bool hasAnyFlag(cmdline::Command& cmd, const std::vector<std::string>& names);

}  // namespace dornic::cli
