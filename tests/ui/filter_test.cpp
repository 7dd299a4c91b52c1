/*
 * Follows a sidebar filter from the typed text to the rows on screen. parseFilter splits the text
 * into statuses, labels and words, and matchFilter checks them for a tab and finds the ids that
 * match. The resulting sidebarFilter carries the matches, a problem with the terms, or an error,
 * and emptySidebarText words each of these states. issuesTree and refilterTree then build the tree
 * from the same filter, remembering which issues were expanded before it.
 */
#include "ui/filter.h"

#include <gtest/gtest.h>

#include "ui/store_fixture.h"
#include "ui/tree_tabs.h"

namespace dornic::ui {
namespace {

using ids = std::set<std::string>;
using strings = std::vector<std::string>;

TEST(ParseFilter, SplitsTermsAtUnicodeWhiteSpace) {
  struct testCase {
    std::string_view text;
    filterTerms want;
  };
  // The three lists are statuses, labels and words. A prefix counts at the start of a word and in
  // lower case, so "-label:y" and "Status:open" are plain words. An empty value is kept as a term
  // of its own. Just the first prefix is cut off, which makes "status:label:x" a status named
  // "label:x".
  const testCase cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"status:open", {{"open"}, {}, {}}},
      {"status:", {{""}, {}, {}}},
      {"label:", {{}, {""}, {}}},
      {"label:x status:done word", {{"done"}, {"x"}, {"word"}}},
      {"Status:open LABEL:x -label:y status", {{}, {}, {"Status:open", "LABEL:x", "-label:y", "status"}}},
      {"type:bug a:b", {{}, {}, {"type:bug", "a:b"}}},
      {"status:label:x", {{"label:x"}, {}, {}}},
      {" one\u00a0two\u2003three\nfour ", {{}, {}, {"one", "two", "three", "four"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFilter(c.text), c.want) << c.text;
}

TEST(ParseFilter, NormalizedTextJoinsTheWordsWithSingleBlanks) {
  // The wide U+3000 also becomes one blank, and blanks at both ends go. The words keep their typed
  // order, whatever kind they are.
  EXPECT_EQ(normalizeFilter("  status:open \t  label:x\u3000word  "), "status:open label:x word");
  EXPECT_EQ(normalizeFilter(" \t "), "");
}

class MatchTest : public testing::storeTest {
 protected:
  // The data has one issue of each kind the cases need: a is open with b below it, c and d are
  // closed with different statuses, and the Note r is retired. The files must be there before
  // open().
  void SetUp() override {
    storeTest::SetUp();
    write("issues/a.md", testing::issueText("Apple", "open", "labels: [x]\n", "An apple a day.\n"));
    write("issues/a/b.md", testing::issueText("Bee", "active"));
    write("issues/c.md",
          testing::issueText("Cherry", "done", "labels: [old]\nclosed: 2026-10-12T09:30:00Z\nreason: finished\n"));
    write("issues/d.md", testing::issueText("Date", "dropped", "closed: 2026-10-12T09:30:00Z\nreason: moot\n"));
    write("knowledge/n.md", testing::noteText("Guide", "labels: [guide]\n", "Banana split.\n"));
    write("knowledge/r.md", testing::noteText("Old", "labels: [gone]\nretired: true\n", "Cherry pie.\n"));
    open();
  }

  // Goes through parseFilter and fails the test on an index error. It then returns an empty
  // filter, so the caller can finish its comparison without touching a missing value.
  sidebarFilter match(Tab tab, std::string_view text) {
    auto f = matchFilter(st.Config, *ix, tab, parseFilter(text));
    EXPECT_TRUE(f.has_value()) << text << ": " << (f ? "" : f.error().Message());
    return f ? *f : sidebarFilter{};
  }
};

struct matchCase {
  Tab tab;
  std::string_view text;
  std::optional<ids> matched;  // nullopt: the filter carries a problem
  std::string_view problem;
  bool isClosedShown = false;
};

// A problem means that the terms make no sense for the tab, which is kept apart from terms that
// match nothing. Several terms must hold together: no issue is both open and active, so that pair
// gives an empty set. When more than one term is wrong a single problem is given, and a status
// comes before a label.
TEST_F(MatchTest, TermsOnEveryTab) {
  // Naming a closed status sets isClosedShown, even if another term then causes a problem or
  // nothing matches. On Closed, an open status is reported ahead of an undeclared one, wherever it
  // stands. A retired Note is found by label but not by words, so "label:gone" gives r while
  // "cherry" gives nothing. Control characters in a name are written out as visible text in the
  // problem.
  const matchCase cases[] = {
      {TabIssues, "status:", std::nullopt, R"(status "" is not declared in config.yaml)"},
      {TabIssues, "label:", std::nullopt, R"(no issue carries label "")"},
      {TabIssues, "status:open status:active", ids{}, ""},
      {TabIssues, "status:open", ids{"a"}, ""},
      {TabIssues, "status:done", ids{"c"}, "", true},
      {TabIssues, "status:done label:x", ids{}, "", true},
      {TabIssues, "label:x", ids{"a"}, ""},
      {TabIssues, "label:old", ids{"c"}, ""},
      {TabIssues, "apple", ids{"a"}, ""},
      {TabIssues, "apple label:x status:open", ids{"a"}, ""},
      {TabIssues, "apple bee", ids{}, ""},
      {TabIssues, "status:done status:nope", std::nullopt, R"(status "nope" is not declared in config.yaml)", true},
      {TabIssues, "status:nope label:nobody", std::nullopt, R"(status "nope" is not declared in config.yaml)"},
      {TabIssues, "label:x label:nobody", std::nullopt, R"(no issue carries label "nobody")"},
      {TabIssues, "status:\x1b[2J", std::nullopt, R"(status "\x1b[2J" is not declared in config.yaml)"},
      {TabReady, "status:active", ids{"b"}, ""},
      {TabClosed, "status:open", std::nullopt, "status: on the Closed tab takes a closed status"},
      {TabClosed, "status:nope status:open", std::nullopt, "status: on the Closed tab takes a closed status"},
      {TabClosed, "status:nope", std::nullopt, R"(status "nope" is not declared in config.yaml)"},
      {TabClosed, "status:dropped", ids{"d"}, "", true},
      {TabKnowledge, "banana status:open", std::nullopt, "status: applies to issues, not Notes"},
      {TabKnowledge, "banana", ids{"n"}, ""},
      {TabKnowledge, "cherry", ids{}, ""},  // only a retired Note holds it
      {TabKnowledge, "label:gone", ids{"r"}, ""},
      {TabKnowledge, "label:zzz", std::nullopt, R"(no Note carries label "zzz")"},
  };
  for (const auto& c : cases) {
    auto f = match(c.tab, c.text);
    std::string where = fmt::format("{} {}", tabName(c.tab), c.text);
    EXPECT_EQ(f.problem, c.problem) << where;
    EXPECT_EQ(f.isClosedShown, c.isClosedShown) << where;
    EXPECT_FALSE(f.err) << where;
    if (c.matched) {
      // Stops here if there is no set, because the next line dereferences it.
      ASSERT_TRUE(f.matched) << where;
      EXPECT_EQ(*f.matched, *c.matched) << where;
    } else {
      EXPECT_FALSE(f.matched) << where;
    }
  }
}

TEST_F(MatchTest, MatchedFilterCarriesItsTextAndAFailureAlone) {
  auto f = matchedFilter(st.Config, *ix, TabIssues, "label:x");
  EXPECT_EQ(f.text, "label:x");
  EXPECT_EQ(*f.matched, ids{"a"});

  // Closing the index makes the match fail. The filter keeps its text and stays active with an
  // error, so it is not mistaken for having no filter.
  ASSERT_TRUE(ix->Close().has_value());
  auto failed = matchedFilter(st.Config, *ix, TabIssues, "label:x");
  EXPECT_EQ(failed.text, "label:x");
  EXPECT_TRUE(failed.err);
  EXPECT_FALSE(failed.matched);
  EXPECT_TRUE(failed.isActive());
  ix.reset();
}

TEST(EmptySidebarText, FilterStatesBeforeTheTabsText) {
  sidebarFilter none;
  EXPECT_EQ(emptySidebarText(none, TabReady, "No issues are ready."), "No issues are ready.");

  // The set is there but empty, which means that the filter ran and found nothing; a null set
  // would not say so. The wording follows the tab.
  sidebarFilter nothing{.text = "x", .matched = std::make_shared<const std::set<std::string>>()};
  EXPECT_EQ(emptySidebarText(nothing, TabReady, "No issues are ready."), "No ready issue matches the filter.");
  EXPECT_EQ(emptySidebarText(nothing, TabKnowledge, "No Notes."), "No Note matches the filter.");

  // The problem is shown as it is and takes the place of the tab's own text.
  sidebarFilter problem{.text = "label:y", .problem = R"(no issue carries label "y")"};
  EXPECT_EQ(emptySidebarText(problem, TabIssues, "No open issues."), R"(no issue carries label "y")");

  // An error text with a line break and a control stays one safe line.
  sidebarFilter failed = failedFilter("x", platform::New("disk I/O error\nat \x1b[31mpage 3"));
  std::string line = emptySidebarText(failed, TabClosed, "No issue is closed.");
  EXPECT_TRUE(line.starts_with("filter: disk I/O error at ")) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

// Without a category the issue counts as open; the tree tests pass Done or Dropped to close one.
index::Entry issue(std::string id, std::string parent, config::Category category = config::Category::Todo) {
  index::Entry e;
  e.ID = std::move(id);
  e.ParentID = std::move(parent);
  e.Category = category;
  return e;
}

// Lists the visible rows from top to bottom, so children of a collapsed issue do not appear.
std::vector<std::string> rowIDs(const issueTree& t) {
  std::vector<std::string> out;
  for (const auto& r : t.rows) out.push_back(r.Row.ID);
  return out;
}

TEST(RefilterTree, OpensEverythingUnderAFilterAndRestoresTheExpansionOnClear) {
  // The tree is p over c over g, and q over d and the closed z.
  std::vector<index::Entry> entries = {issue("p", ""), issue("c", "p"), issue("g", "c"), issue("q", ""),
                                       issue("d", "q"), issue("z", "q", config::Category::Done)};
  sidebarFilter none;
  auto open = std::make_shared<const std::set<std::string>>(std::set<std::string>{"p"});
  auto tree = issuesTree(entries, none, open);
  ASSERT_TRUE(tree.selectID("c"));
  auto expandedBefore = tree.expandedSet();  // {p}

  sidebarFilter cg{.text = "c-or-g", .matched = std::make_shared<const std::set<std::string>>(ids{"c", "g", "d"})};
  // The filter is copied into the returned function, which outlives this call; entries is taken by
  // reference and stays alive for the whole test.
  auto build = [&](const sidebarFilter& f) {
    return std::function<issueTree(const idSet&)>([&entries, f](const idSet& e) { return issuesTree(entries, f, e); });
  };
  // The two flags tell whether a filter was active before and whether one is active now. Going
  // from none to one opens the whole tree and hands back the old expansion. p and q are rows as
  // parents of matches, while z stays hidden because it is closed.
  auto [filtered, remembered] = refilterTree(tree, nullptr, false, true, build(cg));
  EXPECT_EQ(rowIDs(filtered), (strings{"p", "c", "g", "q", "d"}));
  EXPECT_EQ(filtered.selection()->Row.ID, "c");
  ASSERT_TRUE(remembered);
  EXPECT_EQ(*remembered, *expandedBefore);

  // Another active filter keeps the expansion remembered first; the
  // selected c is filtered out, so the first row is selected.
  ASSERT_TRUE(filtered.selectID("c"));
  sidebarFilter dOnly{.text = "d", .matched = std::make_shared<const std::set<std::string>>(ids{"d"})};
  // q is here as the parent of d, and as the first row it gets the selection although it is not a
  // match itself.
  auto [again, stillRemembered] = refilterTree(filtered, remembered, true, true, build(dOnly));
  EXPECT_EQ(rowIDs(again), (strings{"q", "d"}));
  EXPECT_EQ(again.cursor.selected, 0);
  // Compares the pointers: the set remembered first is passed on, not replaced by the expansion
  // under the filter.
  EXPECT_EQ(stillRemembered, remembered);

  ASSERT_TRUE(again.selectID("d"));
  // Clearing the filter uses up the remembered set {p}. So c is collapsed again and g disappears,
  // while q opens because the selected d lies below it.
  auto [cleared, gone] = refilterTree(again, stillRemembered, true, false, build(none));
  EXPECT_FALSE(gone);
  EXPECT_EQ(rowIDs(cleared), (strings{"p", "c", "q", "d"}));  // p open as before, q opened to show d
  EXPECT_EQ(cleared.selection()->Row.ID, "d");
}

TEST(IssuesTree, ClosedIssuesOnlyUnderAFilterThatShowsThem) {
  // x is closed but has the open child o, and y is closed in another way.
  std::vector<index::Entry> entries = {issue("p", ""), issue("x", "p", config::Category::Done), issue("o", "x"),
                                       issue("y", "p", config::Category::Dropped)};
  auto all = std::make_shared<const std::set<std::string>>(ids{"p", "x"});
  // x is marked as expanded, yet it is closed and not shown, and the open o below it stays hidden
  // too.
  EXPECT_EQ(rowIDs(issuesTree(entries, {}, all)), (strings{"p"}));

  sidebarFilter done{.text = "status:done", .matched = std::make_shared<const std::set<std::string>>(ids{"x"}),
                     .isClosedShown = true};
  // No expansion is passed in, so expandAll opens p to bring x into the rows.
  auto tree = issuesTree(entries, done, nullptr);
  tree.expandAll();
  EXPECT_EQ(rowIDs(tree), (strings{"p", "x"}));
  // The first number counts the one match and leaves out its parent p. The second counts all four
  // entries, as this filter shows closed issues.
  EXPECT_EQ(issuesTabCount(entries, tree, done), (std::pair<int, int>{1, 4}));

  sidebarFilter problem{.text = "status:done label:q", .isClosedShown = true, .problem = "no issue carries label"};
  auto empty = issuesTree(entries, problem, nullptr);
  EXPECT_TRUE(empty.rows.empty());
  // With a problem nothing matches, and the total is back to the one issue of the plain tree: o is
  // open but sits below the closed x. The tree without a filter gives the same pair.
  EXPECT_EQ(issuesTabCount(entries, empty, problem), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(issuesTabCount(entries, issuesTree(entries, {}, nullptr), {}), (std::pair<int, int>{0, 1}));
}

}  // namespace
}  // namespace dornic::ui
