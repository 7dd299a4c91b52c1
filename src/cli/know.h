#pragma once
// The constructors of the know group's subcommands, one a file.

#include <memory>

#include "cli/app.h"
#include "cmdline/command.h"

namespace dornic::cli {

std::unique_ptr<cmdline::Command> newKnowAddCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowMvCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowRmCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowSearchCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowSeedCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowShowCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowTreeCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowUpdateCommand(app& a);
std::unique_ptr<cmdline::Command> newKnowVerifyCommand(app& a);

}  // namespace dornic::cli
