#pragma once
// What the Issues and Knowledge tabs do without the model: their reads of
// the index, their outlines under the tab's filter, their rows, and their
// painted sidebars. The Issues tree lists every Issue and hides closed ones
// (and everything below them) unless a filter lays them out; the Knowledge
// tree lists every Note and hides retired ones and those labelled
// "background", with their subtrees.

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "index/entries.h"
#include "index/index.h"
#include "index/notes.h"
#include "outline/tree.h"
#include "ui/filter.h"
#include "ui/list_tabs.h"
#include "ui/theme.h"
#include "ui/tree_widget.h"

namespace dornic::ui {

using issueTree = treeWidget<index::Entry>;
using noteTree = treeWidget<index::NoteEntry>;

// The Issues tab: every Issue of the last read, open and closed, in the
// index's order (empty after a failed read), and its tree.
struct issuesTab {
  std::vector<index::Entry> entries;
  issueTree tree;
  platform::Error err;
  bool isRead = false;
  idSet unfilteredExpanded;  // the open nodes from before the filter became active
};

// The Knowledge tab: every Note, retired ones included, and its tree.
struct knowledgeTab {
  std::vector<index::NoteEntry> notes;
  noteTree tree;
  platform::Error err;
  bool isRead = false;
  idSet unfilteredExpanded;
};

inline std::string entryID(const index::Entry& e) { return e.ID; }
inline std::string noteID(const index::NoteEntry& n) { return n.ID; }

// The Issues tab's read: every Issue, open and closed, in the index's order.
tabLoad<index::Entry> loadIssueList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                    bool isStored, std::string_view filterText);
// The Knowledge tab's read: every Note, retired ones included.
tabLoad<index::NoteEntry> loadNoteList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                       bool isStored, std::string_view filterText);

// The Notes by parent, siblings by id in byte order; a Note is shown when
// it is not retired and carries no label exactly "background".
outline::Tree<index::NoteEntry> noteOutline(std::vector<index::NoteEntry> notes);

// The trees of the two tabs under their filter, with the given nodes open.
issueTree issuesTree(const std::vector<index::Entry>& entries, const sidebarFilter& filter, const idSet& expanded);
noteTree knowledgeTree(const std::vector<index::NoteEntry>& notes, const sidebarFilter& filter,
                       const idSet& expanded);

// One Issue row after the tree's marker: the Ready row's cells with the id
// column narrowed by the row's lead, and "  (%d/%d closed)" over all its
// loaded children when it has any.
std::vector<span> issueTreeRow(const theme& th, const outline::Row<index::Entry>& row, const columnWidths& cols,
                               const std::vector<index::Entry>& children);
// One Note row: its id, two blanks and its title on one line.
std::vector<span> noteTreeRow(const outline::Row<index::NoteEntry>& row);

// The column widths over every laid-out row of the tree, each with its
// lead.
columnWidths treeColumns(const issueTree& tree);

// The sidebars of the two tabs: the failure line, the painted rows, or the
// empty text.
sidebarPaint paintIssueTree(issueTree& tree, const platform::Error& err, const theme& th, int height,
                            const sidebarFilter& filter);
sidebarPaint paintNoteTree(noteTree& tree, const platform::Error& err, const theme& th, int height,
                           const sidebarFilter& filter);

// The tab bar's numbers (matched, total) of a tree tab: without an active
// filter 0 and the shown ids; with one, the shown ids that the filter
// matched, of the rows of the tab's whole outline (for Issues, closed ones
// counted when the filter lays them out and has neither problem nor error).
std::pair<int, int> issuesTabCount(const std::vector<index::Entry>& entries, const issueTree& tree,
                                   const sidebarFilter& filter);
std::pair<int, int> knowledgeTabCount(const std::vector<index::NoteEntry>& notes, const noteTree& tree,
                                      const sidebarFilter& filter);

}  // namespace dornic::ui
