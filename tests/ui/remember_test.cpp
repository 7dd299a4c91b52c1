/*
 * Checks how the layout, the open tab and the selections are saved and loaded. Savers return
 * commands that the tests run by hand through the scheduler, so a write happens exactly when a
 * test asks for it. For the worktree state, track compares two snapshots and returns either a
 * write or a delayed selectionSaveMsg, applySelectionSave turns a due message into a write, and
 * flush writes at exit what is still owed. Results come back as messages, from which the apply
 * functions set the notice text.
 */
#include "ui/remember.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "ui/scheduler.h"

namespace dornic::ui {
namespace {

using testing::flatten;
using testing::run;

// The first line of the written worktree state; the tests compare the whole file, so a change to
// this text must be made here too.
const std::string worktreeHead = "# dornic ui worktree state: written by dornic ui, not meant for editing (ADR 0015).\n";

TEST(StateSaver, BurstCoalescesIntoOneWriteOfTheNewest) {
  testutil::TempDir dir;
  auto saver = std::make_shared<stateSaver>(dir / "state.yaml", platform::Error());
  tui::Cmd first = saver->save({0.3, 0, "split"});
  tui::Cmd second = saver->save({0.4, 0, "stacked"});
  // The newer command runs first and writes the newest layout as request 2. The older one then
  // finds nothing owed, so it cannot put 0.3 back over 0.4.
  tui::Msg a = run(flatten(second).work.at(0));
  auto* saved = a.As<stateSavedMsg>();
  ASSERT_NE(saved, nullptr);
  EXPECT_FALSE(saved->err);
  EXPECT_EQ(saved->request, 2);
  EXPECT_FALSE(run(flatten(first).work.at(0)));  // nothing owed: no message
  auto loaded = userconfig::LoadState(dir / "state.yaml");
  EXPECT_EQ(loaded.State.UI, (userconfig::UIState{0.4, 0, "stacked"}));
}

TEST(StateSaver, UnlocatedDirectoryIsReportedBySave) {
  // The saver is built with the error that kept its path from being found, and hands that error
  // back when a save runs.
  auto saver = std::make_shared<stateSaver>("", platform::New("locate the user config directory: no home"));
  tui::Msg m = run(flatten(saver->save({})).work.at(0));
  ASSERT_TRUE(m.Is<stateSavedMsg>());
  std::string notice = "ui state: earlier";
  int64_t applied = 0;
  applyStateSaved(*m.As<stateSavedMsg>(), applied, notice);
  EXPECT_EQ(notice, "cannot save the layout: locate the user config directory: no home");
}

TEST(ApplyStateSaved, OlderAnswerIsIgnoredAndGoodSaveClears) {
  int64_t applied = 0;
  std::string notice = "ui state: bad file (running on defaults)";
  applyStateSaved({2, {}}, applied, notice);
  EXPECT_EQ(notice, "");
  // Answers may arrive out of order: request 1 is below the applied 2, so its failure must neither
  // show a notice nor lower the counter. Request 3 is newer and does show.
  applyStateSaved({1, platform::New("disk full")}, applied, notice);
  EXPECT_EQ(notice, "");
  EXPECT_EQ(applied, 2);
  applyStateSaved({3, platform::New("disk full")}, applied, notice);
  EXPECT_EQ(notice, "cannot save the layout: disk full");
}

// Gives a test its own directory and a tracker whose saver writes there; the file does not exist
// until a save runs.
struct TrackingFixture : ::testing::Test {
  testutil::TempDir dir;
  worktreeTracking tr;
  std::string path;
  void SetUp() override {
    path = dir / "ui-state.yaml";
    tr.saver = std::make_shared<worktreeStateSaver>(path);
  }
};

TEST_F(TrackingFixture, SelectionBurstSavesOnceAfterTheLastMove) {
  worktreeSnapshot s{.Tab = "ready"};
  std::vector<tui::detail::TimerOf> timers;
  for (int i = 1; i <= 10; ++i) {
    worktreeSnapshot next = s;
    next.Ready = "p-" + std::to_string(i);
    // A move of the selection alone starts a timer and writes nothing yet.
    auto l = flatten(tr.track(s, next, {}));
    ASSERT_TRUE(l.work.empty());
    ASSERT_EQ(l.timers.size(), 1u);
    EXPECT_EQ(l.timers[0].after, selectionSaveDelay);
    timers.push_back(l.timers[0]);
    s = next;
  }
  int writes = 0;
  // Earlier timers are not cancelled by later moves, so all ten fire here, and applySelectionSave
  // has to let just one of them lead to a write.
  for (auto& t : timers) {
    tui::Msg m = t.fire(tui::Clock::now());
    auto l = flatten(tr.applySelectionSave(*m.As<selectionSaveMsg>(), s));
    for (auto& w : l.work) writes += bool(run(w));
  }
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(testutil::ReadFile(path), worktreeHead + "ui:\n  tab: \"ready\"\n  selected:\n    ready: \"p-10\"\n");
  EXPECT_FALSE(tr.flush(s));  // nothing owed at exit
}

TEST_F(TrackingFixture, TabChangeSavesAtOnceAndDropsThePendingDelay) {
  worktreeSnapshot a{.Tab = "ready"};
  worktreeSnapshot b = a;
  b.Ready = "p-2";
  auto timer = flatten(tr.track(a, b, {})).timers.at(0);
  worktreeSnapshot c = b;
  c.Tab = "closed";
  // The immediate write takes the whole snapshot, so the selection p-2, still waiting for its
  // timer, goes out together with the tab.
  auto l = flatten(tr.track(b, c, {}));
  ASSERT_EQ(l.work.size(), 1u);
  EXPECT_TRUE(l.timers.empty());
  EXPECT_TRUE(run(l.work[0]).Is<worktreeStateSavedMsg>());
  EXPECT_EQ(testutil::ReadFile(path), worktreeHead + "ui:\n  tab: \"closed\"\n  selected:\n    ready: \"p-2\"\n");
  // The old timer still fires, but its change is already on disk, so it must yield no command.
  EXPECT_FALSE(tr.applySelectionSave(*timer.fire(tui::Clock::now()).As<selectionSaveMsg>(), c));
}

TEST_F(TrackingFixture, QuitWithinTheDelayStillSaves) {
  worktreeSnapshot a{.Tab = "issues"};
  worktreeSnapshot b = a;
  b.Issues = "p-7";
  (void)tr.track(a, b, {});
  // A false result means no error, which is also what flush returns with nothing to write; the
  // file content below proves the write.
  EXPECT_FALSE(tr.flush(b));
  EXPECT_EQ(testutil::ReadFile(path), worktreeHead + "ui:\n  tab: \"issues\"\n  selected:\n    issues: \"p-7\"\n");
}

TEST_F(TrackingFixture, UnchangedSnapshotKeepsTheCommand) {
  worktreeSnapshot a{.Tab = "issues", .Issues = "p-1"};
  // The third argument is the command the update already had; track must pass it on, or the quit
  // would be lost.
  auto l = flatten(tr.track(a, a, tui::Quit()));
  EXPECT_EQ(l.quits, 1);
  EXPECT_TRUE(l.work.empty());
  EXPECT_TRUE(l.timers.empty());
  EXPECT_FALSE(testutil::Exists(path));
}

TEST(TrackedSelection, RememberedIdUntilAReadSucceeds) {
  worktreeTracking tr;
  std::array<std::string, tabCount> stored{"p-1", "", "", ""};
  EXPECT_EQ(tr.trackedSelection(TabReady, stored, ""), "p-1");
  // A reload does not count before the tab's first read, even when it succeeds. Once the first
  // read has been tried, a later successful reload is enough.
  tr.markTabRead(TabReady, /*isReload=*/true, /*hasError=*/false);  // a reload before the first read
  EXPECT_EQ(tr.trackedSelection(TabReady, stored, ""), "p-1");
  tr.markTabRead(TabReady, false, true);  // the first read failed
  EXPECT_EQ(tr.trackedSelection(TabReady, stored, ""), "p-1");
  tr.markTabRead(TabReady, true, false);  // a later reload succeeded
  EXPECT_EQ(tr.trackedSelection(TabReady, stored, "p-3"), "p-3");
  // After a successful read an empty selection is a real answer, so the stored p-1 must not
  // return.
  EXPECT_EQ(tr.trackedSelection(TabReady, stored, ""), "");
}

TEST(WorktreeSaved, FirstFailureStaysShown) {
  worktreeTracking tr;
  std::string notice = "ui worktree state: x (running on defaults)";
  // A good save leaves the startup notice alone, unlike applyStateSaved, which clears it. The
  // first failure replaces it and the second changes nothing.
  tr.applySaved({}, notice);
  EXPECT_EQ(notice, "ui worktree state: x (running on defaults)");
  tr.applySaved({platform::New("first")}, notice);
  tr.applySaved({platform::New("second")}, notice);
  EXPECT_EQ(notice, "cannot save the tab and selection: first");
}

TEST(LoadUserConfig, NoticesForProblems) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "c.yaml", "ui:\n  size: 1\nmore: 2\n");
  // Unknown keys are reported with their line and joined by "; " in one notice. They do not
  // discard the file, whereas the wrong type in the next case falls back to defaults.
  EXPECT_EQ(loadUserConfig(dir / "c.yaml").notice, "user config: " + (dir / "c.yaml") + ":2: unknown key \"size\" in ui, ignored; " +
                                                       (dir / "c.yaml") + ":3: unknown key \"more\", ignored");
  testutil::WriteFile(dir / "d.yaml", "ui: 1\n");
  auto bad = loadUserConfig(dir / "d.yaml");
  EXPECT_EQ(bad.notice, "user config: " + (dir / "d.yaml") + ":1: ui: expected a mapping of keys (running on defaults)");
  EXPECT_EQ(bad.config.UI.Theme, "auto");
}

TEST(LoadUserState, BadFileKeepsThePathForTheNextSave) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "s.yaml", "ui:\n  sidebar_ratio: 2\n");
  auto got = loadUserState(dir / "s.yaml");
  EXPECT_EQ(got.notice, "ui state: " + (dir / "s.yaml") +
                            ":2: ui.sidebar_ratio: expected a fraction of the terminal's width, more than 0 and less than 1 "
                            "(running on defaults)");
  EXPECT_EQ(got.layout, userconfig::UIState{});
  // The bad ratio 2 costs only the stored layout: the saver keeps the path, and its next save
  // replaces the file with a valid one.
  ASSERT_TRUE(run(flatten(got.saver->save({0.25, 0, ""})).work.at(0)).Is<stateSavedMsg>());
  EXPECT_EQ(userconfig::LoadState(dir / "s.yaml").State.UI.SidebarRatio, 0.25);
}

TEST(LoadUserState, NoConfigDirectoryStillStarts) {
  // Copied into strings because the pointer from getenv may become invalid once the environment is
  // changed.
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "", 1);
  auto state = loadUserState("");
  auto config = loadUserConfig("");
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  EXPECT_TRUE(state.notice.starts_with("ui state: locate the user config directory: ")) << state.notice;
  EXPECT_TRUE(state.notice.ends_with(" (running on defaults)"));
  EXPECT_TRUE(config.notice.starts_with("user config: locate the user config directory: ")) << config.notice;
  // The environment is restored by now, yet the save still fails: the saver holds the error found
  // at load time and does not look for the directory again.
  auto m = run(flatten(state.saver->save({})).work.at(0));
  EXPECT_TRUE(m.As<stateSavedMsg>()->err.Message().starts_with("locate the user config directory: "));
}

}  // namespace
}  // namespace dornic::ui
