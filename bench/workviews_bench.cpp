// Whole runs of the built dornic over the generated store (10,000 Issues,
// 1,000 Notes) with a warm index: search for two words, ready, next, dep
// list of every level and dep graph. Each run spawns the program in the
// store's directory with its output sent to the null device; the median of
// 25 runs is the figure. The first run of the program builds the index, so
// it comes before any timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "spawn.h"
#include "storegen.h"
#include "testutil/dornic.h"

namespace dornic {
namespace {

bench::GeneratedStore& store() {
  static bench::GeneratedStore* g = [] {
    auto* s = new bench::GeneratedStore;
    bench::Generate(*s);
    bench::spawnAndWait(testutil::DornicBinary(), {"ready"}, s->dir.Path());
    return s;
  }();
  return *g;
}

// next exits 4 when nothing is Ready, as in this store, where every Issue
// waits for an open one.
void runDornic(benchmark::State& state, const std::vector<std::string>& args, int wantCode = 0) {
  const std::string dir = store().dir.Path();
  const std::string binary = testutil::DornicBinary();
  for (auto _ : state)
    if (bench::spawnAndWait(binary, args, dir) != wantCode) {
      state.SkipWithError("dornic failed");
      break;
    }
}

// Every generated body holds "body" and "edit", so all 10,000 Issues are
// hits (more than the several hundred a busy search finds); "t0042" only
// the bodies of t0042 and its children.
void BM_SearchTwoWords(benchmark::State& state) { runDornic(state, {"search", "body", "edit"}); }
void BM_SearchFewHits(benchmark::State& state) { runDornic(state, {"search", "t0042", "edit"}); }
void BM_Ready(benchmark::State& state) { runDornic(state, {"ready", "--no-elsewhere"}); }
void BM_Next(benchmark::State& state) { runDornic(state, {"next", "--no-elsewhere"}, 4); }
void BM_DepListEveryLevel(benchmark::State& state) { runDornic(state, {"dep", "list", "t0000", "--depth", "0"}); }
void BM_DepGraph(benchmark::State& state) { runDornic(state, {"dep", "graph"}); }
// The process alone, and the process with the store opened and the warm
// index refreshed: dep list refuses a negative depth first thing in its
// body, after the preparation has run.
void BM_Version(benchmark::State& state) { runDornic(state, {"version"}); }
void BM_OpenAndRefresh(benchmark::State& state) { runDornic(state, {"dep", "list", "t0000", "--depth", "-1"}, 2); }

#define WHOLE_RUN(fn) \
  BENCHMARK(fn)->Iterations(1)->Repetitions(25)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond)
WHOLE_RUN(BM_SearchTwoWords);
WHOLE_RUN(BM_SearchFewHits);
WHOLE_RUN(BM_Ready);
WHOLE_RUN(BM_Next);
WHOLE_RUN(BM_DepListEveryLevel);
WHOLE_RUN(BM_DepGraph);
WHOLE_RUN(BM_Version);
WHOLE_RUN(BM_OpenAndRefresh);

}  // namespace
}  // namespace dornic

BENCHMARK_MAIN();
