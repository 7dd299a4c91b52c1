// The model over a temporary repository: its first state, the first
// commands, the message dispatch, the frame at several sizes, the polls and
// the way Run ends. Commands are run by the test, one leaf at a time, and
// timers fire only when the test fires them.

#include "ui/model.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testutil/storerepo.h"
#include "testutil/testutil.h"
#include "tui/fake_timers.h"
#include "tui/width.h"
#include "ui/golden_frames.h"
#include "ui/model_fixture.h"
#include "ui/scheduler.h"

namespace dornic::ui {
namespace {

using testing::flatten;
using testing::run;
using testing::ModelTest;
using testing::filled;
using testing::key;
using testing::plain;
using testing::rowsOf;

TEST_F(ModelTest, FirstStateAndFirstCommands) {
  model m = newModel(opts);
  EXPECT_EQ(m.tab, TabReady);
  EXPECT_EQ(m.lockText, " lock  reading");
  EXPECT_EQ(m.worktreePath, "~/repo");
  EXPECT_EQ(m.View(), "");  // no window size yet
  for (std::string_view notice : {m.configNotice, m.stateNotice, m.worktreeStateNotice}) EXPECT_EQ(notice, "");
  EXPECT_TRUE(testutil::Exists(opts.UserConfigPath));  // created from its template

  auto first = flatten(m.Init());
  ASSERT_EQ(first.work.size(), 5u);  // the lock read, then the loaders of the four tabs
  ASSERT_EQ(first.timers.size(), 1u);
  EXPECT_EQ(first.timers[0].after, std::chrono::seconds(1));
  EXPECT_TRUE(first.timers[0].fire({}).Is<tickMsg>());
  EXPECT_EQ(first.others, 0);  // colour off: the background is not asked

  tui::Msg lock = run(first.work[0]);
  ASSERT_TRUE(lock.Is<lockMsg>());
  EXPECT_EQ(lock.As<lockMsg>()->text, " lock  free");
  EXPECT_EQ(lock.As<lockMsg>()->badge, lockBadgeFree);
  m.Update(lock);
  EXPECT_EQ(m.lockText, " lock  free");
}

TEST_F(ModelTest, BackgroundIsAskedOnlyForAutoWithColour) {
  struct Case {
    std::string config;
    bool noColor;
    int asked;
  };
  const Case cases[] = {
      {"", false, 1},
      {"ui:\n  theme: auto\n", false, 1},
      {"ui:\n  theme: dark\n", false, 0},
      {"ui:\n  theme: light\n", false, 0},
      {"", true, 0},
  };
  for (const auto& c : cases) {
    writeUserConfig(c.config);
    opts.NoColor = c.noColor;
    model m = newModel(opts);
    EXPECT_EQ(flatten(m.Init()).others, c.asked) << c.config << c.noColor;
  }
}

TEST_F(ModelTest, InitialReadsAndTheOpenedTab) {
  userconfig::WorktreeState stored{"closed", "r-1", "i-1", "n-1", "c-1"};
  ASSERT_FALSE(userconfig::SaveWorktreeState(opts.UIStatePath, stored));

  model remembered = newModel(opts);
  EXPECT_EQ(remembered.tab, TabClosed);
  EXPECT_EQ(remembered.initialRead(TabReady), (tabRead{"r-1", true, false, ""}));
  EXPECT_EQ(remembered.initialRead(TabKnowledge), (tabRead{"n-1", true, false, ""}));

  opts.Tab = TabKnowledge;
  opts.ID = "store-layout";
  opts.IsTabGiven = true;
  model given = newModel(opts);
  EXPECT_EQ(given.tab, TabKnowledge);
  EXPECT_EQ(given.initialRead(TabKnowledge), (tabRead{"store-layout", false, false, ""}));
  EXPECT_EQ(given.initialRead(TabIssues), (tabRead{"i-1", true, false, ""}));
  EXPECT_EQ(given.initialRead(TabClosed), (tabRead{"c-1", true, false, ""}));

  struct Case {
    Tab given;
    bool isGiven;
    std::string stored;
    Tab want;
  };
  const Case cases[] = {
      {TabReady, false, "", TabReady},          {TabReady, true, "closed", TabReady},
      {TabReady, false, "closed", TabClosed},   {TabReady, false, "Closed", TabReady},
      {TabIssues, true, "knowledge", TabIssues}, {TabReady, false, "sidebar", TabReady},
  };
  for (const auto& c : cases) EXPECT_EQ(openedTab(c.given, c.isGiven, c.stored), c.want) << c.stored;
}

TEST_F(ModelTest, NoRememberedStateOpensReadyWithEmptyWantedIDs) {
  model m = newModel(opts);
  for (Tab t : {TabReady, TabIssues, TabKnowledge, TabClosed})
    EXPECT_EQ(m.initialRead(t), (tabRead{"", true, false, ""})) << tabName(t);
}

// The frame matches its golden, has one row a terminal row and every row
// but the status bar exactly the terminal's width (the bar is padded only to
// put the layout button at the right edge, the help's lines not at all).
void expectFrame(const model& m, const char* golden, bool isPadded = true) {
  std::string view = m.frame();
  EXPECT_EQ(plain(view), golden);
  auto rows = rowsOf(view);
  EXPECT_EQ(int(rows.size()), m.height);
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    int w = tui::Width(rows[i], tui::Method::Grapheme);
    if (isPadded) {
      EXPECT_EQ(w, m.width) << "row " << i;
    } else {
      EXPECT_LE(w, m.width) << "row " << i;
    }
  }
  EXPECT_LE(tui::Width(rows.back(), tui::Method::Grapheme), m.width);
}

TEST_F(ModelTest, FramesInEachLayout) {
  expectFrame(filled(*this, 120, 30), golden::split120x30);
  expectFrame(filled(*this, 89, 40), golden::stacked89x40);
  expectFrame(filled(*this, 60, 24), golden::single60x24);
}

TEST_F(ModelTest, FramesWithTheHelpAndTheNarrowDetail) {
  model help = filled(*this, 120, 30);
  help.Update(key("?"));
  expectFrame(help, golden::help120x30, false);
  model narrow = filled(*this, 60, 24);
  narrow.Update(key("enter"));
  expectFrame(narrow, golden::singleDetail60x24);
  narrow.Update(key("esc"));
  expectFrame(narrow, golden::single60x24);
}

TEST_F(ModelTest, TinyWindows) {
  EXPECT_EQ(at(0, 30).View(), "");
  EXPECT_EQ(at(120, 0).View(), "");
  auto rows = rowsOf(tui::Strip(at(40, 3).View()));
  ASSERT_EQ(rows.size(), 3u);  // the tab bar and the two rules
  std::string ruleRow;
  for (int i = 0; i < 40; ++i) ruleRow += "─";
  EXPECT_EQ(rows[1], ruleRow);
  EXPECT_EQ(rows[2], ruleRow);
}

TEST_F(ModelTest, NoticeWithLineBreaksStaysOnTheStatusRow) {
  model m = at(120, 30);
  m.refreshNotice = "refresh: first line\nsecond\tline\x1b[31m";
  auto rows = rowsOf(m.View());
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(tui::Strip(rows[29]).substr(0, 200),
            " lock  reading · refresh: first line second line\\x1b[31m · ? help · q quit" + std::string(43, ' ') + "───");
}

TEST_F(ModelTest, KeyPressClearsTheDetailSelection) {
  model m = at(120, 30);
  m.sel.isActive = true;
  m.Update(key("x"));
  EXPECT_FALSE(m.sel.isActive);
}

TEST_F(ModelTest, PastedTextReachesTheOpenInputOnly) {
  model m = at(120, 30);
  m.Update(tui::PasteMsg{"ignored"});
  EXPECT_EQ(m.filterLine.value(), "");
  EXPECT_EQ(m.textPrompt.input.value(), "");

  m.isFilterOpen = true;
  m.filterLine = newLineInput("/", "", 40, m.theme.input);
  m.Update(tui::PasteMsg{"status:open"});
  EXPECT_EQ(m.filterLine.value(), "status:open");

  m.textPrompt.isOpen = true;
  m.textPrompt.input = newLineInput("log a: ", "", 120, m.theme.input);
  m.Update(tui::PasteMsg{"typed"});
  EXPECT_EQ(m.textPrompt.input.value(), "typed");
  EXPECT_EQ(m.filterLine.value(), "status:open");  // the text prompt comes first
}

TEST_F(ModelTest, ModeReportSwitchesTheMeasureOnce) {
  model m = at(120, 30);
  m.Update(tui::ModeReportMsg{2026, 1});
  EXPECT_EQ(m.markdownTheme.Measure.Method(), tui::Method::WideChar);
  m.Update(tui::ModeReportMsg{2027, 2});
  EXPECT_EQ(m.markdownTheme.Measure.Method(), tui::Method::Grapheme);
  // A later theme keeps the measure the terminal asked for.
  m.Update(tui::BackgroundColorMsg{tui::Color::RGB(250, 250, 250)});
  EXPECT_EQ(m.markdownTheme.Measure.Method(), tui::Method::Grapheme);
}

TEST_F(ModelTest, LightBackgroundSwitchesTheScheme) {
  opts.NoColor = false;
  model m = at(120, 30);
  tui::Style darkAccent = m.theme.activeTab;
  m.Update(tui::BackgroundColorMsg{tui::Color::RGB(250, 250, 250)});
  EXPECT_TRUE(m.isLightBackground);
  EXPECT_EQ(m.theme.activeTab.Render("x"), newTheme({}, true, false).activeTab.Render("x"));
  EXPECT_NE(m.theme.activeTab.Render("x"), darkAccent.Render("x"));
  m.Update(tui::BackgroundColorMsg{});  // no colour reads as dark
  EXPECT_FALSE(m.isLightBackground);
}

TEST_F(ModelTest, TabChangeIsSavedAtOnce) {
  model m = at(120, 30);
  auto saves = flatten(m.Update(key("4")));
  EXPECT_EQ(m.tab, TabClosed);
  ASSERT_EQ(saves.work.size(), 1u);
  EXPECT_TRUE(saves.timers.empty());
  tui::Msg saved = run(saves.work[0]);
  ASSERT_TRUE(saved.Is<worktreeStateSavedMsg>());
  EXPECT_FALSE(saved.As<worktreeStateSavedMsg>()->err);
  EXPECT_EQ(testutil::ReadFile(opts.UIStatePath),
            "# dornic ui worktree state: written by dornic ui, not meant for editing (ADR 0015).\nui:\n  tab: \"closed\"\n");
  EXPECT_FALSE(flatten(m.Update(key("x"))).work.size());  // nothing changed: nothing saved
}

TEST_F(ModelTest, TabReadsCountOnlyFromTheFirstRead) {
  model m = at(120, 30);
  readyMsg reload;
  reload.isReload = true;
  m.Update(reload);
  EXPECT_FALSE(m.worktree.isRead[TabReady]);
  readyMsg failed;
  failed.err = platform::New("index gone");
  m.Update(failed);
  EXPECT_FALSE(m.worktree.isRead[TabReady]);
  m.Update(reload);
  EXPECT_TRUE(m.worktree.isRead[TabReady]);
  EXPECT_FALSE(m.worktree.isRead[TabClosed]);
}

TEST_F(ModelTest, FlashClearsOnlyForItsGeneration) {
  model m = at(120, 30);
  m.flash = "copied";
  m.flashGen = 2;
  m.Update(flashClearMsg{1});
  EXPECT_EQ(m.flash, "copied");
  m.Update(flashClearMsg{2});
  EXPECT_EQ(m.flash, "");
}

// Run over a pipe: "4" changes the tab and "q" quits; the worktree state
// cannot be written (its directory is a file), which Run does not report.
TEST_F(ModelTest, RunQuitsWithoutReportingAFailedStateWrite) {
  testutil::WriteFile(dir / "blocked", "");
  opts.UIStatePath = dir / "blocked/ui-state.yaml";
  tui::FakeTimers timers;
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::write(input[1], "4q", 2), 2);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  opts.In = input[0];
  opts.Out = devnull;
  opts.Timers = &timers;
  opts.CatchSignals = false;
  platform::Error err = ui::Run(opts);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_TRUE(timers.Stopped());
  ::close(input[0]);
  ::close(input[1]);
  ::close(devnull);
}

// A tab read that selects nothing replaces its remembered id: the change
// is saved after the quiet second, or by the exit flush when the UI quits
// before it.
TEST_F(ModelTest, SelectionChangeIsSavedLaterOrByTheFlush) {
  ASSERT_FALSE(userconfig::SaveWorktreeState(opts.UIStatePath, {"ready", "r-1", "i-1", "", ""}));
  auto expectSaved = [&] {
    auto saved = userconfig::LoadWorktreeState(opts.UIStatePath);
    EXPECT_FALSE(saved.Err);
    EXPECT_EQ(saved.State, (userconfig::WorktreeState{"ready", "", "i-1", "", ""}));
  };

  model later = at(120, 30);
  auto delayed = flatten(later.Update(readyMsg{}));
  ASSERT_EQ(delayed.timers.size(), 1u);
  EXPECT_EQ(delayed.timers[0].after, std::chrono::seconds(1));
  EXPECT_TRUE(delayed.work.empty());
  auto saves = flatten(later.Update(delayed.timers[0].fire({})));
  ASSERT_EQ(saves.work.size(), 1u);
  run(saves.work[0]);
  expectSaved();

  ASSERT_FALSE(userconfig::SaveWorktreeState(opts.UIStatePath, {"ready", "r-1", "i-1", "", ""}));
  model quitting = at(120, 30);
  quitting.Update(readyMsg{});
  EXPECT_FALSE(quitting.flushWorktreeState());
  expectSaved();
  EXPECT_FALSE(quitting.flushWorktreeState());  // nothing more is owed
}

TEST_F(ModelTest, DrawnIsTracedOnlyWhenTheDetailPaneChanges) {
  std::string path = dir / "trace.log";
  auto tr = openTracer(path);
  ASSERT_TRUE(tr);
  model m = filled(*this, 120, 30);
  m.tracer = *tr;
  m.detail[3] = "   ";  // a blank line is no text row
  m.View();
  m.View();
  m.Update(tui::WindowSizeMsg{60, 24});
  m.Update(key("enter"));
  m.View();
  ASSERT_FALSE(tr->close());
  std::vector<std::string> events;
  for (const auto& line : rowsOf(testutil::ReadFile(path)))
    if (line.size() > 25) events.push_back(line.substr(25));
  EXPECT_EQ(events, (std::vector<std::string>{"drawn id=\"\" text_rows=25 left=43 width=75 rows=26",
                                              "drawn id=\"\" text_rows=19 left=0 width=58 rows=20"}));
}

TEST_F(ModelTest, DividerDragEndsWhenItsDividerIsGone) {
  struct Case {
    int w, h;
    bool isStacked;
    int toW, toH;
    bool keeps;
  };
  const Case cases[] = {
      {120, 30, false, 60, 24, false},   // side by side to the single pane
      {120, 30, false, 130, 30, true},   // still side by side
      {89, 40, true, 89, 41, true},      // still stacked
      {89, 40, true, 120, 40, false},    // stacked to side by side
  };
  for (const auto& c : cases) {
    model m = at(c.w, c.h);
    m.drag = {true, c.isStacked};
    m.Update(tui::WindowSizeMsg{c.toW, c.toH});
    EXPECT_EQ(m.drag.isActive, c.keeps) << c.w << "x" << c.h << " to " << c.toW << "x" << c.toH;
  }
  model toggled = at(120, 30);
  toggled.drag = {true, false};
  toggled.Update(key("v"));
  EXPECT_FALSE(toggled.drag.isActive);
}

}  // namespace
}  // namespace dornic::ui
