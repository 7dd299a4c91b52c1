// Whole runs of the built program on the generated store (10,000 Issues,
// 1,000 Notes) with a warm index, in the store's directory: show of one
// Issue, with and without the scan of other branches, list flat and as an
// outline, and the first 50 open Issues. Each figure is the median of 25
// runs. Beside them, the parts of one run done inside this process: opening
// the store, opening and refreshing the index of an unchanged store, and the
// command's own work.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "index/entries.h"
#include "index/index.h"
#include "index/resolve.h"
#include "output/stream.h"
#include "storegen.h"
#include "store/store.h"
#include "testutil/dornic.h"

#include "spawn.h"

namespace dornic {
namespace {

bench::GeneratedStore& warmStore() {
  static bench::GeneratedStore* g = [] {
    auto* s = new bench::GeneratedStore();
    bench::Generate(*s);
    // The first run builds the index; the runs timed find it current.
    bench::spawnAndWait(testutil::DornicBinary(), {"list"}, s->dir.Path());
    return s;
  }();
  return *g;
}

void runWhole(benchmark::State& state, const std::vector<std::string>& args) {
  const std::string dir = warmStore().dir.Path();
  const std::string binary = testutil::DornicBinary();
  for (auto _ : state) {
    if (int rc = bench::spawnAndWait(binary, args, dir); rc != 0) {
      state.SkipWithError("dornic failed");
      break;
    }
  }
}

void BM_Show(benchmark::State& state) { runWhole(state, {"show", "t0001"}); }
void BM_ShowNoElsewhere(benchmark::State& state) { runWhole(state, {"show", "t0001", "--no-elsewhere"}); }
void BM_List(benchmark::State& state) { runWhole(state, {"list"}); }
void BM_ListNoElsewhere(benchmark::State& state) { runWhole(state, {"list", "--no-elsewhere"}); }
void BM_ListTree(benchmark::State& state) { runWhole(state, {"list", "--tree"}); }
// The first page of the open Issues, as a person or an agent asks for it.
void BM_ListOpenFirst50(benchmark::State& state) { runWhole(state, {"list", "--status", "open", "--limit", "50"}); }

// The parts of a run, in this process.
void BM_StoreOpen(benchmark::State& state) {
  const std::string dir = warmStore().dir.Path();
  for (auto _ : state) benchmark::DoNotOptimize(store::Open(dir));
}

void BM_IndexOpenUnchanged(benchmark::State& state) {
  auto st = store::Open(warmStore().dir.Path());
  for (auto _ : state) {
    auto ix = index::Open(*st, index::ModeRefresh);
    if (!ix) {
      state.SkipWithError("index open failed");
      break;
    }
  }
}

void BM_ListQuery(benchmark::State& state) {
  auto st = store::Open(warmStore().dir.Path());
  auto ix = index::Open(*st, index::ModeRefresh);
  for (auto _ : state) benchmark::DoNotOptimize(index::List(**ix, index::Filter{}));
}

void BM_RunInProcess(benchmark::State& state, std::vector<std::string> args) {
  const std::string dir = warmStore().dir.Path();
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd) || ::chdir(dir.c_str()) != 0) {
    state.SkipWithError("chdir");
    return;
  }
  std::istringstream in;
  for (auto _ : state) {
    std::ostringstream out, err;
    output::OStream o(out), e(err);
    if (cli::Run(args, in, o, e) != 0) {
      state.SkipWithError("run failed");
      break;
    }
  }
  if (::chdir(cwd) != 0) state.SkipWithError("chdir back");
}

#define WHOLE(fn) BENCHMARK(fn)->Iterations(1)->Repetitions(25)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond)
WHOLE(BM_Show);
WHOLE(BM_ShowNoElsewhere);
WHOLE(BM_List);
WHOLE(BM_ListNoElsewhere);
WHOLE(BM_ListTree);
WHOLE(BM_ListOpenFirst50);
BENCHMARK(BM_StoreOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOpenUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunInProcess, show_no_elsewhere, std::vector<std::string>{"show", "t0001", "--no-elsewhere"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunInProcess, list_no_elsewhere, std::vector<std::string>{"list", "--no-elsewhere"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dornic

BENCHMARK_MAIN();
