// The Briefing on the generated store of the index benchmarks (10,000
// Issues, 1,000 Notes), index up to date: what each agent session start
// pays, bounded by its slowest source, the store check.
#include <benchmark/benchmark.h>

#include <memory>

#include "briefing/briefing.h"
#include "index/index.h"
#include "storegen.h"

namespace dornic::bench {
namespace {

GeneratedStore& briefingStore() {
  static GeneratedStore* g = [] {
    auto* s = new GeneratedStore;
    Generate(*s);
    auto ix = index::Open(s->st, index::ModeRefresh);
    if (!ix) {
      fmt::print(stderr, "open: {}\n", ix.error().Message());
      std::abort();
    }
    (void)(*ix)->Close();
    return s;
  }();
  return *g;
}

void BM_Compose(benchmark::State& state) {
  const auto& g = briefingStore();
  for (auto _ : state) {
    auto b = briefing::Compose(g.st.WorktreeRoot, std::chrono::system_clock::now());
    if (!b.Failures.empty() || !b.Work || !b.Health) {
      state.SkipWithError(b.Failures.empty() ? "a section is missing" : b.Failures[0].Err.Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each source alone, in merge order: work, locks, health, elsewhere,
// agents block.
void BM_Source(benchmark::State& state) {
  const auto& g = briefingStore();
  auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    briefing::sourcePart p;
    switch (state.range(0)) {
      case 0: briefing::readWork(g.st, p); break;
      case 1: briefing::readLocks(g.st, p); break;
      case 2: briefing::readHealth(g.st, p); break;
      case 3: briefing::scanElsewhere(g.st, now, p); break;
      default: briefing::readAgentsBlock(g.st, p); break;
    }
    if (!p.part.Failures.empty()) {
      state.SkipWithError(p.part.Failures[0].Err.Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_Source)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dornic::bench

BENCHMARK_MAIN();
