// The index refresh on a generated store of 10,000 Issues and 1,000 Notes:
// a cold build, refreshes with nothing, 10 and 300 files changed, listing
// the open Issues, the Issue nodes after one edited file, and the walk
// floor every refresh is measured against.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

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

// The floor under every refresh: list every directory of the node roots and
// take the status of every file relative to its open directory. The roots
// are listed on the caller's thread; their subdirectories are then shared
// among 8 threads, each taking whole subtrees. Nothing is parsed or kept
// but a count; a refresh is read as a ratio to this.
long listAndStat(const std::string& dir, std::vector<std::string>* subdirs) {
  long files = 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int fd = ::dirfd(d);
  std::vector<std::string> own;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR) {
      (subdirs != nullptr ? *subdirs : own).push_back(dir + "/" + e->d_name);
    } else {
      struct stat sb;
      if (::fstatat(fd, e->d_name, &sb, AT_SYMLINK_NOFOLLOW) == 0) files++;
    }
  }
  ::closedir(d);
  for (const auto& sub : own) files += listAndStat(sub, nullptr);
  return files;
}

void BM_WalkFloor(benchmark::State& state) {
  std::vector<std::string> roots = Store().st.IssueRoots();
  roots.push_back(Store().st.Root + "/knowledge");
  for (auto _ : state) {
    std::vector<std::string> subdirs;
    long files = 0;
    for (const auto& root : roots) files += listAndStat(root, &subdirs);
    std::atomic<std::size_t> next = 0;
    std::atomic<long> below = 0;
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < 8; i++)
        threads.emplace_back([&] {
          long n = 0;
          for (std::size_t k; (k = next.fetch_add(1)) < subdirs.size();) n += listAndStat(subdirs[k], nullptr);
          below += n;
        });
    }
    if (files + below.load() != 11000) state.SkipWithError("the floor walk did not see every file");
  }
}
BENCHMARK(BM_WalkFloor)->Unit(benchmark::kMillisecond);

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
