/*
 * Checks the flat list behind a sidebar tab: take stores a read in all and puts the issues that
 * the filter lets through in entries, and refilter narrows the stored read again. The cursor is an
 * index into entries, so both have to seat it anew. window moves top just far enough to show the
 * selection, and click counts rows from that top.
 */
#include "ui/entry_list.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace dornic::ui {
namespace {

using strings = std::vector<std::string>;

index::Entry issue(std::string id, std::string parent = "") {
  index::Entry e;
  e.ID = std::move(id);
  e.ParentID = std::move(parent);
  return e;
}

std::vector<index::Entry> issues(const strings& ids) {
  std::vector<index::Entry> out;
  for (const auto& id : ids) out.push_back(issue(id));
  return out;
}

// Makes an active filter whose matches are given directly, with no index behind it.
sidebarFilter letting(std::set<std::string> ids) {
  return {.text = "f", .matched = std::make_shared<const std::set<std::string>>(std::move(ids))};
}

std::string selected(const entryList& l) { return l.selection() ? l.selection()->ID : "(none)"; }

TEST(EntryList, ReadAgainKeepsTheIssueOrItsNeighbour) {
  struct testCase {
    std::string name;
    std::vector<index::Entry> before, after;
    std::string select, want;
  };
  std::vector<index::Entry> withParent = {issue("p"), issue("a"), issue("k", "p"), issue("b")};
  // After a read, the selection looks for the same issue, then its parent, then the next one in
  // the old order, then the nearest earlier one. With b gone from a b c d, c is next; with c and d
  // gone, b is the nearest. If none is left, the index is kept within range: 2 in a list of two
  // becomes 1, which is y.
  const testCase cases[] = {
      {"moved", issues({"a", "b", "c"}), issues({"c", "b", "a"}), "a", "a"},
      {"parent shown", withParent, {issue("b"), issue("a"), issue("p")}, "k", "p"},
      {"next in the old order", issues({"a", "b", "c", "d"}), issues({"d", "a", "c"}), "b", "c"},
      {"nearest earlier", issues({"a", "b", "c", "d"}), issues({"b", "a", "x"}), "c", "b"},
      {"none near: index kept", issues({"a", "b", "c"}), issues({"x", "y"}), "c", "y"},
  };
  for (const auto& c : cases) {
    entryList l;
    l.take(c.before, {}, {});
    ASSERT_TRUE(l.seatID(c.select)) << c.name;
    l.take(c.after, {}, {});
    EXPECT_EQ(selected(l), c.want) << c.name;
  }
}

TEST(EntryList, RefilterSeatsTheSameIssueOrGoesToTheFirstRow) {
  entryList l;
  l.take(issues({"a", "b", "c", "d"}), {}, {});
  ASSERT_TRUE(l.seatID("c"));
  l.top = 2;
  l.refilter(letting({"b", "c"}));
  EXPECT_EQ(selected(l), "c");
  // The list is shorter now, so the old scroll position is dropped even though c stays selected.
  EXPECT_EQ(l.top, 0);
  l.refilter(letting({"a", "d"}));
  // c is filtered out. Unlike a new read, a filter change does not look for a neighbour but goes
  // to the first row.
  EXPECT_EQ(selected(l), "a");
  l.refilter({});
  EXPECT_EQ(selected(l), "a");  // the old selection is not brought back

  // A filter read with the list narrows it too.
  l.take(issues({"a", "b", "c", "d"}), {}, letting({"d"}));
  EXPECT_EQ(selected(l), "d");
  // One row shown out of four read; the last value says that there was a successful read to count.
  EXPECT_EQ(l.count(), (entryList::counted{1, 4, true}));
}

TEST(EntryList, FilterWithAProblemLetsNothingThrough) {
  entryList l;
  l.take(issues({"a", "b"}), {}, sidebarFilter{.text = "label:q", .problem = "no issue carries label \"q\""});
  // A problem leaves no matches, so nothing is shown, but the read stays in all and still gives
  // the total of 2.
  EXPECT_TRUE(l.entries.empty());
  EXPECT_EQ(l.all.size(), 2u);
  EXPECT_EQ(l.count(), (entryList::counted{0, 2, true}));
  EXPECT_EQ(l.selection(), nullptr);
}

TEST(EntryList, CountOnlyAfterASuccessfulRead) {
  entryList l;
  EXPECT_FALSE(l.count().isCounted);
  // A failed read sets isRead but gives no count, which keeps it apart from a read that found
  // nothing.
  l.take({}, platform::New("the index is busy"), {});
  EXPECT_TRUE(l.isRead);
  EXPECT_FALSE(l.count().isCounted);
  l.take(issues({"a"}), {}, {});
  EXPECT_EQ(l.count(), (entryList::counted{1, 1, true}));
}

TEST(EntryList, SeatAndClickLeaveTheCursorOnAMiss) {
  entryList l;
  l.take(issues({"a", "b", "c"}), {}, {});
  ASSERT_TRUE(l.seatID("b"));
  EXPECT_FALSE(l.seatID("zz"));
  EXPECT_EQ(selected(l), "b");
  // Rows are 0 to 2, so 3 is a miss and leaves the cursor alone.
  EXPECT_FALSE(l.click(3));
  EXPECT_EQ(selected(l), "b");
  // With top at 1, screen row 1 is entry 2, which is c, and screen row 2 lies past the end.
  l.top = 1;
  EXPECT_TRUE(l.click(1));
  EXPECT_EQ(selected(l), "c");
  EXPECT_FALSE(l.click(2));
}

TEST(EntryList, WindowKeepsTheSelectionVisible) {
  strings ids;
  for (int i = 0; i < 50; ++i) ids.push_back(fmt::format("i{:02}", i));
  entryList l;
  l.take(issues(ids), {}, {});
  l.cursor.selected = 45;
  // The range is half open. To show 45 as the last of ten rows, top becomes 45 - 10 + 1 = 36. Row
  // 40 is already visible and moves nothing; row 30 lies above and becomes the new top.
  EXPECT_EQ(l.window(10), (entryList::windowRows{36, 46, 45}));
  EXPECT_EQ(l.top, 36);
  l.cursor.selected = 40;
  EXPECT_EQ(l.window(10), (entryList::windowRows{36, 46, 40}));
  l.cursor.selected = 30;
  EXPECT_EQ(l.window(10), (entryList::windowRows{30, 40, 30}));

  // A shorter read keeps top while the selection is at or below it.
  l.cursor.selected = 45;
  // Called for its effect on top, which goes back to 36 before the shorter read.
  l.window(10);
  l.take(issues(strings(ids.begin(), ids.begin() + 40)), {}, {});
  EXPECT_EQ(selected(l), "i39");  // the nearest earlier Issue still shown
  // Four rows are left from 36 on, and the window ends at 40 without moving up to fill its height.
  EXPECT_EQ(l.window(10), (entryList::windowRows{36, 40, 39}));
}

TEST(EntryList, KeysMoveWithoutWrapping) {
  entryList l;
  l.take(issues({"a", "b"}), {}, {});
  // One key is given by its text and one by its code, as the list has to know both kinds.
  tui::KeyMsg down, up, other;
  down.text = "j";
  up.code = tui::KeyUp;
  other.text = "x";
  EXPECT_EQ(l.key(down), listSwallowed);
  // At the last row the key changes nothing but is still swallowed, so it does not go on to other
  // handlers.
  EXPECT_EQ(l.key(down), listSwallowed);
  EXPECT_EQ(selected(l), "b");
  EXPECT_EQ(l.key(other), listUnclaimed);
  EXPECT_EQ(l.key(up), listSwallowed);
  EXPECT_EQ(selected(l), "a");
}

}  // namespace
}  // namespace dornic::ui
