/*
 * Takes the dependency view from data to screen and back to keys: hand-built index entries go
 * through depRows, key names through depKeyOf, and depView values through lines, rowAtLine and
 * apply. Row lists are compared as short strings made by idsOf, so an expected "?ghost" stands for
 * a dep that matched no entry. The last test writes issue files to a store and reads them with
 * loadDeps, which puts the same two lists, waitsOn and blocks, behind a real index.
 */
#include "ui/deps_view.h"

#include <gtest/gtest.h>

#include "ops/fixture.h"

namespace dornic::ui {
namespace {

using V = std::vector<std::string>;

// The title is derived from the id, so a row's entry.Title shows which entry was attached to it.
// The id is copied, not moved, because the title still needs it.
index::Entry entry(std::string id, std::vector<std::string> deps = {}, std::vector<std::string> aliases = {}) {
  index::Entry e;
  e.ID = id;
  e.Title = "title of " + id;
  e.Deps = std::move(deps);
  e.Aliases = std::move(aliases);
  return e;
}

// Row ids, with "?" and the text for a missing dep.
V idsOf(const std::vector<depRow>& rows) {
  V out;
  for (const auto& r : rows) out.push_back(r.id.empty() ? "?" + r.missing : r.id);
  return out;
}

TEST(DepRows, DepsInFileOrderAndDirectDependents) {
  // "al-c" is an alias of c and "ghost" matches no entry, so the deps of a become the rows b, c
  // and a missing ghost, in the order a lists them.
  const std::vector<index::Entry> all = {
      entry("a", {"b", "al-c", "ghost"}), entry("b"), entry("c", {}, {"al-c"}),
      entry("d", {"a"}),                  entry("e", {"d", "a"}),
  };
  struct Case {
    std::string id;
    V waitsOn, blocks;
  };
  // Dependents are direct: b blocks a alone, although d and e wait on a in turn. An unknown id
  // gives two empty lists, not a failure.
  const Case cases[] = {
      {"a", {"b", "c", "?ghost"}, {"d", "e"}},
      {"b", {}, {"a"}},
      {"d", {"a"}, {"e"}},
      {"unknown", {}, {}},
  };
  for (const auto& c : cases) {
    auto [waitsOn, blocks] = depRows(all, c.id);
    EXPECT_EQ(idsOf(waitsOn), c.waitsOn) << c.id;
    EXPECT_EQ(idsOf(blocks), c.blocks) << c.id;
  }
  // Row 1 was named by the alias, yet it has to carry the entry of c itself.
  auto [waitsOn, blocks] = depRows(all, "a");
  EXPECT_EQ(waitsOn[1].entry.Title, "title of c");
  EXPECT_EQ(blocks[1].entry.Title, "title of e");
}

TEST(DepKey, ClosedViewOpensOnDAndOpenViewKeepsItsKeys) {
  struct Case {
    std::string key;
    bool isHelpOpen, isOpen, isSingleDetail;
    depKey want;
  };
  // Open help passes d on even when the view is open. A key meant for another part, such as tab,
  // closes the view and is passed on; "/" does so too, except in the single detail layout, where
  // it passes and the view stays open. Capital D is handled as a row key, so the toggle depends on
  // case.
  const Case cases[] = {
      {"d", true, false, false, depKeyPass},     {"d", true, true, false, depKeyPass},
      {"d", false, false, false, depKeyOpen},    {"enter", false, false, false, depKeyPass},
      {"d", false, true, false, depKeyClose},    {"esc", false, true, false, depKeyClose},
      {"enter", false, true, false, depKeyFollow}, {"tab", false, true, false, depKeyCloseAndPass},
      {"3", false, true, true, depKeyCloseAndPass}, {"/", false, true, false, depKeyCloseAndPass},
      {"/", false, true, true, depKeyPass},      {"j", false, true, false, depKeyRows},
      {"q", false, true, false, depKeyRows},     {"D", false, true, false, depKeyRows},
  };
  for (const auto& c : cases)
    EXPECT_EQ(depKeyOf(c.key, c.isHelpOpen, c.isOpen, c.isSingleDetail), c.want)
        << c.key << c.isHelpOpen << c.isOpen << c.isSingleDetail;
}

class DepLines : public ::testing::Test {
 protected:
  DepLines() { th.selectedRow.Reverse(); }
  theme th;
  // Unstyled spans keep the expected text plain: the view adds two blanks in front, which turns
  // the entry b into "  b  title of b".
  entrySpans spansOf = [](const index::Entry& e) { return std::vector<span>{{e.ID, {}}, {"  " + e.Title, {}}}; };

  // Builds a view of a that is already open and loaded, without going through apply. The cursor is
  // stored as given, even past the last row, which the clamping case relies on.
  depView view(std::vector<depRow> waitsOn, std::vector<depRow> blocks, int cursor = 0) {
    depView v;
    v.isOpen = v.isLoaded = true;
    v.id = "a";
    v.waitsOn = std::move(waitsOn);
    v.blocks = std::move(blocks);
    v.cursor.selected = cursor;
    return v;
  }
};

TEST_F(DepLines, ShowSectionsRowsAndTheirLines) {
  // An empty id marks ghost as a missing dep. The line break in its text must come out as a blank,
  // or one row would take two screen lines.
  const depRow b{"b", "", entry("b")}, d{"d", "", entry("d")}, ghost{"", "gho\nst", {}};
  depView failed = view({}, {});
  failed.err = platform::New("list issues:\n\x1b[2Jbusy");
  struct Case {
    std::string name;
    depView v;
    V lines;
    int selectedLine;
    std::vector<int> rowOf;
  };
  const Case cases[] = {
      {"error", failed, {"deps: list issues: \\x1b[2Jbusy"}, -1, {-1}},
      {"empty", view({}, {}), {"a waits on no issue and blocks none."}, -1, {-1}},
      {"dependents only",
       view({}, {d}),
       {"waits on:", "  none", "blocks:", th.selectedRow.Render("  d  title of d")},
       3,
       {-1, -1, -1, 0}},
      {"both, cursor on the second row",
       view({b, ghost}, {d}, 1),
       {"waits on:", "  b  title of b", th.selectedRow.Render("  gho st  missing"), "blocks:", "  d  title of d"},
       2,
       {-1, 0, 1, -1, 2}},
      {"cursor clamped", view({b}, {}, 5), {"waits on:", th.selectedRow.Render("  b  title of b"), "blocks:", "  none"}, 1,
       {-1, 0, -1, -1}},
  };
  for (const auto& c : cases) {
    auto got = c.v.lines(th, spansOf);
    EXPECT_EQ(got.lines, c.lines) << c.name;
    EXPECT_EQ(got.selectedLine, c.selectedLine) << c.name;
    EXPECT_EQ(got.rowOf, c.rowOf) << c.name;
    // Runs from one line above the text to one below it, where rowAtLine has to answer -1.
    for (int line = -1; line <= int(c.rowOf.size()); ++line) {
      int want = line >= 0 && line < int(c.rowOf.size()) ? c.rowOf[size_t(line)] : -1;
      EXPECT_EQ(c.v.rowAtLine(line), want) << c.name << " line " << line;
    }
  }
}

TEST_F(DepLines, ApplyTakesOnlyLoadsOfTheOpenView) {
  const depRow b{"b", "", entry("b")}, c{"c", "", entry("c")};
  depView v;
  v.isOpen = true;
  v.id = "a";
  // A cursor left over from earlier use; the first accepted load must put it back to 0.
  v.cursor.selected = 4;
  bool isFirst = false;
  EXPECT_FALSE(v.apply({"other", {b}, {}, {}}, isFirst));
  EXPECT_TRUE(v.apply({"a", {b, c}, {}, {}}, isFirst));
  EXPECT_TRUE(isFirst);
  EXPECT_EQ(v.cursor.selected, 0);
  v.cursor.selected = 1;
  // A reload of the same issue is not a first load, so the cursor stays on row 1, which still
  // exists.
  EXPECT_TRUE(v.apply({"a", {b, c}, {b}, {}}, isFirst));
  EXPECT_FALSE(isFirst);
  EXPECT_EQ(v.cursor.selected, 1);
  // With a single row left, cursor 1 is out of range and moves to row 0.
  EXPECT_TRUE(v.apply({"a", {b}, {}, {}}, isFirst));
  EXPECT_EQ(v.cursor.selected, 0);
  EXPECT_EQ(v.selectedRow()->id, "b");
  v.isOpen = false;
  // The id matches, but a closed view refuses the load all the same.
  EXPECT_FALSE(v.apply({"a", {}, {}, {}}, isFirst));
}

class LoadDeps : public ::testing::Test, public ops::testing::StoreFixture {};

TEST_F(LoadDeps, ListsClosedIssuesToo) {
  WriteIssue("a", "deps: [b]\n");
  Write(".dornic/issues-closed/b.md", ops::testing::ClosedIssueText());
  Write(".dornic/issues-closed/c.md", ops::testing::ClosedIssueText("deps: [a]\n"));
  // Index() comes after the writes, so that the open a and the closed b and c are all there to be
  // read.
  auto msg = loadDeps(Index(), "a");
  EXPECT_FALSE(msg.err) << msg.err.Message();
  EXPECT_EQ(msg.id, "a");
  EXPECT_EQ(idsOf(msg.waitsOn), V{"b"});
  EXPECT_EQ(msg.waitsOn[0].entry.Status, "done");
  EXPECT_EQ(idsOf(msg.blocks), V{"c"});
}

}  // namespace
}  // namespace dornic::ui
