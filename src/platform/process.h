#pragma once
// Child processes without a shell: exact argv, a working directory, standard
// input from bytes (always a pipe, even when empty) or from the null device,
// standard output and error drained together so neither pipe can fill and
// block the child. Every descriptor this runner opens is close-on-exec, so
// runs on several threads never leak a pipe end into another child. The
// first start ignores SIGPIPE in this process (a closed pipe becomes EPIPE
// instead of killing it); children get the default action back.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::platform {

struct Command {
  std::vector<std::string> argv = {};  // argv[0] is looked up on PATH unless program is given
  std::string dir = {};                // empty: the current directory
  // The whole environment ("KEY=VALUE"); nullopt: this process's own.
  std::optional<std::vector<std::string>> env = {};
  // Bytes for standard input, kept alive by the caller for the run;
  // nullopt: the null device.
  std::optional<std::string_view> input = {};
  // The file to run, found by the caller; empty: argv[0] on PATH. Failures
  // still name argv[0].
  std::string program = {};
};

struct Output {
  std::string out, err;
  int exitCode = 0;  // 128 + signal number when the child was killed by a signal
  int signal = 0;    // the signal that killed the child, or 0
};

// The end of a child that did not exit with 0: "exit status 3", or
// "signal: killed" for a child killed by a signal.
class ExitError : public ErrorValue {
 public:
  ExitError(int exitCode, int signal) : exitCode_(exitCode), signal_(signal) {}
  int Code() const { return exitCode_; }
  int Signal() const { return signal_; }
  std::string Message() const override;

 private:
  int exitCode_, signal_;
};
Error ExitFailure(int exitCode, int signal = 0);

// Runs the command to its end. A child that ran and exited non-zero is not a
// failure here: its exit code is in Output. Failures are spawning or pipe
// errors ("start git: no such file or directory", "chdir /x: not a
// directory"). A child that stops reading its input early is not a failure.
Result<Output> Run(const Command& cmd);

// A child kept running with its pipes exposed, for long-lived conversations
// such as `git cat-file --batch`. The pipes are blocking. The destructor
// closes the pipes and waits.
class Child {
 public:
  static Result<Child> Start(const Command& cmd);  // cmd.input is ignored: stdin is a pipe
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  int StdinFd() const { return in_; }
  int StdoutFd() const { return out_; }
  int StderrFd() const { return err_; }
  void CloseStdin();
  // Closes the remaining pipes and reaps the child; its exit code (128 +
  // signal number when killed by a signal; Signal() then names it).
  Result<int> Wait();
  int Signal() const { return signal_; }

 private:
  Child() = default;
  void reap();
  int pid_ = -1, in_ = -1, out_ = -1, err_ = -1, signal_ = 0;
};

// Starts cmd without waiting for it: standard input from inFd (the null
// device when inFd < 0), standard output and error to outFd and errFd. Only
// these three descriptors reach the child, with SIGPIPE and the signal mask
// at their defaults. The caller reaps the returned process id.
Result<int> Spawn(const Command& cmd, int inFd, int outFd, int errFd);

// The first executable regular file named name in an absolute entry of
// pathList (entries split at ":"). Empty entries, "." and every other
// relative entry are passed over, so a file of the working tree named like
// a program is never started through one while a real program later on the
// list still serves. Fails with the errno error ENOENT when no entry holds
// one, or EACCES when only files that cannot be run were found, as execvp
// does.
Result<std::string> FindOnAbsolutePath(std::string_view pathList, std::string_view name);
// The search list of a process without PATH (confstr's _CS_PATH).
std::string DefaultSearchPath();

// This process's environment as "KEY=VALUE" entries.
std::vector<std::string> Environ();

}  // namespace dornic::platform
