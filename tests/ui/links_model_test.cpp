// Links, sidebar clicks and wheel turns, the editor's file and the
// dependency view's close through the model over a real store.

#include <cstdlib>

#include <gtest/gtest.h>

#include "testutil/testutil.h"
#include "ui/model.h"
#include "ui/model_fixture.h"
#include "ui/store_fixture.h"

namespace dornic::ui {
namespace {

using testing::key;
using testing::mouseAt;
using testing::noteText;
using testing::press;
using testing::release;

std::string issueText(std::string_view title, std::string_view body) {
  return fmt::format("---\ntitle: {}\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n{}\n",
                     title, body);
}

struct LinksTest : testing::SettledModelTest {
  // Issue a links the Issue b, the Note n and the id x that names an Issue
  // and a Note; the Note k links x and n.
  void SetUp() override {
    SettledModelTest::SetUp();
    write("issues/a.md", issueText("A", "See `b`, `n` and `x`."));
    write("issues/b.md", issueText("B", "Plain."));
    write("issues/x.md", issueText("X", "Plain."));
    write("knowledge/k.md", noteText("K", "labels: [mine]\n", "See `x` and `n`.\n"));
    write("knowledge/n.md", noteText("N"));
    write("knowledge/x.md", noteText("X note"));
    refresh();
  }

  // A press and a release on the first cell of the shown node's link to
  // target.
  void clickLink(model& m, std::string_view target) {
    for (const auto& l : m.issue.rendered.Links) {
      if (l.Target != target) continue;
      int x = m.geometry().detailLeft() + l.Col, y = bodyTop + l.Line - m.detailOffset;
      m.Update(press(x, y));
      settle(m, m.Update(release(x, y)));
      return;
    }
    ADD_FAILURE() << "no link to " << target;
  }
};

TEST_F(LinksTest, AClickedLinkOpensItsIssueOrNote) {
  struct testCase {
    Tab from;
    std::string shown, target;
    Tab want;
  };
  const testCase cases[] = {
      {TabIssues, "a", "b", TabIssues},
      {TabReady, "a", "n", TabKnowledge},
      {TabReady, "a", "x", TabIssues},        // both: the Issue from an Issue tab
      {TabKnowledge, "k", "x", TabKnowledge},  // both: the Note from the Knowledge tab
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown + " -> " + c.target);
    model m = showing(c.from, c.shown);
    clickLink(m, c.target);
    EXPECT_EQ(m.tab, c.want);
    EXPECT_EQ(m.issue.id, c.target);
    EXPECT_EQ(m.issue.isNote, c.want == TabKnowledge);
  }
}

TEST_F(LinksTest, ANoteLinkClearsTheKnowledgeFilterThatHidesIt) {
  model m = showing(TabKnowledge, "k");
  m.Update(key("/"));
  typed(m, "label:mine");
  settle(m, m.Update(key("enter")));
  ASSERT_TRUE(m.filters[TabKnowledge].isActive());
  ASSERT_EQ(m.issue.id, "k") << testing::plain(m.View());
  clickLink(m, "n");
  EXPECT_FALSE(m.filters[TabKnowledge].isActive());
  EXPECT_EQ(m.tab, TabKnowledge);
  EXPECT_EQ(m.issue.id, "n");
}

TEST_F(LinksTest, SidebarClicksAndWheelShowTheRowUnderThem) {
  model m = showing(TabReady, "a");
  // The rows: a, b, x. A press on the third row shows x.
  settle(m, m.Update(press(1, bodyTop + 2)));
  EXPECT_EQ(m.issue.id, "x");
  // Below the last row and in the scroll bar nothing is selected.
  settle(m, m.Update(press(1, bodyTop + 5)));
  settle(m, m.Update(press(m.geometry().sidebarPaneWidth(), bodyTop)));
  EXPECT_EQ(m.issue.id, "x");
  settle(m, m.Update(mouseAt(tui::MouseAction::Wheel, 1, bodyTop, tui::MouseButton::WheelUp)));
  EXPECT_EQ(m.issue.id, "b");
  settle(m, m.Update(key("1")));
  settle(m, m.Update(press(1, bodyTop + 1)));
  EXPECT_EQ(m.tab, TabIssues);
  EXPECT_EQ(m.issue.id, "b");
}

TEST_F(LinksTest, TheEditorGetsTheSelectedItemsFile) {
  const char* was = std::getenv("EDITOR");
  std::string saved = was ? was : "";
  ::setenv("EDITOR", "/usr/bin/vi -n", 1);
  ::unsetenv("VISUAL");
  struct testCase {
    Tab tab;
    std::string id, path;
  };
  const testCase cases[] = {
      {TabReady, "b", ".dornic/issues/b.md"},
      {TabIssues, "x", ".dornic/issues/x.md"},
      {TabKnowledge, "n", ".dornic/knowledge/n.md"},
  };
  for (const auto& c : cases) {
    model m = showing(c.tab, c.id);
    std::vector<std::string> argv;
    m.execFn = [&](std::vector<std::string> words, std::function<tui::Msg(platform::Error)>) {
      argv = std::move(words);
      return tui::Cmd();
    };
    settle(m, m.Update(key("e")));
    EXPECT_EQ(argv, (std::vector<std::string>{"/usr/bin/vi", "-n", st.WorktreeRoot + "/" + c.path})) << c.id;
  }
  if (was) ::setenv("EDITOR", saved.c_str(), 1);
  else ::unsetenv("EDITOR");
}

TEST_F(LinksTest, ClosingTheDependencyViewShowsTheIssueAgain) {
  model m = showing(TabIssues, "a");
  std::vector<std::string> text = m.detail;
  settle(m, m.Update(key("d")));
  ASSERT_TRUE(m.deps.isOpen);
  EXPECT_NE(m.detail, text);
  settle(m, m.Update(key("d")));
  EXPECT_FALSE(m.deps.isOpen);
  EXPECT_EQ(m.detail, text);
}

TEST_F(LinksTest, ASelectionSurvivesOnlyARenderingThatKeepsItsLines) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  write("issues/a.md", issueText("A", words));
  refresh();
  model m = showing(TabIssues, "a");
  int left = m.geometry().detailLeft();
  int body = 0;
  while (body < int(m.detail.size()) && m.detail[size_t(body)].find("word") == std::string::npos) ++body;
  ASSERT_LT(body, int(m.detail.size()));
  m.Update(press(left, bodyTop));
  m.Update(testing::motion(left + 3, bodyTop + 1));
  ASSERT_TRUE(m.sel.isActive);
  // The same lines drawn again in a new theme keep the selection.
  m.Update(tui::BackgroundColorMsg{});
  EXPECT_TRUE(m.sel.isActive);
  // A width that wraps the body anew changes its lines.
  m.sel = {true, {body, 0}, {body, 2}};
  m.Update(tui::WindowSizeMsg{100, 30});
  EXPECT_FALSE(m.sel.isActive);
}

}  // namespace
}  // namespace dornic::ui
