/*
 * Checks what the Ready and Closed tabs draw, from the width of a single cell up to lists loaded
 * from a real index. Entries are first folded into shared column widths, and rows are then built
 * as styled spans padded to those widths, so the tests measure before they paint. The painting
 * tests hand a list its entries or its error through take and check the lines, the first row shown
 * and the total. The last tests write issue files, open the index over them and check the order,
 * selection, notice and filter matches the loaders return.
 */
#include "ui/list_tabs.h"

#include <gtest/gtest.h>

#include "tui/width.h"
#include "ui/store_fixture.h"

namespace dornic::ui {
namespace {

using namespace std::chrono;
using strings = std::vector<std::string>;

index::Entry issue(std::string id, std::string status, std::string type, std::string title) {
  index::Entry e;
  e.ID = std::move(id);
  e.Status = std::move(status);
  e.Category = config::Category::Todo;
  e.Type = std::move(type);
  e.Priority = 1;
  e.Title = std::move(title);
  return e;
}

std::string joined(const std::vector<span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

strings texts(const std::vector<span>& spans) {
  strings out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// Folds the entries into one set of widths, as a column must fit the widest cell of the whole
// list. The 0 adds no indent to the id column.
columnWidths widthsOf(const std::vector<index::Entry>& entries) {
  columnWidths cols;
  for (const auto& e : entries) cols = cols.widen(0, e);
  return cols;
}

TEST(TypeCell, CutToTheWidthAndPadded) {
  struct testCase {
    std::string_view type;
    int width;
    std::string_view want;
  };
  // Widths count terminal cells, not bytes or characters: 日 takes two, so at width 4 there is room
  // for it, the one-cell ellipsis and one blank, while 日本… would need five.
  const testCase cases[] = {
      {"task", 6, "task  "}, {"refactoring", 10, "refactori…"}, {"bug", 0, ""},
      {"", 3, "   "},       {"日本語", 4, "日… "},                {"feature", 7, "feature"},
  };
  for (const auto& c : cases) {
    auto e = issue("a", "open", std::string(c.type), "T");
    EXPECT_EQ(typeCell(e, c.width), c.want) << c.type << " " << c.width;
  }
  EXPECT_EQ(padding("日本", 5), " ");
  // Text wider than its column gets no padding rather than a negative count.
  EXPECT_EQ(padding("toolong", 3), "");
}

TEST(ColumnWidths, WidestShownCellsWithTheTypeAtMostTen) {
  std::vector<index::Entry> entries = {issue("a", "open", "refactoring", "T"), issue("bbb", "parked", "", "T")};
  // The id width 3 comes from bbb and the status width 6 from parked, so each column takes its
  // maximum from a different entry. The 11 cells of refactoring are capped at 10.
  EXPECT_EQ(widthsOf(entries), (columnWidths{3, 6, 10}));
  // The indent counts towards the id column: 4 + 1 cell for a gives 5. Below, after(4) takes such
  // cells off again, 9 to 5, and leaves the other columns alone.
  EXPECT_EQ(columnWidths{}.widen(4, entries[0]), (columnWidths{5, 4, 10}));
  EXPECT_EQ((columnWidths{9, 4, 0}).after(4), (columnWidths{5, 4, 0}));
}

TEST(ReadyRow, FiveSpansAlignedOnTheColumns) {
  theme th;
  th.colors.colors["status-todo"] = tui::Color::Index(2);
  th.colors.colors["priority-1"] = tui::Color::Index(3);
  std::vector<index::Entry> entries = {issue("a", "open", "refactoring", "Tidy up"), issue("bb", "parked", "", "Wait")};
  entries[1].Category = config::Category::Waiting;
  auto cols = widthsOf(entries);
  auto first = readyRow(th, entries[0], cols);
  // The id is padded to 2 cells and the status to 6, each followed by a gap of two blanks. The
  // padding after the status is a span of its own, so the status style covers only the word.
  EXPECT_EQ(texts(first), (strings{"a   ", "open", "    ", "P1", "  refactori…  Tidy up"}));
  EXPECT_EQ(first[1].style, th.status("todo"));
  EXPECT_EQ(first[3].style, th.priority(1));
  // An empty type still fills its column: 2 + 10 + 2 blanks stand between the priority and the
  // title.
  EXPECT_EQ(joined(readyRow(th, entries[1], cols)), "bb  parked  P1              Wait");

  // Without any type the title follows the priority after two blanks.
  entries[0].Type.clear();
  EXPECT_EQ(joined(readyRow(th, entries[0], widthsOf(entries))), "a   open    P1  Tidy up");
}

// Control characters in a file's fields would break the row or drive the terminal, so none may be
// left in any span.
TEST(ReadyRow, StatusTypeAndTitleReachTheRowOnOneSafeLine) {
  theme th;
  auto e = issue("a", "op\x1b[2Jen", "bu\ng", "Two\nlines\tand\x07" "bell");
  auto cols = widthsOf({e});
  auto spans = readyRow(th, e, cols);
  for (const auto& s : spans) {
    EXPECT_EQ(s.text.find('\x1b'), std::string::npos) << s.text;
    EXPECT_EQ(s.text.find('\n'), std::string::npos) << s.text;
    EXPECT_EQ(s.text.find('\x07'), std::string::npos) << s.text;
  }
  // The status column is measured on the text shown.
  EXPECT_EQ(cols.status, cellWidth(spans[1].text));
  // With a single entry the status needs no padding, so only the gap remains. Widths measured on
  // the raw status would show up here as extra blanks or a lost gap.
  EXPECT_EQ(spans[2].text, "  ");
}

TEST(ClosedRow, DateIdPriorityAndAlwaysTheTypeCell) {
  theme th;
  auto e = issue("a", "done", "", "Shipped");
  // One minute before midnight: the date must be cut to its day, not rounded up to the next.
  e.Closed = sys_days{2026y / 10 / 12} + 23h + 59min;
  auto cols = widthsOf({e});
  // Unlike the ready row, the closed row keeps both gaps around a type column of width 0, hence
  // four blanks before the title.
  EXPECT_EQ(texts(closedRow(th, e, cols)), (strings{"2026-10-12  a  ", "P1", "    Shipped"}));
  // An entry with no closing time gets a placeholder date of the same ten cells, so the columns
  // stay aligned.
  e.Closed.reset();
  EXPECT_EQ(closedRow(th, e, cols)[0].text, "0001-01-01  a  ");
  auto typed = issue("bb", "done", "feature", "New");
  auto both = widthsOf({e, typed});
  EXPECT_EQ(joined(closedRow(th, e, both)), "0001-01-01  a   P1           Shipped");
  EXPECT_EQ(joined(closedRow(th, typed, both)), "0001-01-01  bb  P1  feature  New");
}

TEST(NewestClosedFirst, LaterFirstThenIdsThenUnsetLast) {
  auto at = [](std::string id, std::optional<sys_seconds> closed) {
    auto e = issue(std::move(id), "done", "", "T");
    e.Closed = closed;
    return e;
  };
  sys_seconds t = sys_days{2026y / 10 / 12};
  // Both pairs that tie, b and a at t and z and y without a time, start in reverse id order, so a
  // stable sort alone could not give the expected result.
  std::vector<index::Entry> entries = {at("z", std::nullopt), at("b", t),     at("a", t), at("old", t - 1h),
                                       at("new", t + 1s),     at("y", std::nullopt)};
  // The comparison is three-way: negative puts the first argument earlier, and 0 means equal.
  std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return newestClosedFirst(a, b) < 0; });
  strings order;
  for (const auto& e : entries) order.push_back(e.ID);
  EXPECT_EQ(order, (strings{"new", "a", "b", "old", "y", "z"}));
  EXPECT_EQ(newestClosedFirst(entries[1], entries[1]), 0);
}

TEST(PaintedList, ErrorLineIsOneSafeRow) {
  theme th;
  entryList l;
  // The error holds a line break and an escape sequence; the break must become a blank, so the
  // list still counts as one row.
  l.take({}, platform::New("database disk image is malformed\n\x1b[31mred"), {});
  auto painted = paintReadyList(l, th, 10, {});
  ASSERT_EQ(painted.lines.size(), 1u);
  EXPECT_TRUE(painted.lines[0].starts_with("ready: database disk image is malformed ")) << painted.lines[0];
  EXPECT_EQ(painted.lines[0].find_first_of("\n\x1b"), std::string::npos);
  EXPECT_EQ(painted.total, 1);
  EXPECT_EQ(paintClosedList(l, th, 10, {}).lines[0].substr(0, 8), "closed: ");
}

TEST(PaintedList, EmptyTextsAndTheWindow) {
  theme th;
  th.selectedRow = tui::Style{}.Reverse();
  entryList l;
  l.take({}, {}, {});
  EXPECT_EQ(paintReadyList(l, th, 10, {}).lines, strings{"No issues are ready."});
  EXPECT_EQ(paintClosedList(l, th, 10, {}).lines, strings{"No issue is closed."});
  // The list is empty here too; an active filter alone changes the text.
  sidebarFilter active{.text = "x", .matched = std::make_shared<const std::set<std::string>>()};
  EXPECT_EQ(paintReadyList(l, th, 10, active).lines, strings{"No ready issue matches the filter."});

  l.take({issue("a", "open", "", "A"), issue("b", "open", "", "B"), issue("c", "open", "", "C")}, {}, {});
  l.cursor.selected = 2;
  auto painted = paintReadyList(l, th, 0, {});  // a sidebar of no rows still paints one
  EXPECT_EQ(painted.lines, strings{th.selectedRow.Render("c  open  P1  C")});
  // With room for one row the window moves to the selected third entry, so top is 2, while total
  // still counts all three.
  EXPECT_EQ(painted.top, 2);
  EXPECT_EQ(painted.total, 3);
}

class LoadTest : public testing::storeTest {
 protected:
  void SetUp() override {
    storeTest::SetUp();
    // The files cover the cases the loaders tell apart: an alias, an open issue held back by its
    // dependency on a, and three closed issues, of which c and e share one closing time.
    write("issues/a.md", testing::issueText("A", "open", "aliases: [first]\n"));
    write("issues/b.md", testing::issueText("B", "open", "deps: [a]\n"));
    write("issues/c.md", testing::issueText("C", "done", "closed: 2026-10-12T09:30:00Z\nreason: x\n"));
    write("issues/d.md", testing::issueText("D", "dropped", "closed: 2026-10-13T09:30:00Z\nreason: y\n"));
    write("issues/e.md", testing::issueText("E", "done", "closed: 2026-10-12T09:30:00Z\nreason: z\n"));
    open();
  }

  static strings idsOf(const std::vector<index::Entry>& entries) {
    strings out;
    for (const auto& e : entries) out.push_back(e.ID);
    return out;
  }
};

TEST_F(LoadTest, ReadyAndClosedListsWithTheWantedID) {
  // The alias first resolves to the id a. The empty query yields no filter at all, not one that
  // matches nothing.
  auto ready = loadReadyList(st.Config, *ix, "first", false, "");
  EXPECT_EQ(idsOf(ready.entries), strings{"a"});
  EXPECT_EQ(ready.selectID, "a");
  EXPECT_EQ(ready.notice, "");
  EXPECT_FALSE(ready.filter);

  auto closed = loadClosedList(st.Config, *ix, "zz", false, "status:done");
  // The filter does not shorten the entries: d is dropped, not done, yet it stays in the list and
  // is only absent from the matched set.
  EXPECT_EQ(idsOf(closed.entries), (strings{"d", "c", "e"}));
  EXPECT_TRUE(closed.notice.starts_with("select zz: ")) << closed.notice;
  ASSERT_TRUE(closed.filter);
  EXPECT_EQ(closed.filter->text, "status:done");
  EXPECT_EQ(*closed.filter->matched, (std::set<std::string>{"c", "e"}));

  // A remembered id that cannot be resolved says nothing.
  EXPECT_EQ(loadClosedList(st.Config, *ix, "zz", true, "").notice, "");
  EXPECT_EQ(notInTabNotice(TabReady, "b"), "b is not in the Ready queue");
  EXPECT_EQ(notInTabNotice(TabClosed, "b"), "b is not on the Closed tab");
}

TEST_F(LoadTest, FailedReadCarriesOnlyTheError) {
  // Closing the index makes the read fail. The wanted id and the query are both given, to show
  // that neither leaves a trace beside the error.
  ASSERT_TRUE(ix->Close().has_value());
  auto ready = loadReadyList(st.Config, *ix, "a", false, "status:open");
  EXPECT_TRUE(ready.err);
  EXPECT_TRUE(ready.entries.empty());
  EXPECT_FALSE(ready.filter);
  EXPECT_EQ(ready.selectID, "");
  EXPECT_EQ(ready.notice, "");
  ix.reset();
}

}  // namespace
}  // namespace dornic::ui
