#pragma once
// The constructors of the commands that the root registers, each given the
// run's record, and the bodies of the commands the root builds itself.

#include <memory>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cmdline/command.h"
#include "ui/tab.h"

namespace dornic::cli {

using cmdline::Command;

std::unique_ptr<Command> newAgentsCommand(app& a);
std::unique_ptr<Command> newApplyCommand(app& a);
std::unique_ptr<Command> newCloseCommand(app& a);
std::unique_ptr<Command> newContextCommand(app& a);
std::unique_ptr<Command> newCreateCommand(app& a);
std::unique_ptr<Command> newDepCommand(app& a);
std::unique_ptr<Command> newExportCommand(app& a);
std::unique_ptr<Command> newFinishCommand(app& a);
std::unique_ptr<Command> newFmtCommand(app& a);
std::unique_ptr<Command> newInitCommand(app& a);
std::unique_ptr<Command> newKnowCommand(app& a);
std::unique_ptr<Command> newListCommand(app& a);
std::unique_ptr<Command> newLockCommand(app& a);
std::unique_ptr<Command> newLogCommand(app& a);
std::unique_ptr<Command> newMvCommand(app& a);
std::unique_ptr<Command> newNextCommand(app& a);
std::unique_ptr<Command> newPrimeCommand(app& a);
std::unique_ptr<Command> newReadyCommand(app& a);
std::unique_ptr<Command> newRecapCommand(app& a);
std::unique_ptr<Command> newRelatedCommand(app& a);
std::unique_ptr<Command> newReopenCommand(app& a);
std::unique_ptr<Command> newRmCommand(app& a);
std::unique_ptr<Command> newSearchCommand(app& a);
std::unique_ptr<Command> newShowCommand(app& a);
std::unique_ptr<Command> newStartCommand(app& a);
std::unique_ptr<Command> newUpdateCommand(app& a);
std::unique_ptr<Command> newUpgradeCommand(app& a);

// The bodies of check, merge-driver, reindex and ui, and the argument rule
// of ui without --json.
platform::Result<> checkBody(app& a, Command& cmd, const std::vector<std::string>& args);
platform::Result<> mergeDriverBody(app& a, Command& cmd, const std::vector<std::string>& args);
platform::Result<> reindexBody(app& a, Command& cmd, const std::vector<std::string>& args);
platform::Result<> uiBody(app& a, Command& cmd, const std::vector<std::string>& args);
platform::Result<> uiTargetRule(Command& cmd, const std::vector<std::string>& args);

// What the arguments of ui name: the tab (Ready when none), the id to
// select there, and whether a tab was given. More than two arguments, or a
// first one that is no tab name, is a usage error.
struct uiTargetResult {
  ui::Tab tab = ui::TabReady;
  std::string id;
  bool isTabGiven = false;
};
platform::Result<uiTargetResult> uiTarget(const std::vector<std::string>& args);

}  // namespace dornic::cli
