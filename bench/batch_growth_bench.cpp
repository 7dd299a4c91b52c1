// Whole runs of the built program that write many files at once, on
// generated stores of 1,000, 10,000 and 100,000 Issues (a tenth as many
// Notes) with a warm index: one apply file of 100 or 1,000 creates, into an
// empty store and into each generated store, and the HTML export of each
// store. Every figure is the median of its repetitions. The 100,000-Issue
// store takes minutes to generate; leave it out with
// --benchmark_filter=-/100000 (or select it alone with /100000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "storegen.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

#include "spawn.h"

namespace dornic {
namespace {

// The generated store of issues Issues, made once per process and indexed
// by a first run.
bench::GeneratedStore& warmStore(int issues) {
  static std::map<int, std::unique_ptr<bench::GeneratedStore>> stores;
  auto& g = stores[issues];
  if (!g) {
    g = std::make_unique<bench::GeneratedStore>();
    bench::Generate(*g, issues);
    bench::spawnAndWait(testutil::DornicBinary(), {"list"}, g->dir.Path());
  }
  return *g;
}

// An apply file of count creates with ids that no earlier batch used, every
// tenth a child of the create before it.
std::string createsFile(int count, int batch) {
  std::string out;
  for (int i = 0; i < count; i++) {
    std::string id = fmt::format("b{}-n{:04}", batch, i);
    out += fmt::format("- op: create\n  id: {}\n  title: Batch {} item {}\n  body: Made by batch {}.\n  label: [batch]\n",
                       id, batch, i, batch);
    if (i % 10 == 9) out += fmt::format("  parent: b{}-n{:04}\n", batch, i - 1);
  }
  return out;
}

// Times one apply of a file of count creates in dir; false when it failed.
bool timedApply(benchmark::State& state, const std::string& dir, int count, int batch) {
  const std::string file = dir + fmt::format("/batch-{}.yaml", batch);
  testutil::WriteFile(file, createsFile(count, batch));
  auto start = std::chrono::steady_clock::now();
  int rc = bench::spawnAndWait(testutil::DornicBinary(), {"apply", file}, dir);
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (rc == 0) return true;
  state.SkipWithError("dornic apply failed");
  return false;
}

// Arguments: the creates of the batch. Each repetition starts from a new
// store.
void BM_ApplyIntoEmpty(benchmark::State& state) {
  for (auto _ : state) {
    testutil::TempDir dir;
    testutil::InitRepo(dir.Path());
    if (!store::Init(dir.Path())) {
      state.SkipWithError("init failed");
      break;
    }
    if (!timedApply(state, dir.Path(), static_cast<int>(state.range(0)), 0)) break;
  }
}

// Arguments: the Issues of the store, the creates of the batch. Each
// repetition adds its batch to the store the earlier ones grew; the batch
// file is written in the store's directory, outside its tracked files.
void BM_ApplyIntoStore(benchmark::State& state) {
  const std::string dir = warmStore(static_cast<int>(state.range(0))).dir.Path();
  static int batch = 0;
  for (auto _ : state)
    if (!timedApply(state, dir, static_cast<int>(state.range(1)), ++batch)) break;
}

// Arguments: the Issues of the store.
void BM_ExportHTML(benchmark::State& state) {
  const std::string dir = warmStore(static_cast<int>(state.range(0))).dir.Path();
  const std::string site = dir + "/site";
  for (auto _ : state) {
    if (bench::spawnAndWait(testutil::DornicBinary(), {"export", "--html", site}, dir) != 0) {
      state.SkipWithError("dornic export failed");
      break;
    }
  }
}

#define WHOLE(fn) \
  BENCHMARK(fn)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)
// The exports run first, while each store holds only its generated Issues.
WHOLE(BM_ExportHTML)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
WHOLE(BM_ApplyIntoEmpty)->UseManualTime()->Arg(100)->Arg(1000);
WHOLE(BM_ApplyIntoStore)->UseManualTime()->Args({1000, 100})->Args({1000, 1000})->Args({10000, 100})->Args({10000, 1000})
    ->Args({100000, 100})->Args({100000, 1000});

}  // namespace
}  // namespace dornic

BENCHMARK_MAIN();
