#pragma once
// The rows of the Issue lists: the aligned id, status and type columns that
// the Ready, Closed and Issues tabs and the dependency view share, the
// Ready and Closed rows, the Closed order, and the Ready and Closed tabs'
// reads of the index and their painted sidebars. Texts that come from the
// files (status, type, title) are shown on one terminal-safe line, and the
// columns are measured on what is shown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "index/entries.h"
#include "index/index.h"
#include "platform/error.h"
#include "ui/entry_list.h"
#include "ui/filter.h"
#include "ui/theme.h"

namespace dornic::ui {

inline constexpr int typeColumnMax = 10;

// The Ready and the Closed tab: one flat list each.
struct readyTab {
  entryList list;
};
struct closedTab {
  entryList list;
};

struct columnWidths {
  int id = 0;  // with the row's lead where rows are indented
  int status = 0;
  int issueType = 0;  // at most typeColumnMax

  // The widths grown to hold the entry's cells after a lead of lead columns.
  columnWidths widen(int lead, const index::Entry& e) const;
  // The widths seen from after the lead: the id width less the lead.
  columnWidths after(int lead) const;
  bool operator==(const columnWidths&) const = default;
};

// The display width of a cell, grapheme clusters counted as the terminal
// shows them.
int cellWidth(std::string_view text);
// The blanks that fill text up to width; none when it is as wide or wider.
std::string padding(std::string_view text, int width);
// The status and type as a row shows them.
std::string shownStatus(const index::Entry& e);
std::string shownType(const index::Entry& e);
// The type cut to width (ending in "…" when cut) and padded to width;
// empty for width 0.
std::string typeCell(const index::Entry& e, int width);

std::vector<span> readyRow(const theme& th, const index::Entry& e, const columnWidths& cols);
std::vector<span> closedRow(const theme& th, const index::Entry& e, const columnWidths& cols);

// "YYYY-MM-DD" in UTC; the unset time is "0001-01-01".
std::string closedDate(const issue::Timestamp& t);
// The later closed time first, ties by id in byte order, unset times last.
int newestClosedFirst(const index::Entry& a, const index::Entry& b);

// What one tab read found: the list, the id to select, the notice, the
// error, and the tab's filter matched again (absent without a filter text).
template <class E>
struct tabLoad {
  std::vector<E> entries;
  std::string selectID;
  std::string notice;
  platform::Error err;
  std::optional<sidebarFilter> filter;
};

// "select %s: %v" for an id the user named that could not be resolved;
// nothing for a remembered one.
std::string selectNotice(std::string_view wanted, const platform::Error& err, bool isStored);

// The id of the Issue the wanted text names (any name Resolve accepts).
platform::Result<std::string> resolveIssue(index::Index& ix, std::string_view wanted);

// One tab's read in the order every tab shares: the list (on failure the
// error alone), the filter matched again, the list, the wanted id resolved.
template <class E, class List, class Resolve>
tabLoad<E> loadTab(const config::Config& cfg, index::Index& ix, Tab tab, std::string_view wantedID, bool isStored,
                   std::string_view filterText, List list, Resolve resolve) {
  tabLoad<E> out;
  auto entries = list();
  if (!entries) {
    out.err = entries.error();
    return out;
  }
  if (!filterText.empty()) out.filter = matchedFilter(cfg, ix, tab, filterText);
  out.entries = std::move(*entries);
  if (!wantedID.empty()) {
    platform::Result<std::string> found = resolve(ix, wantedID);
    if (found) out.selectID = *found;
    else out.notice = selectNotice(wantedID, found.error(), isStored);
  }
  return out;
}

// The Ready tab's read: the shared Ready order with default options.
tabLoad<index::Entry> loadReadyList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                    bool isStored, std::string_view filterText);
// The Closed tab's read: every Issue of a closed category, newest first.
tabLoad<index::Entry> loadClosedList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                     bool isStored, std::string_view filterText);

// The notice for an id that was resolved but has no row in the tab.
std::string notInTabNotice(Tab tab, std::string_view id);

// The painted sidebar of a tab: its lines, first row and row count.
struct sidebarPaint {
  std::vector<std::string> lines;
  int top = 0, total = 0;
  bool operator==(const sidebarPaint&) const = default;
};

// The single line of a failed read: the prefix and the error on one line.
sidebarPaint failedSidebar(std::string_view prefix, const platform::Error& err);
sidebarPaint textSidebar(std::string text);

// The Ready (Closed) tab's sidebar for a list of at least one row in height
// rows; the failure line, the rows, or the empty text.
sidebarPaint paintReadyList(entryList& list, const theme& th, int height, const sidebarFilter& filter);
sidebarPaint paintClosedList(entryList& list, const theme& th, int height, const sidebarFilter& filter);

}  // namespace dornic::ui
