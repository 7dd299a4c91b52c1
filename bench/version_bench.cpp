// The whole process of `dornic version`: start, build the command tree, print
// and exit. Each run spawns the built program with its output sent to the
// null device; the median of 30 runs is the figure. Beside it, the same run
// inside this process (the command tree built, executed and rendered), and
// the spawn of /bin/true on the same machine for scale.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "output/stream.h"

#include "spawn.h"

#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic {
namespace {

using bench::spawnAndWait;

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
