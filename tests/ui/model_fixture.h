#pragma once
// The fixture of the model tests: a temporary repository with a store and
// its index, the user files in a temporary directory, and helpers that
// build key presses and read frames as plain text.

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/storerepo.h"
#include "testutil/testutil.h"
#include "tui/width.h"
#include "ui/model.h"
#include "ui/scheduler.h"

namespace dornic::ui::testing {

inline tui::KeyMsg key(std::string_view text) {
  tui::KeyMsg k;
  if (text == "esc") k.code = tui::KeyEsc;
  else if (text == "enter") k.code = tui::KeyEnter;
  else if (text == "tab") k.code = tui::KeyTab;
  else if (text == "pgdown") k.code = tui::KeyPgDown;
  else if (text == "pgup") k.code = tui::KeyPgUp;
  else if (text == "down") k.code = tui::KeyDown;
  else if (text == "ctrl+c" || text == "ctrl+l" || text == "ctrl+d" || text == "ctrl+u") {
    k.code = char32_t(text.back());
    k.mods = tui::ModCtrl;
  } else {
    k.text = std::string(text);
    k.code = char32_t(text[0]);
  }
  return k;
}

inline tui::MouseMsg mouseAt(tui::MouseAction action, int x, int y, tui::MouseButton button = tui::MouseButton::Left) {
  tui::MouseMsg m;
  m.action = action;
  m.column = x;
  m.row = y;
  m.button = button;
  return m;
}
inline tui::MouseMsg press(int x, int y) { return mouseAt(tui::MouseAction::Press, x, y); }
inline tui::MouseMsg motion(int x, int y) { return mouseAt(tui::MouseAction::Motion, x, y); }
inline tui::MouseMsg release(int x, int y) { return mouseAt(tui::MouseAction::Release, x, y); }

// The frame as plain text, every row cut of its trailing blanks.
inline std::string plain(const std::string& frame) {
  std::string out, row;
  auto flush = [&] {
    row.erase(row.find_last_not_of(' ') + 1);
    out += row;
  };
  for (char c : tui::Strip(frame)) {
    if (c == '\n') {
      flush();
      out += '\n';
      row.clear();
    } else {
      row += c;
    }
  }
  flush();
  return out;
}

inline std::vector<std::string> rowsOf(const std::string& frame) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (true) {
    size_t end = frame.find('\n', start);
    rows.push_back(frame.substr(start, end - start));
    if (end == std::string::npos) return rows;
    start = end + 1;
  }
}

struct ModelTest : ::testing::Test {
  testutil::TempDir dir;
  store::Store st;
  std::unique_ptr<index::Index> ix;
  Options opts;

  void SetUp() override {
    st = testutil::NewStoreRepo(dir / "repo");
    auto opened = index::Open(st, index::ModeRefresh);
    ASSERT_TRUE(opened) << opened.error().Message();
    ix = std::move(*opened);
    opts.Store = &st;
    opts.Index = ix.get();
    opts.UserConfigPath = dir / "user/config.yaml";
    opts.UserStatePath = dir / "user/state.yaml";
    opts.UIStatePath = dir / "ui-state.yaml";
    opts.NoColor = true;
    opts.Version = "1.2.3";
    opts.Home = std::filesystem::path(st.WorktreeRoot).parent_path().string();
  }
  void TearDown() override {
    if (ix) (void)ix->Close();
  }

  model at(int w, int h) {
    model m = newModel(opts);
    m.Update(tui::WindowSizeMsg{w, h});
    return m;
  }
  void writeUserConfig(std::string_view text) { testutil::WriteFile(opts.UserConfigPath, text); }
};

// The model over files written into the store, its commands run by the
// test in the order it chooses; timers fire only when the test fires them.
struct SettledModelTest : ModelTest {
  std::vector<tui::detail::TimerOf> timers;

  void write(std::string_view rel, std::string_view text) { testutil::WriteFile(st.Root + "/" + std::string(rel), text); }
  void refresh() { ASSERT_TRUE(ix->Refresh().has_value()); }

  // Runs every command the model gives, answers included, until none is
  // left; timers are kept for the test.
  void settle(model& m, tui::Cmd cmd) {
    std::deque<tui::Cmd> work;
    auto add = [&](const tui::Cmd& c) {
      auto l = flatten(c);
      for (auto& w : l.work) work.push_back(w);
      for (auto& t : l.timers) timers.push_back(t);
    };
    add(cmd);
    while (!work.empty()) {
      tui::Cmd next = work.front();
      work.pop_front();
      add(m.Update(run(next)));
    }
  }

  // The work of a command, not run yet.
  static std::vector<tui::Cmd> held(const tui::Cmd& cmd) { return flatten(cmd).work; }

  // Starts the model: every loader answered, and the detail read too.
  model started(int w = 120, int h = 30) {
    model m = at(w, h);
    settle(m, m.Init());
    return m;
  }

  // The tab t with id selected and its detail shown.
  model showing(Tab t, const std::string& id) {
    opts.Tab = t;
    opts.IsTabGiven = true;
    opts.ID = id;
    model m = started();
    EXPECT_EQ(m.issue.id, id);
    return m;
  }

  static void typed(model& m, std::string_view text) {
    for (char c : text) m.Update(key(std::string(1, c)));
  }
};

// A model at w × h with two sidebar rows and a detail of 30 lines.
inline model filled(ModelTest& t, int w, int h) {
  model m = t.at(w, h);
  m.withSidebar({"alpha  open  P2  First", "beta  open  P1  Second"}, 0, 2);
  for (int i = 1; i <= 30; ++i) m.detail.push_back("detail line " + std::to_string(i));
  m.lockText = " lock  free";
  m.lockBadge = lockBadgeFree;
  return m;
}

}  // namespace dornic::ui::testing
