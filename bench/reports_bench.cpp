// The reports on the generated store of the index benchmarks (10,000 Issues,
// 1,000 Notes): the Ready order with default options, and the scan of other
// branches in a repository with no other recent branch and with 20 recent
// unmerged branches that change 10 Issues each.
#include <benchmark/benchmark.h>

#include <memory>

#include "briefing/ready.h"
#include "elsewhere/elsewhere.h"
#include "index/index.h"
#include "storegen.h"

namespace dornic::bench {
namespace {

GeneratedStore& readyStore() {
  static GeneratedStore* g = [] {
    auto* s = new GeneratedStore;
    Generate(*s);
    return s;
  }();
  return *g;
}

std::unique_ptr<index::Index> mustOpen(const store::Store& st) {
  auto ix = index::Open(st, index::ModeRefresh);
  if (!ix) {
    fmt::print(stderr, "open: {}\n", ix.error().Message());
    std::abort();
  }
  return std::move(*ix);
}

// The generated store's dependencies keep every Issue from being Ready, so
// the list is empty; the work of judging is the same.
bool failed(benchmark::State& state, const platform::Result<std::pair<std::vector<briefing::ReadyItem>, briefing::Judgement>>& got) {
  if (got && got->second.Verdicts.size() == 8000) return false;
  state.SkipWithError(got ? "not every open Issue was judged" : got.error().Message().c_str());
  return true;
}

// Repeated calls on one open handle, as a long-lived caller (the UI) makes.
void BM_ReadyListJudged(benchmark::State& state) {
  auto ix = mustOpen(readyStore().st);
  for (auto _ : state) {
    auto got = briefing::ReadyListJudged(*ix, readyStore().st.Config, {});
    if (failed(state, got)) break;
    benchmark::DoNotOptimize(got);
  }
  (void)ix->Close();
}
BENCHMARK(BM_ReadyListJudged)->Unit(benchmark::kMillisecond);

// The first call on a freshly opened handle, as one command makes it (the
// open itself not timed).
void BM_ReadyListJudgedFirstCall(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto ix = mustOpen(readyStore().st);
    state.ResumeTiming();
    auto got = briefing::ReadyListJudged(*ix, readyStore().st.Config, {});
    if (failed(state, got)) break;
    benchmark::DoNotOptimize(got);
    state.PauseTiming();
    (void)ix->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReadyListJudgedFirstCall)->Unit(benchmark::kMillisecond)->Iterations(20);

// The generated store committed on main; with branches, each of 20 recent
// branches changes 10 open Issues of its own.
GeneratedStore& gitStore(bool withBranches) {
  static GeneratedStore* plain = nullptr;
  static GeneratedStore* branched = nullptr;
  GeneratedStore*& g = withBranches ? branched : plain;
  if (g) return *g;
  g = new GeneratedStore;
  Generate(*g);
  const std::string& root = g->dir.Path();
  testutil::Git(root, {"add", "-A"});
  testutil::Git(root, {"commit", "-q", "-m", "store"});
  if (withBranches)
    for (int b = 0; b < 20; b++) {
      testutil::Git(root, {"checkout", "-q", "-b", fmt::format("work-{:02}", b)});
      for (int i = 0; i < 10; i++) Edit(g->open[b * 10 + i], b + 1);
      testutil::Git(root, {"commit", "-q", "-am", fmt::format("work {}", b)});
      testutil::Git(root, {"checkout", "-q", "main"});
    }
  return *g;
}

elsewhere::Options scanOptions(const GeneratedStore& g) {
  return {g.dir.Path(), g.st.IssuesPathspec(), 30, std::chrono::system_clock::now(),
          {".dornic/issues", ".dornic/issues-closed"}, {}};
}

void BM_ScanNoOtherBranch(benchmark::State& state) {
  auto opts = scanOptions(gitStore(false));
  for (auto _ : state) {
    auto r = elsewhere::Scan(opts);
    if (!r.Entries.empty() || !r.Warnings.empty()) {
      state.SkipWithError("the scan found something");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ScanNoOtherBranch)->Unit(benchmark::kMillisecond);

void BM_Scan20Branches(benchmark::State& state) {
  auto opts = scanOptions(gitStore(true));
  for (auto _ : state) {
    auto r = elsewhere::Scan(opts);
    if (r.Entries.size() != 200 || !r.Warnings.empty()) {
      state.SkipWithError("the scan did not find 200 entries");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Scan20Branches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dornic::bench

BENCHMARK_MAIN();
