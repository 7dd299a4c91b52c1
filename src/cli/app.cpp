#include "cli/app.h"

#include <csignal>

#include "cli/root.h"
#include "cmdline/complete.h"

namespace dornic::cli {

namespace {

// Keeps an object until the process ends. What a program run built (the
// index handle's kept rows and nodes, the command tree) is left to the end
// of the process instead of being freed piece by piece after the answer is
// out. The objects stay reachable from here, so leak checkers do not count
// them.
template <class T>
void keep(std::unique_ptr<T> p) {
  // Never destroyed itself, so it still points at them when the process ends.
  static auto* kept = new std::vector<void*>;
  kept->push_back(p.release());
}

}  // namespace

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

int run(app& a, const std::vector<std::string>& args, std::istream& in, bool isFreed) {
  std::unique_ptr<cmdline::Command> root = newRootCommand(a);
  root->SetIn(&in);
  root->SetOut([&a](std::string_view s) { return a.stdOut->Write(s); });
  root->SetErr([&a](std::string_view s) { return a.stdErr->Write(s); });
  cmdline::Command::Execution ex = root->Execute(args);
  a.heldWrites.reset();
  // A listing the command did not use still ends before the run does.
  if (a.branches) a.branches->Wait();

  platform::Error err = ex.err;
  if (a.issueIndex) {
    auto closed = a.issueIndex->Close();
    if (isFreed) a.issueIndex.reset();
    if (!closed && !err) err = output::AsError(closed.error());
  }
  if (ex.command) err = output::InCommand(err, ex.command->CommandPath());

  std::shared_ptr<output::Renderer> renderer = a.renderer;
  if (!renderer) renderer = output::NewRenderer(scanFormat(args), *a.stdOut, *a.stdErr);
  int code = output::Exit(*renderer, err);
  if (!isFreed) keep(std::move(root));
  return code;
}

namespace {

// A run with its streams: SIGPIPE is ignored from the start, so a closed
// pipe is a failed write.
int runWith(app& a, const std::vector<std::string>& args, std::istream& in, output::Stream& out,
            output::Stream& err, bool isFreed) {
  std::signal(SIGPIPE, SIG_IGN);
  a.stdOut = &out;
  a.stdErr = &err;
  a.isCompleting = isCompletionRequest(args);
  return run(a, args, in, isFreed);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::istream& in, output::Stream& out, output::Stream& err) {
  app a;
  return runWith(a, args, in, out, err, true);
}

int RunProgram(const std::vector<std::string>& args, std::istream& in, output::Stream& out, output::Stream& err) {
  auto a = std::make_unique<app>();
  int code = runWith(*a, args, in, out, err, false);
  keep(std::move(a));
  return code;
}

}  // namespace dornic::cli
