// Commands registered under their final names, texts, annotations and
// argument rules whose bodies are not written yet: each fails with
// "<command path> is not built yet". A command's own file replaces its
// constructor here when the command is built.

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/know.h"
#include "cli/prepare.h"
#include "cli/root.h"

namespace dornic::cli {

namespace {

platform::Result<> notBuilt(Command& cmd, const std::vector<std::string>&) {
  return platform::Fail(output::Errorf(output::CodeInvalid, "{} is not built yet", cmd.CommandPath()));
}

struct pendingCommand {
  std::string use, shortHelp;
  std::string annotation;  // empty: none
  bool hasKV;
  cmdline::ArgRule args;
};

std::unique_ptr<Command> pending(app& a, pendingCommand p) {
  auto cmd = newCommand(std::move(p.use), std::move(p.shortHelp));
  cmd->Args = std::move(p.args);
  if (!p.annotation.empty()) cmd->Annotations[std::string(indexAnnotation)] = p.annotation;
  cmd->Run = runE(notBuilt);
  if (p.hasKV) withKV(a, *cmd);
  return cmd;
}

}  // namespace

std::unique_ptr<Command> newApplyCommand(app& a) {
  return pending(a, {"apply <file|->", "Apply a file of issue writes, all or none", "refresh", true, cmdline::ExactArgs(1)});
}

std::unique_ptr<Command> newFinishCommand(app& a) {
  return pending(a, {"finish <id|alias|prefix> --reason <text>", "Close an Issue and free this worktree's Tree lock",
                     "refresh", true, cmdline::ExactArgs(1)});
}

std::unique_ptr<Command> newKnowMvCommand(app& a) {
  return pending(a, {"mv <id|alias|prefix> [<new-id>] [--parent <id|alias|prefix|.>] [--if-match <etag>]",
                     "Rename a Note or move it below another", "refresh", false, cmdline::RangeArgs(1, 2)});
}

std::unique_ptr<Command> newKnowRmCommand(app& a) {
  return pending(a, {"rm <id|alias|prefix> [--if-match <etag>]", "Remove a Note that has no children", "refresh", false,
                     cmdline::ExactArgs(1)});
}

std::unique_ptr<Command> newMvCommand(app& a) {
  return pending(a, {"mv <id|alias|prefix> [<new-id>] [--parent <id|alias|prefix|.>] [--if-match <etag>]",
                     "Rename an issue or move it below another", "refresh", true, cmdline::RangeArgs(1, 2)});
}

std::unique_ptr<Command> newPrimeCommand(app& a) {
  return pending(a, {"prime", "Print the session Briefing: ready work, locks, other branches and store health", "", false,
                     cmdline::NoArgs()});
}

std::unique_ptr<Command> newRmCommand(app& a) {
  return pending(a, {"rm <id|alias|prefix> [--if-match <etag>] [--drop-deps]", "Remove an issue that has no children",
                     "refresh", true, cmdline::ExactArgs(1)});
}

std::unique_ptr<Command> newStartCommand(app& a) {
  return pending(a, {"start <id|alias|prefix>", "Claim a Ready Issue and this worktree's Tree lock", "refresh", true,
                     cmdline::ExactArgs(1)});
}

}  // namespace dornic::cli
