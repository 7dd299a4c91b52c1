// The terminal UI's redraw on the generated store (10,000 Issues): one key
// through Update, the View and the renderer's bytes at 200 × 60. The
// sidebar and the detail hold the painted rows they would show.
#include <benchmark/benchmark.h>

#include "storegen.h"
#include "index/index.h"
#include "tui/renderer.h"
#include "ui/model.h"

namespace dornic::ui {
namespace {

struct uiBench {
  bench::GeneratedStore g;
  testutil::TempDir user;
  std::unique_ptr<index::Index> ix;

  uiBench() {
    bench::Generate(g);
    auto opened = index::Open(g.st, index::ModeRefresh);
    if (!opened) std::abort();
    ix = std::move(*opened);
  }
  ~uiBench() { (void)ix->Close(); }

  Options options() {
    Options o;
    o.Store = &g.st;
    o.Index = ix.get();
    o.UserConfigPath = user / "config.yaml";
    o.UserStatePath = user / "state.yaml";
    o.UIStatePath = user / "ui-state.yaml";
    o.Version = "1.0.0";
    o.Home = user.Path();
    return o;
  }
};

uiBench& shared() {
  static uiBench b;
  return b;
}

tui::KeyMsg pageKey(bool down) {
  tui::KeyMsg k;
  k.code = down ? tui::KeyPgDown : tui::KeyPgUp;
  return k;
}

// One key that scrolls the detail by a page, then the frame and its bytes.
void BM_RedrawAfterKey(benchmark::State& state) {
  model m = newModel(shared().options());
  m.Update(tui::WindowSizeMsg{200, 60});
  std::vector<std::string> rows;
  for (int i = 0; i < 56; ++i)
    rows.push_back(fmt::format("issue-{}  open  P2  Generated issue number {} with a longer title", i, i));
  m.withSidebar(rows, 0, 10000);
  for (int i = 0; i < 400; ++i)
    m.detail.push_back(m.theme.markdown.Heading.Render("Heading") +
                       fmt::format(" body line {} with some words that fill the detail pane's width", i));
  tui::Renderer renderer;
  renderer.SetSize(200, 60);
  renderer.Frame(m.View());
  bool down = true;
  size_t bytes = 0;
  for (auto _ : state) {
    m.Update(pageKey(down));
    std::string out = renderer.Frame(m.View());
    bytes += out.size();
    benchmark::DoNotOptimize(out);
    down = m.detailOffset < 300 ? down : false;
    if (m.detailOffset == 0) down = true;
  }
  state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RedrawAfterKey)->Unit(benchmark::kMicrosecond);

// The first paint: the model built, the first commands run one after
// another with their answers applied, and the first frame. The Issues
// tab's loader joins the first commands once that tab is built.
void BM_FirstPaint(benchmark::State& state) {
  Options opts = shared().options();
  for (auto _ : state) {
    model m = newModel(opts);
    std::vector<tui::Cmd> pending{m.Init()};
    while (!pending.empty()) {
      tui::Cmd c = pending.back();
      pending.pop_back();
      if (!c) continue;
      if (auto* b = std::get_if<tui::detail::BatchOf>(c.Node())) {
        for (const auto& x : b->cmds) pending.push_back(x);
      } else if (auto* w = std::get_if<tui::detail::Work>(c.Node())) {
        pending.push_back(m.Update(w->run()));
      }
    }
    m.Update(tui::WindowSizeMsg{200, 60});
    benchmark::DoNotOptimize(m.View());
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dornic::ui

BENCHMARK_MAIN();
