// The ui command: checks its arguments and the terminal, then hands the
// store and index the preparation opened to the terminal UI.

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "cli/app.h"
#include "cli/commands.h"
#include "output/error.h"
#include "ui/model.h"
#include "version.h"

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

platform::Result<> uiBody(app& a, Command& cmd, const std::vector<std::string>& args) {
  auto target = uiTarget(args);
  if (!target) return platform::Fail(target.error());
  if (auto ok = terminal(cmd); !ok) return ok;
  ui::Options opts;
  opts.Store = &*a.store;
  opts.Index = a.issueIndex.get();
  opts.Tab = target->tab;
  opts.ID = target->id;
  opts.IsTabGiven = target->isTabGiven;
  opts.In = 0;
  opts.Out = 1;
  opts.NoColor = !environment("NO_COLOR").empty();
  opts.Version = Version();
  opts.TracePath = environment("DORNIC_UI_TRACE");
  if (auto err = ui::Run(opts)) return platform::Fail(err);
  return {};
}

}  // namespace dornic::cli
