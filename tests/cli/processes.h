#pragma once
// Processes of the end-to-end tests: a program started with its output
// going to files, waited for later, and the file operations that a run of
// the crash helper traced (DORNIC_CRASH_TRACE).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {

// The exit status of a run of the crash helper that DORNIC_CRASH_MODE=exit
// ended.
constexpr int killedStatus = 86;

// One process started with its output going to the files base + ".out" and
// base + ".err".
class started {
 public:
  // inFd, when not -1, is the standard input.
  started(const std::string& repo, const std::vector<std::string>& env, std::vector<std::string> argv,
          const std::string& base, int inFd = -1)
      : out_(base + ".out"), err_(base + ".err") {
    platform::Command cmd{std::move(argv), repo, env, {}};
    int outFd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errFd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto pid = platform::Spawn(cmd, inFd, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    EXPECT_TRUE(pid.has_value());
    pid_ = pid ? *pid : -1;
  }
  pid_t Pid() const { return pid_; }
  // Whether the process has ended; once it has, Wait answers at once.
  bool HasEnded() {
    if (!isEnded_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) isEnded_ = true;
    return isEnded_;
  }
  // Waits for the process: its wait status.
  int Status() {
    while (!isEnded_ && ::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    isEnded_ = true;
    return status_;
  }
  // Waits for the process: its outcome, or exit code -1 when a signal ended it.
  testutil::Outcome Wait() {
    const int status = Status();
    return {testutil::ReadFile(out_), testutil::ReadFile(err_), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool isEnded_ = false;
};

// One file operation of a traced run of the crash helper.
struct TracedOp {
  long n = 0;
  std::string name;
  std::vector<std::string> paths;
};

// The operations the trace file at path holds, in order: each line
// "<number> <name> <path>...".
inline std::vector<TracedOp> ReadTrace(const std::string& path) {
  std::vector<TracedOp> ops;
  std::istringstream in(testutil::ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    TracedOp op;
    words >> op.n >> op.name;
    for (std::string p; words >> p;) op.paths.push_back(p);
    ops.push_back(std::move(op));
  }
  return ops;
}

// The number of the first of ops numbered above after, named name, one of
// whose paths matches; 0 for none.
inline long FirstOpOf(const std::vector<TracedOp>& ops, std::string_view name,
                      const std::function<bool(std::string_view)>& matches, long after = 0) {
  for (const TracedOp& op : ops)
    if (op.n > after && op.name == name)
      for (const std::string& p : op.paths)
        if (matches(p)) return op.n;
  return 0;
}

}  // namespace dornic::cli
