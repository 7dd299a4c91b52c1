// The store check on the generated store of 10,000 Issues and 1,000 Notes
// with 2 Refs each, its agents block current: Run, which stands inside
// every Briefing, and the seed drift warnings.
#include <benchmark/benchmark.h>

#include "agents/block.h"
#include "check/run.h"
#include "check/seedwarn.h"
#include "storegen.h"

namespace dornic::bench {
namespace {

GeneratedStore& Store() {
  static GeneratedStore* g = [] {
    auto* s = new GeneratedStore;
    Generate(*s);
    const store::Store& st = s->st;
    auto ok = agents::Sync(st.WorktreeRoot, st.Config.Agents.File, st.KnowledgeDir(), agents::ShapeOf(st),
                           agents::ModeWrite);
    if (!ok) {
      fmt::print(stderr, "agents block: {}\n", ok.error().Message());
      std::abort();
    }
    return s;
  }();
  return *g;
}

void BM_Run(benchmark::State& state) {
  const store::Store& st = Store().st;
  std::size_t findings = 0;
  for (auto _ : state) {
    auto got = check::Run(st);
    if (!got) {
      state.SkipWithError(got.error().Message().c_str());
      return;
    }
    findings = got->size();
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_Run)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeedWarnings(benchmark::State& state) {
  const store::Store& st = Store().st;
  for (auto _ : state) {
    auto got = check::SeedWarnings(st);
    if (!got) {
      state.SkipWithError(got.error().Message().c_str());
      return;
    }
    benchmark::DoNotOptimize(got->size());
  }
}
BENCHMARK(BM_SeedWarnings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dornic::bench

BENCHMARK_MAIN();
