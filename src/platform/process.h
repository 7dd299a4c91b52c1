#pragma once
// Child processes without a shell: exact argv, a working directory, standard
// input from bytes (always a pipe, even when empty) or from the null device,
// standard output and error drained together so neither pipe can fill and
// block the child.

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace dornic::platform {

struct Command {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::string dir;                // empty: the current directory
  // The whole environment ("KEY=VALUE"); nullopt: this process's own.
  std::optional<std::vector<std::string>> env;
  // Bytes for standard input; nullopt: the null device.
  std::optional<std::string> input;
};

struct Output {
  std::string out, err;
  int exitCode = 0;  // 128 + signal number when the child was killed by a signal
};

// Runs the command to its end. A child that ran and exited non-zero is not a
// failure here: its exit code is in Output. Failures are spawning or pipe
// errors ("start git: no such file or directory").
Result<Output> Run(const Command& cmd);

// A child kept running with its pipes exposed, for long-lived conversations
// such as `git cat-file --batch`. The destructor closes the pipes and waits.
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
  // Closes the remaining pipes and reaps the child; its exit code.
  Result<int> Wait();

 private:
  Child() = default;
  int pid_ = -1, in_ = -1, out_ = -1, err_ = -1;
};

// This process's environment as "KEY=VALUE" entries.
std::vector<std::string> Environ();

}  // namespace dornic::platform
