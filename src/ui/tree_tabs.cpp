/*
 * Turns the index's Issues and Notes into the lists, trees, sidebars and tab numbers of two tabs.
 * A load gives the flat entries; issuesTree or knowledgeTree lays them out and, while a filter is
 * active, narrows them to its matches. The paint functions draw that widget, and the count
 * functions set it against the outline before narrowing. Painting changes the widget's scroll
 * offset, so it takes the tree by non-const reference.
 */
#include "ui/tree_tabs.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "knowledge/note.h"
#include "outline/presets.h"
#include "ui/statusbar.h"

namespace dornic::ui {

namespace {

// The matched ids as the outline's narrowing takes them.
std::unordered_map<std::string, bool> matchedFlags(const sidebarFilter& filter) {
  std::unordered_map<std::string, bool> flags;
  if (filter.matched)
    for (const auto& id : *filter.matched) flags.emplace(id, true);
  return flags;
}

template <class E>
int matchedShown(const treeWidget<E>& tree, const sidebarFilter& filter) {
  if (!tree.isShown || !filter.matched) return 0;
  // Counting runs over the shown ids because the filter may have matched entries the outline
  // hides: with 5 matches of which 2 are hidden, the result is 3.
  return int(std::count_if(tree.isShown->begin(), tree.isShown->end(),
                           [&](const std::string& id) { return filter.matched->contains(id); }));
}

template <class E>
std::pair<int, int> treeTabCount(const treeWidget<E>& tree, const sidebarFilter& filter,
                                 const std::function<int()>& wholeRows) {
  // Under an active filter the tree is already narrowed, so the total needs a second, whole
  // outline; wholeRows is a callback so that this outline is built only then.
  if (!filter.isActive()) return {0, tree.isShown ? int(tree.isShown->size()) : 0};
  return {matchedShown(tree, filter), wholeRows()};
}

template <class E>
sidebarPaint paintTree(treeWidget<E>& tree, const platform::Error& err, const theme& th, int height,
                       const sidebarFilter& filter, Tab tab, std::string_view errPrefix,
                       const typename treeWidget<E>::rowTextFunc& rowText) {
  if (err) return failedSidebar(errPrefix, err);
  if (tree.rows.empty()) return textSidebar(emptySidebarText(filter, tab, emptyTexts[tab]));
  sidebarPaint out;
  // paint moves top to keep the selection visible, so top is read after it.
  out.lines = tree.paint(height, th, rowText);
  out.top = tree.top;
  out.total = int(tree.rows.size());
  return out;
}

}  // namespace

tabLoad<index::Entry> loadIssueList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                    bool isStored, std::string_view filterText) {
  return loadTab<index::Entry>(
      cfg, ix, TabIssues, wantedID, isStored, filterText,
      [&] {
        // Closed Issues are read too, since the closed counts in the rows and a filter that shows
        // them both need them.
        index::Filter every;
        every.IsClosedIncluded = true;
        return index::List(ix, every);
      },
      resolveIssue);
}

tabLoad<index::NoteEntry> loadNoteList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                       bool isStored, std::string_view filterText) {
  return loadTab<index::NoteEntry>(
      cfg, ix, TabKnowledge, wantedID, isStored, filterText, [&] { return index::Notes(ix, true); },
      [](index::Index& idx, std::string_view wanted) -> platform::Result<std::string> {
        auto found = index::ResolveNote(idx, wanted);
        if (!found) return platform::Fail(found.error());
        return found->ID;
      });
}

// The comparison is three-way, negative, zero or positive, and goes by bytes, so "10" sorts before
// "9".
outline::Tree<index::NoteEntry> noteOutline(std::vector<index::NoteEntry> notes) {
  return outline::NewTree<index::NoteEntry>(
      std::move(notes), noteID, [](const index::NoteEntry& n) { return n.ParentID; },
      [](const index::NoteEntry& a, const index::NoteEntry& b) { return a.ID.compare(b.ID); },
      [](const index::NoteEntry& n) { return !n.IsRetired && !knowledge::IsBackground(n.Labels); });
}

issueTree issuesTree(const std::vector<index::Entry>& entries, const sidebarFilter& filter, const idSet& expanded) {
  // Closed Issues stay hidden here whatever isClosedShown says; it counts only while the filter is
  // active.
  if (!filter.isActive()) return newTreeWidget<index::Entry>(outline::Issues(entries, false), entryID, expanded);
  auto tree = outline::Issues(entries, filter.isClosedShown).Matching(matchedFlags(filter));
  return newTreeWidget<index::Entry>(std::move(tree), entryID, expanded);
}

noteTree knowledgeTree(const std::vector<index::NoteEntry>& notes, const sidebarFilter& filter,
                       const idSet& expanded) {
  auto tree = noteOutline(notes);
  if (filter.isActive()) tree = tree.Matching(matchedFlags(filter));
  return newTreeWidget<index::NoteEntry>(std::move(tree), noteID, expanded);
}

std::vector<span> issueTreeRow(const theme& th, const outline::Row<index::Entry>& row, const columnWidths& cols,
                               const std::vector<index::Entry>& children) {
  // At depth 2 the lead is 2 * 2 + 2 = 6 columns; taking it off the id column keeps the cells
  // after it aligned across depths.
  auto spans = readyRow(th, row.Entry, cols.after(leadWidth(row.Depth)));
  if (!children.empty()) {
    // A child without a category counts as open: three children, one closed and one without a
    // category, give "(1/3 closed)".
    auto closed = std::count_if(children.begin(), children.end(), [](const index::Entry& c) {
      return c.Category && config::IsClosed(*c.Category);
    });
    spans.push_back({fmt::format("  ({}/{} closed)", closed, children.size()), {}});
  }
  return spans;
}

std::vector<span> noteTreeRow(const outline::Row<index::NoteEntry>& row) {
  return {{row.ID + "  " + oneLine(row.Entry.Title), {}}};
}

columnWidths treeColumns(const issueTree& tree) {
  columnWidths cols;
  // Rows outside the painted window count too, so the widths do not change while scrolling.
  for (const auto& r : tree.rows) cols = cols.widen(leadWidth(r.Row.Depth), r.Row.Entry);
  return cols;
}

sidebarPaint paintIssueTree(issueTree& tree, const platform::Error& err, const theme& th, int height,
                            const sidebarFilter& filter) {
  columnWidths cols = treeColumns(tree);
  return paintTree<index::Entry>(tree, err, th, height, filter, TabIssues, "issues: ",
                                 [&](const outline::Row<index::Entry>& row) {
                                   return issueTreeRow(th, row, cols, tree.children(row.ID));
                                 });
}

sidebarPaint paintNoteTree(noteTree& tree, const platform::Error& err, const theme& th, int height,
                           const sidebarFilter& filter) {
  return paintTree<index::NoteEntry>(tree, err, th, height, filter, TabKnowledge, "knowledge: ", noteTreeRow);
}

std::pair<int, int> issuesTabCount(const std::vector<index::Entry>& entries, const issueTree& tree,
                                   const sidebarFilter& filter) {
  return treeTabCount<index::Entry>(tree, filter, [&] {
    bool isAll = filter.isClosedShown && filter.problem.empty() && !filter.err;
    // Rows gets the same arguments as when newTreeWidget fills isShown, so both numbers count
    // alike whichever nodes are open.
    return int(outline::Issues(entries, isAll).Rows(nullptr, outline::UnlimitedDepth).size());
  });
}

std::pair<int, int> knowledgeTabCount(const std::vector<index::NoteEntry>& notes, const noteTree& tree,
                                      const sidebarFilter& filter) {
  // noteOutline takes its list by value, so notes is copied and the caller's list stays intact.
  return treeTabCount<index::NoteEntry>(
      tree, filter, [&] { return int(noteOutline(notes).Rows(nullptr, outline::UnlimitedDepth).size()); });
}

}  // namespace dornic::ui
