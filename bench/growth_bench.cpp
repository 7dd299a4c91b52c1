// How whole runs of the built program grow with the store: the generated
// store of 1,000, 10,000 and 100,000 Issues (one Note per ten Issues), warm
// index, in the store's directory. Each command runs as its own process:
// show of one Issue, the first 50 open Issues, a search of two words every
// body holds (so every Issue is a hit, all printed), ready, check, the
// first command after the index file is removed (the cold build), the HTML
// export, and the create of an Issue at the top and of one below a closed
// Issue. Each figure is the median of the repetitions; peak_rss is the
// largest resident size one run reached.
//
// Generating the 100,000-Issue store takes minutes, so its runs are left
// out unless a filter is given: --benchmark_filter=/100000/ runs them alone,
// --benchmark_filter=. runs every size. DORNIC_BENCH_BINARY names another
// build of the program to time, so two builds compare on the same stores.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "index/index.h"
#include "storegen.h"
#include "testutil/dornic.h"

#include "spawn.h"

namespace dornic {
namespace {

constexpr int kSizes[] = {1000, 10000, 100000};

// The store of the size asked for, warm. Only one store lives at a time:
// the runs of one size are registered together, and the 100,000 store
// alone takes a few hundred megabytes.
std::string binaryUnderTest() {
  const char* other = std::getenv("DORNIC_BENCH_BINARY");
  return other != nullptr && *other != '\0' ? std::string(other) : testutil::DornicBinary();
}

bench::GeneratedStore& storeOf(int issues) {
  static int size = 0;
  static std::unique_ptr<bench::GeneratedStore> g;
  if (size != issues) {
    g.reset();
    g = std::make_unique<bench::GeneratedStore>();
    bench::Generate(*g, issues);
    size = issues;
    // The first run builds the index; the runs timed find it current.
    bench::spawnAndWait(binaryUnderTest(), {"list"}, g->dir.Path());
  }
  return *g;
}

void removeIndex(const store::Store& st) {
  std::string path = index::Path(st);
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

struct Command {
  const char* name;
  std::vector<std::string> args;
  bool isCold = false;      // the index file is removed before each run
  bool isFindingOK = false;  // exit code 1, problems found, is an answer too
  bool isNumbered = false;   // each run adds --id with a number no run used
};

// The arguments of one run of cmd.
std::vector<std::string> runArgs(const Command& cmd) {
  static int runs = 0;
  std::vector<std::string> args = cmd.args;
  if (cmd.isNumbered) {
    args.push_back("--id");
    args.push_back(fmt::format("bench-{}", ++runs));
  }
  return args;
}

// The site is written outside the working tree, into the same directory on
// every run, as a repeated export does.
std::vector<Command> commands(const std::string& siteDir) {
  return {
      {"show", {"show", "t0001"}},
      {"list_open_50", {"list", "--status", "open", "--limit", "50"}},
      {"search_every_body", {"search", "body", "line"}},
      {"ready", {"ready"}},
      // The generated deps run in cycles, which check reports.
      {"check", {"check"}, false, true},
      {"cold_build", {"list", "--status", "open", "--limit", "50"}, true},
      {"export_html", {"export", "--html", siteDir}},
      {"create", {"create", "--title", "Bench", "--body", "b"}, false, false, true},
      // t0001-c3 is closed: its children go into its mirror in the open root.
      {"create_child", {"create", "--title", "Bench", "--body", "b", "--parent", "t0001-c3"}, false, false, true},
  };
}

void runWhole(benchmark::State& state, int issues, const Command& cmd) {
  bench::GeneratedStore& g = storeOf(issues);
  const std::string binary = binaryUnderTest();
  long peakKB = 0;
  for (auto _ : state) {
    if (cmd.isCold) removeIndex(g.st);
    struct rusage usage {};
    auto start = std::chrono::steady_clock::now();
    int rc = bench::spawnAndWait(binary, runArgs(cmd), g.dir.Path(), &usage);
    auto end = std::chrono::steady_clock::now();
    if (rc != 0 && !(rc == 1 && cmd.isFindingOK)) {
      state.SkipWithError("dornic failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    peakKB = std::max(peakKB, usage.ru_maxrss);
  }
  state.counters["peak_rss"] =
      benchmark::Counter(static_cast<double>(peakKB) * 1024, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

// Fewer repetitions where one run takes seconds.
int repetitions(int issues, const Command& cmd) {
  bool isLong = cmd.name == std::string_view("export_html") || cmd.name == std::string_view("check");
  if (issues >= 100000) return isLong ? 3 : 7;
  return isLong ? 5 : 15;
}

void registerAll(const std::string& siteDir) {
  static const std::vector<Command> all = commands(siteDir);
  for (int issues : kSizes)
    for (const Command& cmd : all)
      benchmark::RegisterBenchmark(("Growth/" + std::string(cmd.name) + "/" + std::to_string(issues)).c_str(),
                                   [issues, &cmd](benchmark::State& s) { runWhole(s, issues, cmd); })
          ->Iterations(1)
          ->Repetitions(repetitions(issues, cmd))
          ->ReportAggregatesOnly(true)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace dornic

int main(int argc, char** argv) {
  dornic::testutil::TempDir site;
  dornic::registerAll(site.Path() + "/site");
  std::vector<char*> args(argv, argv + argc);
  bool hasFilter = false;
  for (int i = 1; i < argc; ++i) hasFilter = hasFilter || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
  std::string smallOnly = "--benchmark_filter=/(1000|10000)/";
  if (!hasFilter) args.push_back(smallOnly.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
