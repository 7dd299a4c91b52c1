// Whole runs of the built dornic over the generated store (10,000 Issues,
// 1,000 Notes) with a warm index: the views an agent asks for while it
// works (context, dep list, dep graph, know tree, know search) beside show
// for scale. Each run spawns the program in the store's directory with its
// output sent to the null device; the median of 25 runs is the figure.
//
// Apart from them, show on a store whose node files were all written in the
// second its first refresh ran, as when a clone or a checkout is followed at
// once by a command: the runs are timed from 2 s later. The first of them
// is reported alone, as it may pay what the later ones are spared.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/dep.h"
#include "index/index.h"
#include "index/nodes.h"
#include "spawn.h"
#include "storegen.h"
#include "testutil/dornic.h"

namespace dornic {
namespace {

// A generated store whose index the first run built; the runs timed find
// it current.
bench::GeneratedStore* newIndexedStore() {
  auto* s = new bench::GeneratedStore;
  bench::Generate(*s);
  bench::spawnAndWait(testutil::DornicBinary(), {"list"}, s->dir.Path());
  return s;
}

bench::GeneratedStore& warmStore() {
  static bench::GeneratedStore* g = newIndexedStore();
  return *g;
}

void runDornic(benchmark::State& state, const std::string& dir, const std::vector<std::string>& args) {
  const std::string binary = testutil::DornicBinary();
  for (auto _ : state)
    if (bench::spawnAndWait(binary, args, dir) != 0) {
      state.SkipWithError("dornic failed");
      break;
    }
}

void runWarm(benchmark::State& state, const std::vector<std::string>& args) {
  runDornic(state, warmStore().dir.Path(), args);
}

// t0001 depends on t0002 and t0008-c2; t0000 and its children depend on it.
void BM_Show(benchmark::State& state) { runWarm(state, {"show", "t0001"}); }
void BM_Context(benchmark::State& state) { runWarm(state, {"context", "t0001"}); }
void BM_DepList(benchmark::State& state) { runWarm(state, {"dep", "list", "t0001"}); }
void BM_DepListDepth2(benchmark::State& state) { runWarm(state, {"dep", "list", "t0001", "--depth", "2"}); }
void BM_DepGraph(benchmark::State& state) { runWarm(state, {"dep", "graph"}); }
void BM_DepGraphOf(benchmark::State& state) { runWarm(state, {"dep", "graph", "t0001"}); }
void BM_KnowTree(benchmark::State& state) { runWarm(state, {"know", "tree", "--depth", "1"}); }
// Every generated Note's title is "Note <n>", so all 1,000 are hits.
void BM_KnowSearchEveryNote(benchmark::State& state) { runWarm(state, {"know", "search", "note"}); }

#define WHOLE_RUN(fn) \
  BENCHMARK(fn)->Iterations(1)->Repetitions(25)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond)
WHOLE_RUN(BM_Show);
WHOLE_RUN(BM_Context);
WHOLE_RUN(BM_DepList);
WHOLE_RUN(BM_DepListDepth2);
WHOLE_RUN(BM_DepGraph);
WHOLE_RUN(BM_DepGraphOf);
WHOLE_RUN(BM_KnowTree);
WHOLE_RUN(BM_KnowSearchEveryNote);

// The parts of dep graph, in this process on the warm store: the index
// opened and refreshed, the graph of every Issue with its entries, and the
// flowchart of the open ones as text.
void BM_IndexOpenUnchanged(benchmark::State& state) {
  auto st = store::Open(warmStore().dir.Path());
  for (auto _ : state)
    if (!index::Open(*st, index::ModeRefresh)) {
      state.SkipWithError("index open failed");
      break;
    }
}

void BM_EntryGraphOfAll(benchmark::State& state) {
  auto st = store::Open(warmStore().dir.Path());
  auto ix = index::Open(*st, index::ModeRefresh);
  for (auto _ : state) benchmark::DoNotOptimize(index::MakeEntryGraph(**ix));
}

void BM_FlowchartText(benchmark::State& state) {
  auto st = store::Open(warmStore().dir.Path());
  auto ix = index::Open(*st, index::ModeRefresh);
  auto graph = index::MakeEntryGraph(**ix);
  for (auto _ : state) benchmark::DoNotOptimize(cli::flowchartResult(*graph, graph->ShownBy("", false), false));
}

#define IN_PROCESS(fn) BENCHMARK(fn)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
IN_PROCESS(BM_IndexOpenUnchanged);
IN_PROCESS(BM_EntryGraphOfAll);
IN_PROCESS(BM_FlowchartText);

// Stamps every file under .dornic with the present time, as a checkout
// writing them all does, and runs show at once: its refresh starts in the
// files' second.
void writeAllNow(const std::string& root) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root + "/.dornic"))
    if (e.is_regular_file() && e.path().extension() == ".md") utimensat(AT_FDCWD, e.path().c_str(), nullptr, 0);
  bench::spawnAndWait(testutil::DornicBinary(), {"show", "t0001"}, root);
}

bench::GeneratedStore& racyStore() {
  static bench::GeneratedStore* g = newIndexedStore();
  return *g;
}

// Each repetition stamps the files anew, waits 2 s and times one show: the
// first show after the racy refresh.
void BM_ShowAfterRacyRefreshFirst(benchmark::State& state) {
  const std::string dir = racyStore().dir.Path();
  const std::string binary = testutil::DornicBinary();
  for (auto _ : state) {
    writeAllNow(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    auto begin = std::chrono::steady_clock::now();
    int rc = bench::spawnAndWait(binary, {"show", "t0001"}, dir);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    if (rc != 0) {
      state.SkipWithError("dornic failed");
      break;
    }
  }
}
BENCHMARK(BM_ShowAfterRacyRefreshFirst)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The shows that follow the first one, with no file changed since.
void BM_ShowAfterRacyRefreshLater(benchmark::State& state) {
  static const bool isPrepared = [] {
    const std::string dir = racyStore().dir.Path();
    writeAllNow(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    return bench::spawnAndWait(testutil::DornicBinary(), {"show", "t0001"}, dir) == 0;
  }();
  if (!isPrepared) {
    state.SkipWithError("dornic failed");
    return;
  }
  runDornic(state, racyStore().dir.Path(), {"show", "t0001"});
}
WHOLE_RUN(BM_ShowAfterRacyRefreshLater);

}  // namespace
}  // namespace dornic

BENCHMARK_MAIN();
