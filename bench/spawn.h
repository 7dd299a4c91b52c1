#pragma once
// Runs a program to its end with its output sent to the null device, for
// the benchmarks that time whole runs of the built binary.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace dornic::bench {

// The exit code of binary run with args in dir; -1 when it could not be
// started or did not exit. usage, when given, receives the resources the
// run used (its peak resident size among them).
inline int spawnAndWait(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                        struct rusage* usage = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage own {};
  wait4(pid, &status, 0, usage ? usage : &own);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Times whole runs of binary with args in dir, one per iteration; the
// benchmark stops with an error when a run exits with another code than
// wantCode.
template <class State>
void runWhole(State& state, const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
              int wantCode) {
  for (auto _ : state)
    if (spawnAndWait(binary, args, dir) != wantCode) {
      state.SkipWithError("dornic failed");
      break;
    }
}

}  // namespace dornic::bench
