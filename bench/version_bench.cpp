// The whole process of `dornic version`: start, build the command tree, print
// and exit. Each run spawns the built program with its output sent to the
// null device; the median of 30 runs is the figure. Beside it, the same run
// inside this process (the command tree built, executed and rendered), and
// the spawn of /bin/true on the same machine for scale.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "output/stream.h"

#include "testutil/dornic.h"
#include "testutil/testutil.h"

extern char** environ;

namespace dornic {
namespace {

int spawnAndWait(const std::string& binary, const std::vector<std::string>& args, const std::string& dir) {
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
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void runVersion(benchmark::State& state, const std::vector<std::string>& args) {
  testutil::TempDir dir;
  const std::string binary = testutil::DornicBinary();
  for (auto _ : state) {
    if (spawnAndWait(binary, args, dir.Path()) != 0) {
      state.SkipWithError("dornic version failed");
      break;
    }
  }
}

void BM_Version(benchmark::State& state) { runVersion(state, {"version"}); }
void BM_SpawnTrue(benchmark::State& state) {
  for (auto _ : state) spawnAndWait("/bin/true", {}, "/");
}
void BM_VersionJSON(benchmark::State& state) { runVersion(state, {"version", "--json"}); }

void BM_VersionInProcess(benchmark::State& state) {
  std::istringstream in;
  for (auto _ : state) {
    std::ostringstream out, err;
    output::OStream o(out), e(err);
    if (cli::Run({"version"}, in, o, e) != 0) {
      state.SkipWithError("version failed");
      break;
    }
  }
}

BENCHMARK(BM_Version)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersionJSON)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnTrue)->Iterations(1)->Repetitions(30)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersionInProcess)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dornic

BENCHMARK_MAIN();
