#pragma once
// The one way this program starts git: the `git` found on an absolute PATH
// entry with exact arguments, no shell, this process's environment with optional locks turned
// off, and both outputs collected whole. A run that exits non-zero becomes an
// Error that keeps git's arguments, its whole standard error and the exit
// failure; a git that cannot start becomes "run git ARGS: cause". Runs share
// nothing, so any number may run at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace dornic::gitx {

using platform::Result;

// A git run that started and ended with a non-zero exit code. Its message is
// "git ARGS: STDERR" with the arguments joined by spaces and the standard
// error trimmed, or the exit failure's text ("exit status 128") when the
// trimmed standard error is empty. It unwraps to the exit failure, a
// platform::ExitError.
class Error : public platform::ErrorValue {
 public:
  Error(std::vector<std::string> args, std::string stderrText, platform::Error err)
      : args(std::move(args)), stderrText(std::move(stderrText)), err(std::move(err)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {err}; }
  // The exit code of the run (128 + signal number for a killed git).
  int ExitCode() const;

  std::vector<std::string> args;  // without the program name
  std::string stderrText;         // exactly as git wrote it
  platform::Error err;            // the exit failure
};

// The exit code of the git run behind err when err is (or wraps) an Error;
// nullopt for any other failure, such as a git that could not start.
std::optional<int> ExitCode(const platform::Error& err);

// The environment of every git process: this process's own, in its order,
// with every GIT_OPTIONAL_LOCKS entry removed and "GIT_OPTIONAL_LOCKS=0"
// appended, so git never takes optional locks (such as refreshing the index
// on `status`) behind the user's back. Nothing else is changed.
std::vector<std::string> commandEnvironment();

// Runs git in dir (empty: the current directory) with the arguments and
// returns its standard output untouched. Input bytes, when given (even
// empty), are git's standard input; otherwise it reads the null device.
Result<std::string> runWithInput(const std::string& dir, std::optional<std::string_view> input,
                                 const std::vector<std::string>& args);
Result<std::string> run(const std::string& dir, const std::vector<std::string>& args);

// The Command that starts git with args in dir (empty: the current
// directory) and this run's environment. The git is the first executable
// file named git on an absolute PATH entry (the default search list when
// PATH is unset), looked up once per run, so a git file committed in a
// repository never runs through ".", an empty or another relative entry.
// No git found fails as startError: "run git ARGS: start git: no such file
// or directory".
Result<platform::Command> gitCommand(const std::string& dir, const std::vector<std::string>& args);

// The failure for a git that could not be started: "run git ARGS: cause".
platform::Error startError(const std::vector<std::string>& args, const platform::Error& cause);

// The arguments joined by single spaces.
std::string joinArgs(const std::vector<std::string>& args);

}  // namespace dornic::gitx
