#include "gitx/runner.h"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "gitx/parse.h"

namespace dornic::gitx {

std::string joinArgs(const std::vector<std::string>& args) { return fmt::format("{}", fmt::join(args, " ")); }

std::string Error::Message() const {
  std::string_view text = trimSpace(stderrText);
  if (text.empty()) return fmt::format("git {}: {}", joinArgs(args), err.Message());
  return fmt::format("git {}: {}", joinArgs(args), text);
}

int Error::ExitCode() const {
  auto* exit = platform::As<platform::ExitError>(err);
  return exit ? exit->Code() : -1;
}

std::optional<int> ExitCode(const platform::Error& err) {
  if (auto* e = platform::As<Error>(err)) return e->ExitCode();
  return std::nullopt;
}

std::vector<std::string> commandEnvironment() {
  // glibc's getenv takes the first entry of a name, so an inherited entry
  // must go rather than merely be outvoted by a later one.
  std::vector<std::string> env = platform::Environ();
  std::erase_if(env, [](const std::string& e) { return e.starts_with("GIT_OPTIONAL_LOCKS="); });
  env.emplace_back("GIT_OPTIONAL_LOCKS=0");
  return env;
}

platform::Error startError(const std::vector<std::string>& args, const platform::Error& cause) {
  return platform::Wrapped(fmt::format("run git {}: {}", joinArgs(args), cause.Message()), {cause});
}

namespace {

// The lookup is kept for the PATH it was made for: a run sees one PATH, so
// it looks git up once; only a test that changes PATH looks again.
Result<std::string> gitProgram() {
  static std::mutex mu;
  static std::optional<std::string> lookedUpFor;
  static Result<std::string> found;
  const char* env = std::getenv("PATH");
  std::string path = env ? env : platform::DefaultSearchPath();
  std::lock_guard lock(mu);
  if (lookedUpFor != path) {
    found = platform::FindOnAbsolutePath(path, "git");
    if (!found) found = platform::Fail(platform::Wrap(found.error(), "start git"));
    lookedUpFor = std::move(path);
  }
  return found;
}

}  // namespace

Result<platform::Command> gitCommand(const std::string& dir, const std::vector<std::string>& args) {
  auto program = gitProgram();
  if (!program) return platform::Fail(startError(args, program.error()));
  platform::Command cmd{.dir = dir, .env = commandEnvironment(), .program = *program};
  cmd.argv.reserve(args.size() + 1);
  cmd.argv.emplace_back("git");
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  return cmd;
}

Result<std::string> runWithInput(const std::string& dir, std::optional<std::string_view> input,
                                 const std::vector<std::string>& args) {
  auto cmd = gitCommand(dir, args);
  if (!cmd) return platform::Fail(cmd.error());
  cmd->input = input;
  auto out = platform::Run(*cmd);
  if (!out) return platform::Fail(startError(args, out.error()));
  if (out->exitCode != 0)
    return platform::Fail(
        platform::Error::Make<Error>(args, std::move(out->err), platform::ExitFailure(out->exitCode, out->signal)));
  return std::move(out->out);
}

Result<std::string> run(const std::string& dir, const std::vector<std::string>& args) {
  return runWithInput(dir, std::nullopt, args);
}

}  // namespace dornic::gitx
