// The ui command: checks its arguments and the terminal, then hands the
// store and index the preparation opened to the terminal UI.

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "cli/commands.h"
#include "output/error.h"
#include "ui/trace.h"

namespace dornic::cli {

namespace {

// Standard input and output must both be terminals, input checked first.
// A command whose input was replaced by a stream has no terminal.
platform::Result<> terminal(Command& cmd) {
  if (cmd.In() != &std::cin || !::isatty(0))
    return platform::Fail(output::Errorf(output::CodeInvalid, "dornic ui needs a terminal: stdin is not a terminal"));
  if (!::isatty(1))
    return platform::Fail(output::Errorf(output::CodeInvalid, "dornic ui needs a terminal: stdout is not a terminal"));
  return {};
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

platform::Result<uiTargetResult> uiTarget(const std::vector<std::string>& args) {
  if (args.size() > 2)
    return platform::Fail(output::UsageErrorf("accepts at most {} args (a tab, then an id), received {}", 2, args.size()));
  if (args.empty()) return uiTargetResult{};
  auto tab = ui::ParseTab(args[0]);
  if (!tab) return platform::Fail(output::UsageErrorf("{}", tab.error().Message()));
  return uiTargetResult{*tab, args.size() > 1 ? args[1] : "", true};
}

platform::Result<> uiTargetRule(Command&, const std::vector<std::string>& args) {
  auto target = uiTarget(args);
  if (!target) return platform::Fail(target.error());
  return {};
}

platform::Result<> uiBody(Command& cmd, const std::vector<std::string>& args) {
  auto target = uiTarget(args);
  if (!target) return platform::Fail(target.error());
  if (auto ok = terminal(cmd); !ok) return ok;
  // A trace path that cannot be opened fails before the screen is taken.
  auto tracer = ui::openTracer(environment("DORNIC_UI_TRACE"));
  if (!tracer) return platform::Fail(tracer.error());
  if (auto err = tracer->close()) return platform::Fail(err);
  // The screen itself (the model, its update loop and the session) is not
  // joined to the command yet.
  return platform::Fail(output::Errorf(output::CodeInvalid, "{} is not built yet", cmd.CommandPath()));
}

}  // namespace dornic::cli
