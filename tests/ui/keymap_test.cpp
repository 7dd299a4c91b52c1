// The global key map of the model: quitting, the help, tabs, the layout
// and its dividers, the detail pane's scrolling and back.

#include <gtest/gtest.h>

#include "ui/model_fixture.h"
#include "ui/scheduler.h"

namespace dornic::ui {
namespace {

using testing::flatten;
using testing::key;
using testing::ModelTest;
using testing::run;

using KeyMap = ModelTest;

std::vector<std::string> lines(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// The Ready tab with one row whose Issue the detail pane shows in n lines.
void showing(model& m, int n) {
  index::Entry e;
  e.ID = "a";
  m.ready.list.take({e}, {}, {});
  m.issue.id = "a";
  m.detail = lines(n);
}

TEST_F(KeyMap, QuitRepaintAndTheHelp) {
  model m = at(120, 30);
  m.filters[TabReady].text = "label:ui";
  m.Update(key("?"));
  ASSERT_TRUE(m.isHelpOpen);
  m.Update(key("1"));
  EXPECT_EQ(m.tab, TabReady);  // the help takes every other key
  EXPECT_EQ(flatten(m.Update(key("ctrl+l"))).others, 1);
  EXPECT_EQ(flatten(m.Update(key("q"))).quits, 1);
  EXPECT_EQ(flatten(m.Update(key("ctrl+c"))).quits, 1);
  EXPECT_TRUE(m.isHelpOpen);
  m.Update(key("esc"));
  EXPECT_FALSE(m.isHelpOpen);
  EXPECT_EQ(m.filters[TabReady].text, "label:ui");  // closing the help clears no filter
  m.Update(key("?"));
  m.Update(key("?"));
  EXPECT_FALSE(m.isHelpOpen);
}

TEST_F(KeyMap, TabKeysFollowTheScreenOrder) {
  model m = at(120, 30);
  struct Case {
    std::string key;
    Tab want;
  };
  const Case cases[] = {{"1", TabIssues}, {"2", TabReady}, {"3", TabKnowledge}, {"4", TabClosed},
                        {"tab", TabIssues}, {"tab", TabReady}, {"tab", TabKnowledge}, {"tab", TabClosed}};
  for (const auto& c : cases) {
    m.isDetailOpen = true;
    m.withSidebar({"row"}, 3, 9);
    m.Update(key(c.key));
    EXPECT_EQ(m.tab, c.want) << c.key;
    EXPECT_FALSE(m.isDetailOpen);
    // The old rows are gone; the tab, never read, paints its empty text.
    EXPECT_EQ(m.sidebar, std::vector<std::string>{std::string(emptyTexts[c.want])}) << c.key;
    EXPECT_EQ(m.sidebarTotal, 1);
  }
}

TEST_F(KeyMap, LayoutToggleSavesOnlyWhenItCanChoose) {
  model wide = at(120, 30);
  auto toggled = flatten(wide.Update(key("v")));
  EXPECT_EQ(wide.layoutChoice, "stacked");
  ASSERT_EQ(toggled.work.size(), 1u);
  tui::Msg saved = run(toggled.work[0]);
  ASSERT_TRUE(saved.Is<stateSavedMsg>());
  EXPECT_EQ(userconfig::LoadState(opts.UserStatePath).State.UI.Layout, "stacked");
  wide.Update(saved);
  wide.Update(key("v"));
  EXPECT_EQ(wide.layoutChoice, "split");

  model low = at(90, 24);
  low.layoutChoice = "stacked";
  EXPECT_FALSE(flatten(low.Update(key("v"))).work.size());
  EXPECT_EQ(low.layoutChoice, "stacked");
}

TEST_F(KeyMap, ResizingStopsAtTheLimitsAndSavesOnlyAMove) {
  model m = at(120, 30);
  auto widened = flatten(m.Update(key(">")));
  EXPECT_EQ(m.geometry().sidebarWidth(), 44);
  ASSERT_EQ(widened.work.size(), 1u);
  run(widened.work[0]);
  EXPECT_DOUBLE_EQ(userconfig::LoadState(opts.UserStatePath).State.UI.SidebarRatio, 44.0 / 120);

  m.sidebarRatio = 0.99;  // at the widest: 120 - 43
  EXPECT_EQ(m.geometry().sidebarWidth(), 77);
  EXPECT_FALSE(flatten(m.Update(key(">"))).work.size());
  m.sidebarRatio = 20.0 / 120;
  EXPECT_FALSE(flatten(m.Update(key("<"))).work.size());
  EXPECT_DOUBLE_EQ(m.sidebarRatio, 20.0 / 120);

  model stacked = at(89, 40);
  std::vector<int> rows;
  for (int i = 0; i < 7; ++i) {
    stacked.Update(key(">"));
    rows.push_back(stacked.geometry().stackedSidebarRows());
  }
  EXPECT_EQ(rows, (std::vector<int>{14, 16, 18, 20, 22, 23, 23}));  // the detail keeps 12 rows
  EXPECT_EQ(stacked.geometry().detailPaneRows(), 12);
}

TEST_F(KeyMap, EnterOpensTheDetailOnlyInTheSinglePane) {
  model split = at(120, 30);
  split.Update(key("enter"));
  EXPECT_FALSE(split.isDetailOpen);
  model narrow = at(60, 24);
  narrow.Update(key("enter"));
  EXPECT_TRUE(narrow.isDetailOpen);
}

TEST_F(KeyMap, ScrollKeysInTheNarrowDetailView) {
  model m = at(60, 24);  // 20 body rows
  showing(m, 30);
  m.Update(key("j"));
  EXPECT_EQ(m.detailOffset, 0);  // the sidebar is shown: one-row keys do not scroll
  m.Update(key("enter"));
  struct Step {
    std::string key;
    int offset;
  };
  const Step steps[] = {{"j", 1},      {"down", 2},    {"k", 1},      {"pgdown", 10}, {"j", 10},
                        {"pgup", 0},   {"pgup", 0},    {"ctrl+d", 10}, {"ctrl+u", 0}};
  for (const auto& s : steps) {
    m.Update(key(s.key));
    EXPECT_EQ(m.detailOffset, s.offset) << s.key;
  }
}

TEST_F(KeyMap, PageKeysScrollTheDetailFromTheSidebar) {
  model m = at(120, 30);  // 26 body rows
  showing(m, 30);
  m.Update(key("j"));
  EXPECT_EQ(m.detailOffset, 0);
  m.Update(key("pgdown"));
  EXPECT_EQ(m.detailOffset, 4);
  m.detail = lines(10);
  m.detailOffset = 0;
  m.Update(key("pgdown"));
  EXPECT_EQ(m.detailOffset, 0);  // a detail that fits never scrolls
}

TEST_F(KeyMap, BackHidesTheDetailThenClearsTheFilter) {
  model m = at(60, 24);
  m.filters[TabReady].text = "status:open";
  m.Update(key("enter"));
  m.Update(key("esc"));
  EXPECT_FALSE(m.isDetailOpen);
  EXPECT_EQ(m.filters[TabReady].text, "status:open");
  m.Update(key("esc"));
  EXPECT_EQ(m.filters[TabReady].text, "");
  m.Update(key("esc"));  // nothing left to go back from
  EXPECT_EQ(m.tab, TabReady);
}

}  // namespace
}  // namespace dornic::ui
