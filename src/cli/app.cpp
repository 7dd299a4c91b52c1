#include "cli/app.h"

#include <csignal>

#include "cli/root.h"
#include "cmdline/complete.h"

namespace dornic::cli {

bool isCompletionRequest(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == cmdline::CompleteRequest || args[0] == cmdline::CompleteRequestNoDesc);
}

output::OutputFormat scanFormat(const std::vector<std::string>& args) {
  output::OutputFormat format = output::FormatText;
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--json" || a == "--json=true") return output::FormatJSON;
    if (a == "--kv" || a == "--kv=true") format = output::FormatKV;
  }
  return format;
}

int run(app& a, const std::vector<std::string>& args, std::istream& in) {
  std::unique_ptr<cmdline::Command> root = newRootCommand(a);
  root->SetIn(&in);
  root->SetOut([&a](std::string_view s) { return a.stdOut->Write(s); });
  root->SetErr([&a](std::string_view s) { return a.stdErr->Write(s); });
  cmdline::Command::Execution ex = root->Execute(args);

  platform::Error err = ex.err;
  if (a.issueIndex) {
    auto closed = a.issueIndex->Close();
    a.issueIndex.reset();
    if (!closed && !err) err = output::AsError(closed.error());
  }
  if (ex.command) err = output::InCommand(err, ex.command->CommandPath());

  std::shared_ptr<output::Renderer> renderer = a.renderer;
  if (!renderer) renderer = output::NewRenderer(scanFormat(args), *a.stdOut, *a.stdErr);
  return output::Exit(*renderer, err);
}

int Run(const std::vector<std::string>& args, std::istream& in, output::Stream& out, output::Stream& err) {
  std::signal(SIGPIPE, SIG_IGN);
  app a;
  a.stdOut = &out;
  a.stdErr = &err;
  a.isCompleting = isCompletionRequest(args);
  return run(a, args, in);
}

}  // namespace dornic::cli
