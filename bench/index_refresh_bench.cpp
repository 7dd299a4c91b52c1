// The index refresh on a generated store of 10,000 Issues and 1,000 Notes:
// a cold build, refreshes with nothing, 10 and 300 files changed, listing
// the open Issues, and the Issue nodes after one edited file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include "storegen.h"
#include "index/entries.h"
#include "index/index.h"
#include "index/nodes.h"
#include "tree/walk.h"

namespace dornic::bench {
namespace {

GeneratedStore& Store() {
  static GeneratedStore* g = [] {
    auto* s = new GeneratedStore;
    Generate(*s);
    return s;
  }();
  return *g;
}

std::unique_ptr<index::Index> MustOpen(index::Mode mode = index::ModeRefresh) {
  auto ix = index::Open(Store().st, mode);
  if (!ix) {
    fmt::print(stderr, "open: {}\n", ix.error().Message());
    std::abort();
  }
  return std::move(*ix);
}

void removeIndex() {
  std::string path = index::Path(Store().st);
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

void BM_ColdBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    removeIndex();
    state.ResumeTiming();
    auto ix = MustOpen();
    benchmark::DoNotOptimize(ix->Report().Indexed);
    state.PauseTiming();
    (void)ix->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshNothingChanged(benchmark::State& state) {
  auto ix = MustOpen();
  for (auto _ : state) {
    auto changed = ix->Refresh();
    if (!changed || *changed) state.SkipWithError("refresh found a change");
  }
}
BENCHMARK(BM_RefreshNothingChanged)->Unit(benchmark::kMillisecond);

// What every command pays: a new handle whose opening refresh finds
// nothing changed, with nothing kept from an earlier pass.
void BM_OpenNothingChanged(benchmark::State& state) {
  (void)MustOpen()->Close();
  for (auto _ : state) {
    auto ix = MustOpen();
    benchmark::DoNotOptimize(ix->Report().Indexed);
    state.PauseTiming();
    (void)ix->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenNothingChanged)->Unit(benchmark::kMillisecond);

void refreshEdited(benchmark::State& state, std::size_t count) {
  auto ix = MustOpen();
  static int edit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    edit++;
    for (std::size_t i = 0; i < count; i++) Edit(Store().open[(i * 37) % Store().open.size()], edit);
    state.ResumeTiming();
    auto changed = ix->Refresh();
    if (!changed || !*changed) state.SkipWithError("refresh found no change");
  }
}
void BM_Refresh10Edited(benchmark::State& state) { refreshEdited(state, 10); }
void BM_Refresh300Edited(benchmark::State& state) { refreshEdited(state, 300); }
BENCHMARK(BM_Refresh10Edited)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Refresh300Edited)->Unit(benchmark::kMillisecond)->Iterations(10);

// The node tree's walk alone, which every refresh pass runs twice (Issue
// roots, then the knowledge directory).
void BM_TreeWalkOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto walked = tree::WalkLinked(Store().st.IssueRoots());
    if (!walked) state.SkipWithError("walk failed");
    benchmark::DoNotOptimize(walked->Nodes.size());
  }
}
BENCHMARK(BM_TreeWalkOnly)->Unit(benchmark::kMillisecond);

void BM_ListOpen(benchmark::State& state) {
  auto ix = MustOpen();
  for (auto _ : state) {
    auto got = index::List(*ix, {});
    if (!got) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(got->size());
  }
}
BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond);

void BM_IssueNodesAfterOneEdit(benchmark::State& state) {
  auto ix = MustOpen();
  if (auto nodes = index::IssueNodes(*ix); !nodes) {
    state.SkipWithError(("nodes: " + nodes.error().Message()).c_str());
    return;
  }
  int edit = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    Edit(Store().open[5], ++edit);
    auto changed = ix->Refresh();
    state.ResumeTiming();
    if (!changed || !*changed) {
      state.SkipWithError(changed ? "refresh found no change" : ("refresh: " + changed.error().Message()).c_str());
      break;
    }
    auto nodes = index::IssueNodes(*ix);
    if (!nodes) {
      state.SkipWithError(("nodes: " + nodes.error().Message()).c_str());
      break;
    }
    benchmark::DoNotOptimize(nodes->size());
  }
}
BENCHMARK(BM_IssueNodesAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace dornic::bench

BENCHMARK_MAIN();
