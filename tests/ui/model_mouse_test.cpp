// The mouse, the dependency view, the yes/no prompt and the editor's
// messages through the model: divider drags and double presses on a fake
// clock, the copy of a selection with its flash, the prompt's answers.

#include "ui/model.h"

#include <gtest/gtest.h>

#include "ui/model_fixture.h"
#include "ui/scheduler.h"

namespace dornic::ui {
namespace {

using namespace std::chrono_literals;
using testing::filled;
using testing::flatten;
using testing::key;
using testing::ModelTest;
using testing::plain;
using testing::rowsOf;
using testing::run;

using testing::motion;
using testing::mouseAt;
using testing::press;
using testing::release;

// A model at 120 × 40 (side by side) on a clock the test moves.
struct MouseTest : ModelTest {
  // Starts far from the default time point, which lastDividerPress holds when no press is
  // remembered, so a real press cannot be mistaken for none.
  tui::Clock::time_point clock = tui::Clock::time_point{} + 1000h;
  model at120() {
    model m = filled(*this, 120, 40);
    // Reads the fixture's clock at each call, so moving clock later also moves the time of a model
    // already built.
    m.now = [this] { return clock; };
    return m;
  }
};

TEST_F(MouseTest, DraggingTheDividerSavesOnlyAChangedRatio) {
  model m = at120();
  int x = m.geometry().dividerColumn();
  EXPECT_FALSE(m.Update(press(x, 10)));
  EXPECT_TRUE(m.drag.isActive);
  m.Update(motion(60, 10));
  // The pointer at column 60 makes the sidebar 59 columns wide, and the ratio is that width over
  // the 120 columns of the window.
  EXPECT_DOUBLE_EQ(m.sidebarRatio, 59.0 / 120);
  EXPECT_EQ(m.geometry().sidebarWidth(), 59);
  m.Update(motion(x, 10));
  // Dividing the column by the width again would give some fraction instead of 0, so the starting
  // ratio has to be restored as it was.
  EXPECT_EQ(m.sidebarRatio, 0);  // back at the start: exactly the ratio it began with
  m.Update(motion(70, 10));
  EXPECT_TRUE(m.Update(release(70, 10)));  // the user state is saved
  EXPECT_FALSE(m.drag.isActive);
  // A drag that changed the ratio forgets its press, so a quick press afterwards does not count as
  // the second of a pair.
  EXPECT_EQ(m.lastDividerPress, tui::Clock::time_point{});

  // A drag that ends where it began saves nothing.
  x = m.geometry().dividerColumn();
  m.Update(press(x, 10));
  m.Update(motion(x + 5, 10));
  m.Update(motion(x, 10));
  EXPECT_FALSE(m.Update(release(x, 10)));
  // Although the pointer moved in between, the press is remembered and can still begin a double
  // press.
  EXPECT_NE(m.lastDividerPress, tui::Clock::time_point{});
}

TEST_F(MouseTest, ASecondPressWithinHalfASecondResetsTheDivider) {
  struct Case {
    std::chrono::milliseconds gap;
    bool isReset;
  };
  // The two gaps lie on either side of the half second. Each case builds its own model, so no
  // earlier press carries over although the clock keeps running.
  for (auto c : {Case{400ms, true}, Case{600ms, false}}) {
    model m = at120();
    m.sidebarRatio = 0.3;
    m.relayout();
    int x = m.geometry().dividerColumn();
    m.Update(press(x, 10));
    EXPECT_FALSE(m.Update(release(x, 10)));
    clock += c.gap;
    // A second press in time resets the ratio to 0, gives a command and starts no drag. One that
    // comes too late is an ordinary first press: the ratio stays at 0.3 and a drag begins.
    tui::Cmd cmd = m.Update(press(x, 10));
    EXPECT_EQ(bool(cmd), c.isReset) << c.gap.count();
    EXPECT_EQ(m.sidebarRatio, c.isReset ? 0 : 0.3) << c.gap.count();
    EXPECT_EQ(m.drag.isActive, !c.isReset) << c.gap.count();
  }
}

TEST_F(MouseTest, TogglingTheLayoutAbandonsTheDrag) {
  model m = at120();
  m.Update(press(m.geometry().dividerColumn(), 10));
  m.Update(motion(70, 10));
  ASSERT_NE(m.sidebarRatio, 0);
  m.Update(key("v"));
  EXPECT_EQ(m.layoutChoice, "stacked");
  EXPECT_FALSE(m.drag.isActive);
  // The ratio returns to its value before the drag, so a half-finished move does not outlive the
  // layout it was made in.
  EXPECT_EQ(m.sidebarRatio, 0);
  EXPECT_EQ(m.lastDividerPress, tui::Clock::time_point{});
}

TEST_F(MouseTest, TheLayoutButtonWorksWhileTheFilterLineIsOpen) {
  model m = at120();
  m.isFilterOpen = true;
  // The last column of the last row of the 120 × 40 window, where the layout button lies.
  EXPECT_TRUE(m.Update(press(119, 39)));
  EXPECT_EQ(m.layoutChoice, "stacked");
  m.Update(press(m.geometry().detailLeft(), 5));
  EXPECT_FALSE(m.sel.isActive);  // other presses are ignored
}

TEST_F(MouseTest, APressOnATabOpensItAndClosesTheDependencyView) {
  model m = at120();  // the tab bar: " Issues  │  Ready  │  Knowledge  │  Closed "
  m.deps.isOpen = true;
  // Counting from 0, the first separator is column 9 and Knowledge covers columns 22 to 30. The
  // separator belongs to no tab, so neither the tab nor the dependency view changes.
  m.Update(press(9, 0));  // the separator
  EXPECT_EQ(m.tab, TabReady);
  EXPECT_TRUE(m.deps.isOpen);
  m.Update(press(25, 0));
  EXPECT_EQ(m.tab, TabKnowledge);
  EXPECT_FALSE(m.deps.isOpen);
  // Column 2 lies on Issues, so a left press there would have changed the tab.
  m.Update(mouseAt(tui::MouseAction::Press, 2, 0, tui::MouseButton::Right));
  EXPECT_EQ(m.tab, TabKnowledge);  // only the left button acts
}

TEST_F(MouseTest, ASelectionIsCopiedThreeWaysAndFlashed) {
  model m = at120();
  m.issue.id = "alpha";
  std::vector<std::string> osc, native, tmux;
  m.setClipboard = [&](std::string_view t) {
    osc.emplace_back(t);
    return tui::Cmd();
  };
  // This way of copying fails on purpose: the other two must still get the text, and the failure
  // must not reach the user.
  m.writeNative = [&](std::string_view t) {
    native.emplace_back(t);
    return platform::New("no clipboard program");
  };
  m.writeTmux = [&](std::string_view t) {
    tmux.emplace_back(t);
    return platform::Error();
  };
  int left = m.geometry().detailLeft();
  auto copy = [&] {
    m.Update(press(left, bodyTop));
    m.Update(motion(left + 6, bodyTop + 1));
    return flatten(m.Update(release(left + 6, bodyTop + 1)));
  };
  auto first = copy();
  EXPECT_EQ(m.flash, "copied 20 chars");
  EXPECT_TRUE(m.sel.isActive);  // painted until the next key or press
  for (const auto& w : first.work) EXPECT_FALSE(run(w));  // best effort: no message
  // Checked after the work has run, since commands do nothing until then.
  EXPECT_EQ(osc, (std::vector<std::string>{"detail line 1\ndetail"}));
  EXPECT_EQ(native, osc);
  EXPECT_EQ(tmux, osc);
  ASSERT_EQ(first.timers.size(), 1u);
  EXPECT_EQ(first.timers[0].after, std::chrono::seconds(2));

  auto second = copy();
  ASSERT_EQ(second.timers.size(), 1u);
  // Both flashes read the same, so only a timer tied to its own flash can tell that this one is
  // out of date.
  m.Update(first.timers[0].fire({}));
  EXPECT_EQ(m.flash, "copied 20 chars");  // the older timer leaves the newer flash
  m.Update(second.timers[0].fire({}));
  EXPECT_EQ(m.flash, "");

  m.Update(key("x"));
  EXPECT_FALSE(m.sel.isActive);
}

TEST_F(MouseTest, ADragIsShadedFromTheFirstMotionUntilTheNextKey) {
  model m = at120();
  m.issue.id = "alpha";
  const int left = m.geometry().detailLeft();
  // The six cells from column 0 to 5 hold the word detail, drawn in the style of a selected row.
  // The check before any motion also shows that this differs from the unshaded text.
  const std::string shaded = m.theme.selectedRow.Render("detail");
  auto isShaded = [&] { return rowsOf(m.View())[size_t(bodyTop)].find(shaded) != std::string::npos; };
  m.Update(press(left, bodyTop));
  EXPECT_FALSE(isShaded());
  m.Update(motion(left + 6, bodyTop));
  EXPECT_TRUE(isShaded());
  m.Update(key("x"));
  EXPECT_FALSE(isShaded());
}

TEST_F(MouseTest, APlainClickOrBlanksCopyNothing) {
  model m = at120();
  m.issue.id = "alpha";
  // The second drag runs from one empty line to the next, so it covers a line break but no visible
  // text. It drops the selection instead of overwriting the clipboard.
  m.detail = {"text", "", ""};
  int left = m.geometry().detailLeft();
  m.Update(press(left + 1, bodyTop));
  EXPECT_FALSE(m.Update(release(left + 1, bodyTop)));
  EXPECT_FALSE(m.sel.isActive);
  m.Update(press(left, bodyTop + 1));
  EXPECT_FALSE(m.Update(release(left + 9, bodyTop + 2)));
  EXPECT_FALSE(m.sel.isActive);
  EXPECT_EQ(m.flash, "");
}

TEST_F(MouseTest, TheWheelScrollsTheDetailThreeRows) {
  model m = filled(*this, 120, 20);  // 16 of the 30 lines fit
  int left = m.geometry().detailLeft();
  // The last offset that still fills the pane is 30 - 16 = 14, so the fifth turn moves by two rows
  // instead of three and the sixth not at all.
  for (int want : {3, 6, 9, 12, 14, 14}) {
    m.Update(mouseAt(tui::MouseAction::Wheel, left, 5, tui::MouseButton::WheelDown));
    EXPECT_EQ(m.detailOffset, want);
  }
  // From 3 the first turn up reaches 0 and the second must stay there.
  m.detailOffset = 3;
  m.Update(mouseAt(tui::MouseAction::Wheel, left, 5, tui::MouseButton::WheelUp));
  m.Update(mouseAt(tui::MouseAction::Wheel, left, 5, tui::MouseButton::WheelUp));
  EXPECT_EQ(m.detailOffset, 0);
}

TEST_F(ModelTest, TheDependencyViewTakesThePaneAndGivesItBack) {
  model m = filled(*this, 120, 40);
  m.detailOffset = 4;
  m.deps.isOpen = true;
  m.deps.id = "a";
  m.deps.bodyOffset = 4;
  index::Entry b;
  b.ID = "b";
  b.Status = "open";
  b.Title = "Bee";
  // An answer for an id other than the open one is dropped, as it may arrive after the view has
  // moved on.
  m.Update(depsMsg{"other", {}, {}, {}});
  EXPECT_FALSE(m.deps.isLoaded);
  // The first dependency was found; the second has only an id and no entry, so it is listed as
  // missing. The answer also scrolls the pane from 4 back to the top.
  m.Update(depsMsg{"a", {{"b", "", b}, {"", "ghost", {}}}, {}, {}});
  EXPECT_EQ(m.detailOffset, 0);
  EXPECT_EQ(m.detail.size(), 5u);
  EXPECT_EQ(tui::Strip(m.detail[0]), "waits on:");
  EXPECT_EQ(tui::Strip(m.detail[2]), "  ghost  missing");
  m.Update(key("down"));
  // The cursor counts dependencies and skips the heading, so 1 is ghost although its line is
  // detail[2].
  EXPECT_EQ(m.deps.cursor.selected, 1);
  // There is nothing to open behind a missing id, so enter leaves a notice and keeps the view.
  m.Update(key("enter"));
  EXPECT_EQ(m.notice, "ghost is missing");
  EXPECT_TRUE(m.deps.isOpen);
  m.Update(key("up"));
  EXPECT_EQ(m.deps.cursor.selected, 0);
  EXPECT_EQ(tui::Strip(m.detail[1]), "  b  open  P0  Bee");
  m.Update(key("esc"));
  EXPECT_FALSE(m.deps.isOpen);
}

TEST_F(ModelTest, ThePromptRunsItsCommandOnlyOnYes) {
  model m = at(100, 30);
  std::vector<std::vector<std::string>> ran;
  m.execFn = [&](std::vector<std::string> argv, std::function<tui::Msg(platform::Error)> done) -> tui::Cmd {
    // Records the words when the command is run, not when it is made, so ran tells a command that
    // was only offered from one that was carried out.
    return [&ran, argv, done] {
      ran.push_back(argv);
      return done({});
    };
  };
  editRequest req{".dornic/issues/a.md", {"vi"}, {"vi", "/w/.dornic/issues/a.md"}};
  const std::string question = "locked by refactor, write anyway? (y/n)";
  EXPECT_FALSE(m.Update(editPreparedMsg{req, question}));
  ASSERT_TRUE(m.prompt.isOpen);
  EXPECT_EQ(plain(rowsOf(m.View()).back()), question);
  // This key gives no command and leaves the prompt open; enter then closes it and gives the
  // editor's command.
  EXPECT_FALSE(m.Update(key("Y")));
  EXPECT_TRUE(m.prompt.isOpen);
  auto yes = flatten(m.Update(key("enter")));
  EXPECT_FALSE(m.prompt.isOpen);
  ASSERT_EQ(yes.work.size(), 1u);
  tui::Msg edited = run(yes.work[0]);
  EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{req.argv}));
  ASSERT_TRUE(edited.Is<editedMsg>());

  m.Update(editPreparedMsg{req, question});
  // Answering n closes the prompt at once without a command, so the count of runs stays at one.
  EXPECT_FALSE(m.Update(key("n")));
  EXPECT_FALSE(m.prompt.isOpen);
  EXPECT_EQ(ran.size(), 1u);

  EXPECT_TRUE(m.Update(editPreparedMsg{req, ""}));  // no question: the editor runs at once
}

TEST_F(ModelTest, AfterTheEditorTheStoreIsChecked) {
  model m = at(100, 30);
  editRequest req{".dornic/config.yaml", {"vi"}, {}};
  // A failed editor leaves its error as the notice and gives no work, so the store is not checked.
  auto failed = flatten(m.Update(editedMsg{req, platform::New("exit status 2")}));
  EXPECT_EQ(m.writeNotice, "editor: exit status 2");
  EXPECT_EQ(failed.others, 1);  // the clear screen alone
  EXPECT_TRUE(failed.work.empty());

  auto ok = flatten(m.Update(editedMsg{req, {}}));
  EXPECT_EQ(ok.others, 1);
  // After a clean exit one piece of work joins the clear screen: the check, whose result comes
  // back as a message and becomes the notice.
  ASSERT_EQ(ok.work.size(), 1u);
  tui::Msg checked = run(ok.work[0]);
  ASSERT_TRUE(checked.Is<checkedMsg>());
  m.Update(checked);
  EXPECT_EQ(m.writeNotice, checked.As<checkedMsg>()->notice);
  EXPECT_NE(m.writeNotice, "");
}

}  // namespace
}  // namespace dornic::ui
