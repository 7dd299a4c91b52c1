// Whole runs of the built dornic over the generated store (10,000 Issues,
// 1,000 Notes) that read every node file: check, prime, whose slowest
// source is the same store check, and fmt --check. Each run spawns the
// program in the store's directory with its output sent to the null
// device; the median of 15 runs is the figure. The first run of the program
// builds the index, so it comes before any timing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "spawn.h"
#include "storegen.h"
#include "testutil/dornic.h"

namespace dornic {
namespace {

// The generated store with its index built by a first run.
const std::string& storeDir() {
  static const std::string* dir = [] {
    auto* s = new bench::GeneratedStore;
    bench::Generate(*s);
    bench::spawnAndWait(testutil::DornicBinary(), {"list"}, s->dir.Path());
    return &s->dir.Path();
  }();
  return *dir;
}

void runDornic(benchmark::State& state, const std::vector<std::string>& args, int wantCode) {
  bench::runWhole(state, testutil::DornicBinary(), args, storeDir(), wantCode);
}

// The generated store has problems (a ring of deps, Refs to files that are
// not there), so check exits 1 after listing them all.
void BM_Check(benchmark::State& state) { runDornic(state, {"check"}, 1); }
void BM_CheckJSON(benchmark::State& state) { runDornic(state, {"check", "--json"}, 1); }
void BM_Prime(benchmark::State& state) { runDornic(state, {"prime"}, 0); }
// Every generated file is canonical: nothing would change.
void BM_FmtCheck(benchmark::State& state) { runDornic(state, {"fmt", "--check"}, 0); }

#define WHOLE_RUN(fn) \
  BENCHMARK(fn)->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond)
WHOLE_RUN(BM_Check);
WHOLE_RUN(BM_CheckJSON);
WHOLE_RUN(BM_Prime);
WHOLE_RUN(BM_FmtCheck);

}  // namespace
}  // namespace dornic

BENCHMARK_MAIN();
