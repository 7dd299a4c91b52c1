/*
 * Builds issue and note entries in memory, turns them into trees with issuesTree or knowledgeTree,
 * and compares the painted lines as whole strings, so that column widths, connectors, markers and
 * closed counts are pinned together. Selecting an entry changes which rows are laid out, so the
 * order of selectID and the checks around it matters. The last test goes through a store on disk
 * instead: files are written, the store is opened, and the lists are then loaded through its
 * index.
 */
#include "ui/tree_tabs.h"

#include <gtest/gtest.h>

#include "ui/store_fixture.h"

namespace dornic::ui {
namespace {

using strings = std::vector<std::string>;
using config::Category;

index::Entry issue(std::string id, std::string parent, std::string status = "open", Category c = Category::Todo,
                   std::string type = "") {
  index::Entry e;
  e.ID = std::move(id);
  e.ParentID = std::move(parent);
  e.Status = std::move(status);
  e.Category = c;
  e.Type = std::move(type);
  e.Priority = 2;
  // Built from e.ID because id has already been moved from.
  e.Title = "T " + e.ID;
  return e;
}

index::NoteEntry note(std::string id, std::string parent, std::vector<std::string> labels = {}, bool retired = false) {
  index::NoteEntry n;
  n.ID = std::move(id);
  n.ParentID = std::move(parent);
  n.Labels = std::move(labels);
  n.IsRetired = retired;
  // The newline has to be folded when a row is painted: "Title of\nAlpha" is expected as "Title of
  // Alpha".
  n.Title = "Title of\n" + n.ID;
  return n;
}

std::string joined(const std::vector<span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

TEST(IssueTree, RowsLineUpAcrossDepthsWithClosedCounts) {
  // p has three children, of which b is Done and c is Dropped, so its count reads 2/3. The one
  // child of only is still open, which gives 0/1.
  std::vector<index::Entry> entries = {
      issue("p", ""), issue("a", "p"), issue("b", "p", "done", Category::Done),
      issue("c", "p", "dropped", Category::Dropped), issue("leaf", ""), issue("only", ""), issue("kid", "only", "open", Category::Todo, "bug")};
  auto tree = issuesTree(entries, {}, std::make_shared<const std::set<std::string>>(std::set<std::string>{"p"}));
  theme th;
  auto painted = paintIssueTree(tree, {}, th, 10, {});
  // The id column is 6 cells wide, set by "· leaf"; the indented "┕ · a" takes 5. Two blanks then
  // separate it from the status. The closed children b and c get no line of their own although p
  // is open.
  EXPECT_EQ(painted.lines, (strings{
                               "▼ p     open  P2  T p  (2/3 closed)",
                               "┕ · a   open  P2  T a",
                               "· leaf  open  P2  T leaf",
                               "▶ only  open  P2  T only  (0/1 closed)",
                           }))
      << "the selected first row has no selection style in the empty theme";
  EXPECT_EQ(painted.total, 4);
  // The type column counts every laid-out row only: kid is closed away.
  EXPECT_EQ(treeColumns(tree), (columnWidths{6, 4, 0}));
  // Selecting kid opens only above it. "┕ · kid" takes 7 cells and its type "bug" takes 3, so both
  // columns grow.
  tree.selectID("kid");
  EXPECT_EQ(treeColumns(tree), (columnWidths{7, 4, 3}));
}

TEST(IssueTree, CountIsTheSameUnderAFilter) {
  std::vector<index::Entry> entries = {issue("p", ""), issue("a", "p"), issue("b", "p", "done", Category::Done)};
  // The filter matches p alone, so a and b have no rows. The count still comes from all children
  // of p, which gives 1/2.
  sidebarFilter f{.text = "x", .matched = std::make_shared<const std::set<std::string>>(std::set<std::string>{"p"})};
  auto tree = issuesTree(entries, f, nullptr);
  ASSERT_EQ(tree.rows.size(), 1u);
  auto cols = treeColumns(tree);
  EXPECT_TRUE(joined(issueTreeRow(theme{}, tree.rows[0].Row, cols, tree.children("p"))).ends_with("  (1/2 closed)"));
}

TEST(IssueTree, FailureAndEmptyTexts) {
  theme th;
  issueTree none;
  EXPECT_EQ(paintIssueTree(none, {}, th, 5, {}).lines, strings{"No open issues."});
  // The "\r\n" pair must become a single space, as the message has one line to stand on.
  auto failed = paintIssueTree(none, platform::New("no such table\r\nissues"), th, 5, {});
  EXPECT_EQ(failed, (sidebarPaint{{"issues: no such table issues"}, 0, 1}));
  noteTree notes;
  EXPECT_EQ(paintNoteTree(notes, platform::New("x\ny"), th, 5, {}).lines, strings{"knowledge: x y"});
  EXPECT_EQ(paintNoteTree(notes, {}, th, 5, {}).lines, strings{"No Notes."});
}

TEST(NoteOutline, SiblingsByIdHidingRetiredAndBackground) {
  // beta is hidden by its label and takes b-kid with it, while gamma stays because "Background"
  // differs in case. The retired old hides old-kid in the same way. The parent of orphan is not in
  // the list, so orphan stands as a root.
  std::vector<index::NoteEntry> notes = {note("zeta", ""), note("Alpha", ""), note("beta", "", {"background"}),
                                         note("b-kid", "beta"), note("gamma", "", {"Background"}),
                                         note("old", "", {}, true), note("old-kid", "old"), note("orphan", "missing")};
  auto tree = knowledgeTree(notes, {}, nullptr);
  strings ids;
  for (const auto& r : tree.rows) ids.push_back(r.Row.ID);
  EXPECT_EQ(ids, (strings{"Alpha", "gamma", "orphan", "zeta"}));
  EXPECT_TRUE(tree.selectID("b-kid"));  // hidden, still selectable
  EXPECT_TRUE(tree.selection()->isMuted);
  EXPECT_EQ(joined(noteTreeRow(tree.rows[0].Row)), "Alpha  Title of Alpha");
  // The selection above revealed a hidden note, yet the 4 still matches the four ids listed before
  // it.
  EXPECT_EQ(knowledgeTabCount(notes, tree, {}), (std::pair<int, int>{0, 4}));
}

class TreeLoadTest : public testing::storeTest {};

TEST_F(TreeLoadTest, LoadsEveryIssueAndNoteWithTheWantedID) {
  write("issues/a.md", testing::issueText("A", "open"));
  write("issues/a/b.md", testing::issueText("B", "done", "closed: 2026-10-12T09:30:00Z\nreason: x\n"));
  write("knowledge/store-layout.md", testing::noteText("Layout", "aliases: [layout]\n"));
  write("knowledge/old.md", testing::noteText("Old", "retired: true\n"));
  open();
  // b is closed and the note old is retired, yet both lists come back with two entries. Hiding is
  // left to the tree that is built from them.
  auto issues = loadIssueList(st.Config, *ix, "b", false, "");
  ASSERT_EQ(issues.entries.size(), 2u);
  EXPECT_EQ(issues.selectID, "b");
  // "layout" is an alias, and the load answers with the id it stands for, which is what the tree
  // can select. The filter that matches no label does not shorten the entries; it reports its
  // problem beside them.
  auto notes = loadNoteList(st.Config, *ix, "layout", false, "label:none");
  EXPECT_EQ(notes.entries.size(), 2u);
  EXPECT_EQ(notes.selectID, "store-layout");
  ASSERT_TRUE(notes.filter);
  EXPECT_EQ(notes.filter->problem, R"(no Note carries label "none")");
  // An id that resolves to nothing does not fail the load. It leaves selectID empty and explains
  // itself in the notice.
  auto missing = loadNoteList(st.Config, *ix, "nothing-here", false, "");
  EXPECT_TRUE(missing.notice.starts_with("select nothing-here: ")) << missing.notice;
  EXPECT_EQ(missing.selectID, "");
  EXPECT_EQ(notInTabNotice(TabIssues, "b"), "b is not in the issue tree");
  EXPECT_EQ(notInTabNotice(TabKnowledge, "b"), "b is not in the Knowledge tree");
}

}  // namespace
}  // namespace dornic::ui
