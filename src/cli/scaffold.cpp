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

std::unique_ptr<Command> newContextCommand(app& a) {
  return pending(a, {"context <id|alias|prefix>", "Show an issue with its deps, plan and the Notes that apply", "refresh",
                     false, cmdline::ExactArgs(1)});
}

std::unique_ptr<Command> newKnowSearchCommand(app& a) {
  return pending(a, {"search <word>...", "Find Notes whose id, title or body contains every word, else some of them",
                     "refresh", false, cmdline::MinimumNArgs(1)});
}

std::unique_ptr<Command> newKnowSeedCommand(app& a) {
  return pending(a, {"seed [[--update] [--dry-run] | --show <id>]",
                     "Add the base set of Notes dornic ships; only --update changes a Note that exists", "refresh", false,
                     cmdline::NoArgs()});
}

std::unique_ptr<Command> newKnowVerifyCommand(app& a) {
  return pending(a, {"verify", "List the Note refs that no longer resolve", "refresh", false, cmdline::NoArgs()});
}

std::unique_ptr<Command> newLogCommand(app& a) {
  return pending(a, {"log <id|alias|prefix> <text>", "Append an entry to an issue's Log", "refresh", true, cmdline::ExactArgs(2)});
}

}  // namespace dornic::cli
