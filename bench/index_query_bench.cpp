// The reads of the index on a generated store: 10,000 Issues (1,000 at the
// top with 9 children each, 20 % closed, 3 labels, 2 deps, 1 alias and a
// 1 KB body each) and 1,000 Notes with 2 Refs each, written into the index
// the way the refresh writes them.
#include <benchmark/benchmark.h>

#include <random>

#include "index/entries.h"
#include "index/excerpt.h"
#include "index/nodes.h"
#include "index/notes.h"
#include "index/query_fixture.h"
#include "index/resolve.h"
#include "index/search.h"

namespace dornic::index {
namespace {

using testing::Filler;
using testing::IssuePath;
using testing::NotePath;
using testing::QueryStore;

// The fixed seed gives the same 2000 words on every run, so texts built from them stay comparable
// between runs. A length is 3 plus a remainder of 0 to 5, hence 3 to 8 letters. Nothing keeps two
// entries from being the same word.
const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::mt19937 rng(1);
    for (int i = 0; i < 2000; i++) {
      std::string w;
      for (int n = 3 + static_cast<int>(rng() % 6); n > 0; n--) w += static_cast<char>('a' + rng() % 26);
      out.push_back(w);
    }
    return out;
  }();
  return words;
}

// About 1 KB of lines of ten words.
std::string bodyText(std::mt19937& rng) {
  std::string out;
  // The size is tested only between lines, so a body never ends mid-line. A line takes 40 to 90
  // bytes, which puts a body between 1024 and 1113 bytes.
  while (out.size() < 1024) {
    for (int i = 0; i < 10; i++) out += (i ? " " : "") + vocabulary()[rng() % vocabulary().size()];
    out += "\n";
  }
  return out;
}

// A negative child means the top Issue itself: (517, -1) gives issue-517 and (517, 3) gives
// issue-517-3.
std::string issueID(int top, int child) {
  return child < 0 ? "issue-" + std::to_string(top) : "issue-" + std::to_string(top) + "-" + std::to_string(child);
}

void fill(QueryStore& s) {
  std::mt19937 rng(2);
  Filler f(*s.ix);
  int n = 0;
  for (int top = 0; top < 1000; top++) {
    for (int child = -1; child < 9; child++, n++) {
      // n counts tops and children together, ten to a top, so the closed ones are each top (n = 0,
      // 10, ...) and its child 4 (n = 5, 15, ...).
      bool closed = n % 5 == 0;
      std::string id = issueID(top, child);
      std::string rel = child < 0 ? id : issueID(top, -1) + "/" + id;
      // Initializers in braces run left to right, so the title draws from rng before the body
      // does; changing that order changes the generated text. The deps wrap at 1000 and so always
      // name a generated Issue: those of issue-999-3 are issue-0 and issue-1-3.
      f.Issue({.path = IssuePath(rel, closed), .id = id, .parent = child < 0 ? "" : issueID(top, -1),
               .status = closed ? "done" : "open", .title = "Issue " + vocabulary()[rng() % 200] + " " + id,
               .labels = {"area-" + std::to_string(n % 7), "team-" + std::to_string(n % 3), "common"},
               .deps = {issueID((top + 1) % 1000, -1), issueID((top + 2) % 1000, child)},
               .aliases = {"alias-" + id},
               .body = bodyText(rng)});
    }
  }
  for (int i = 0; i < 1000; i++)
    f.Note({.path = NotePath("note-" + std::to_string(i)), .id = "note-" + std::to_string(i),
            .title = "Note about " + vocabulary()[i] + ": part " + std::to_string(i),
            .refs = {"src/a" + std::to_string(i) + ".cpp", "src/b" + std::to_string(i) + ".cpp#f"},
            .body = bodyText(rng)});
  f.Commit();
}

// Built once; removed with its directory when the program ends.
QueryStore& store() {
  static QueryStore s;
  // The initializer of a function-local static runs once, which keeps later calls from filling the
  // store again. It must stay below s, which fill writes to.
  static bool filled = (fill(s), true);
  (void)filled;
  return s;
}

void BM_ResolveByPrefix(benchmark::State& state) {
  // The first call of store() generates everything, so it stays outside the timed loop.
  Index& ix = *store().ix;
  for (auto _ : state) {
    // This is a complete id, and no other generated id begins with it, since children are numbered
    // 0 to 8.
    auto got = Resolve(ix, "issue-517-3");
    if (!got) state.SkipWithError(got.error().Message().c_str());
    benchmark::DoNotOptimize(got);
  }
}

void BM_SearchTwoWordsWithExcerpts(benchmark::State& state) {
  Index& ix = *store().ix;
  std::string text = vocabulary()[10] + " " + vocabulary()[20];
  std::size_t hits = 0;
  for (auto _ : state) {
    auto found = SearchIssues(ix, text);
    if (!found) state.SkipWithError(found.error().Message().c_str());
    std::vector<std::string> paths;
    // Bodies are fetched and excerpted for the first 20 hits at most, while the hits counter
    // reports the full number found.
    for (std::size_t i = 0; i < found->size() && i < 20; i++) paths.push_back((*found)[i].Path);
    auto bodies = Bodies(ix, paths);
    if (!bodies) state.SkipWithError(bodies.error().Message().c_str());
    for (const std::string& p : paths) benchmark::DoNotOptimize(Excerpt((*bodies)[p], text));
    hits = found->size();
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_ResolveNoteByTitle(benchmark::State& state) {
  Index& ix = *store().ix;
  // The text stops before the ": part 700" that ends the stored title, so it is only the beginning
  // of that title.
  std::string title = "Note about " + vocabulary()[700];
  for (auto _ : state) {
    auto got = ResolveNoteByTitle(ix, title);
    if (!got) state.SkipWithError(got.error().Message().c_str());
    benchmark::DoNotOptimize(got);
  }
}

void BM_ListOpenIssues(benchmark::State& state) {
  Index& ix = *store().ix;
  for (auto _ : state) {
    auto got = List(ix, {});
    if (!got) state.SkipWithError(got.error().Message().c_str());
    benchmark::DoNotOptimize(got);
  }
}

void BM_IssueNodesAfterOneEdit(benchmark::State& state) {
  QueryStore& s = store();
  Index& ix = *s.ix;
  (void)IssueNodes(ix);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string id = issueID(round % 1000, 4);
    std::string path = IssuePath(issueID(round % 1000, -1) + "/" + id);
    {
      // The inner block destroys f before timing resumes, leaving just the IssueNodes call
      // measured.
      Filler f(ix);
      f.Remove(path);
      f.Issue({.path = path, .id = id, .parent = issueID(round % 1000, -1), .labels = {"edited"}});
      if (!f.Commit({path})) state.SkipWithError("the kept nodes were not patched");
    }
    round++;
    state.ResumeTiming();
    auto got = IssueNodes(ix);
    if (!got) state.SkipWithError(got.error().Message().c_str());
    benchmark::DoNotOptimize(got);
  }
}

void BM_IssueNodesKept(benchmark::State& state) {
  Index& ix = *store().ix;
  (void)IssueNodes(ix);
  for (auto _ : state) benchmark::DoNotOptimize(IssueNodes(ix));
}
// Benchmarks run in the order they are registered. The one that edits the store comes last, so the
// others read it as fill left it.
BENCHMARK(BM_IssueNodesKept)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ResolveByPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchTwoWordsWithExcerpts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveNoteByTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOpenIssues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueNodesAfterOneEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dornic::index

BENCHMARK_MAIN();
