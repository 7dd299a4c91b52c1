/*
 * Reads the Ready and Closed lists from the index and turns them into painted sidebar lines. A
 * load function hands loadTab a closure that fetches the entries in display order, and loadTab
 * adds the filter match and the resolved selection. At paint time the column widths are first
 * collected over the entries, then a row function builds spans for the visible window. Widths and
 * cells both go through shownStatus, shownType and cellWidth; measuring anything else would break
 * the alignment.
 */
#include "ui/list_tabs.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "briefing/ready.h"
#include "index/resolve.h"
#include "tui/width.h"
#include "ui/statusbar.h"

namespace dornic::ui {

namespace {

// A status without a category gives the empty name, which is what the theme is then asked to
// style.
std::string categoryName(const index::Entry& e) {
  return e.Category ? std::string(config::CategoryName(*e.Category)) : std::string();
}

std::string priorityText(const index::Entry& e) { return fmt::format("P{}", e.Priority); }

// An error takes precedence over the empty text, and both replace the rows. row selects the tab's
// layout and must pad with the widths it is given.
sidebarPaint paintList(entryList& list, const theme& th, int height, const sidebarFilter& filter, Tab tab,
                       std::string_view errPrefix,
                       std::vector<span> (*row)(const theme&, const index::Entry&, const columnWidths&)) {
  if (list.err) return failedSidebar(errPrefix, list.err);
  if (list.entries.empty()) return textSidebar(emptySidebarText(filter, tab, emptyTexts[tab]));
  columnWidths cols;
  // Widths come from the whole list, not just the visible window, so columns do not shift while
  // scrolling.
  for (const auto& e : list.entries) cols = cols.widen(0, e);
  // A height of 0 or less is treated as one row.
  auto w = list.window(std::max(height, 1));
  sidebarPaint out;
  for (int i = w.start; i < w.end; ++i)
    out.lines.push_back(th.markOf(false, i == w.selected).render(row(th, list.entries[size_t(i)], cols)));
  out.top = w.start;
  out.total = int(list.entries.size());
  return out;
}

}  // namespace

// Uses the same grapheme method as the truncation in typeCell, so a cut text and its padding add
// up.
int cellWidth(std::string_view text) { return tui::Width(text, tui::Method::Grapheme); }

// The difference is floored at 0 before the cast; a negative one would become an enormous string
// length.
std::string padding(std::string_view text, int width) { return std::string(size_t(std::max(width - cellWidth(text), 0)), ' '); }

std::string shownStatus(const index::Entry& e) { return oneLine(e.Status); }
std::string shownType(const index::Entry& e) { return oneLine(e.Type); }

// Returns a grown copy, so widths never shrink as entries are folded in. A type 14 columns wide
// counts as 10, and an 8-column id behind a lead of 2 counts as 10.
columnWidths columnWidths::widen(int lead, const index::Entry& e) const {
  columnWidths w = *this;
  w.id = std::max(w.id, lead + cellWidth(e.ID));
  w.status = std::max(w.status, cellWidth(shownStatus(e)));
  w.issueType = std::max(w.issueType, std::min(cellWidth(shownType(e)), typeColumnMax));
  return w;
}

// For rows that print their lead themselves: an id column of 10 with a lead of 4 leaves 6 to pad
// the id to.
columnWidths columnWidths::after(int lead) const {
  columnWidths w = *this;
  w.id -= lead;
  return w;
}

// Width 0 occurs when no measured entry has a type. Padding is computed from the cut text, which
// may be narrower than width if a wide character did not fit.
std::string typeCell(const index::Entry& e, int width) {
  if (width <= 0) return {};
  std::string cut = tui::Truncate(shownType(e), width, "…", tui::Method::Grapheme);
  return cut + padding(cut, width);
}

// Padding sits in plain spans of its own, so the status style covers only the word and not the
// blanks after it.
std::vector<span> readyRow(const theme& th, const index::Entry& e, const columnWidths& cols) {
  std::string status = shownStatus(e);
  // Without any types the column disappears together with its gap, leaving two blanks between
  // priority and title.
  std::string last = cols.issueType > 0 ? "  " + typeCell(e, cols.issueType) + "  " : "  ";
  return {
      {e.ID + padding(e.ID, cols.id) + "  ", {}},
      {status, th.status(categoryName(e))},
      {padding(status, cols.status) + "  ", {}},
      {priorityText(e), th.priority(int(e.Priority))},
      {last + oneLine(e.Title), {}},
  };
}

// The date is ten columns for four-digit years, so columnWidths has no entry for it. The status is
// not shown, and the gap around the type stays even when that column is empty.
std::vector<span> closedRow(const theme& th, const index::Entry& e, const columnWidths& cols) {
  return {
      {closedDate(e.Closed) + "  " + e.ID + padding(e.ID, cols.id) + "  ", {}},
      {priorityText(e), th.priority(int(e.Priority))},
      {"  " + typeCell(e, cols.issueType) + "  " + oneLine(e.Title), {}},
  };
}

std::string closedDate(const issue::Timestamp& t) {
  if (!t) return "0001-01-01";
  // floor, unlike a truncating cast, also puts times before 1970 on the right day.
  std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(*t)};
  return fmt::format("{:04}-{:02}-{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}

int newestClosedFirst(const index::Entry& a, const index::Entry& b) {
  // Two unset times compare equal and fall through to the id order. Once they differ at most one
  // is unset, so both are set when they are dereferenced below.
  if (a.Closed != b.Closed) {
    if (!a.Closed) return 1;
    if (!b.Closed) return -1;
    return *b.Closed < *a.Closed ? -1 : 1;
  }
  return a.ID.compare(b.ID) < 0 ? -1 : a.ID == b.ID ? 0 : 1;
}

platform::Result<std::string> resolveIssue(index::Index& ix, std::string_view wanted) {
  auto found = index::Resolve(ix, wanted);
  if (!found) return platform::Fail(found.error());
  return found->ID;
}

// A remembered id may have vanished since the last run, so its failure stays silent; one the user
// named is reported.
std::string selectNotice(std::string_view wanted, const platform::Error& err, bool isStored) {
  if (isStored) return {};
  return fmt::format("select {}: {}", wanted, err.Message());
}

tabLoad<index::Entry> loadReadyList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                    bool isStored, std::string_view filterText) {
  return loadTab<index::Entry>(cfg, ix, TabReady, wantedID, isStored, filterText,
                      [&]() -> platform::Result<std::vector<index::Entry>> {
                        auto items = briefing::ReadyList(ix, cfg, briefing::ReadyOptions{});
                        if (!items) return platform::Fail(items.error());
                        std::vector<index::Entry> entries;
                        // Keeps the order ReadyList returned and drops what the items carry
                        // besides the entry.
                        for (auto& item : *items) entries.push_back(std::move(item.Entry));
                        return entries;
                      },
                      resolveIssue);
}

tabLoad<index::Entry> loadClosedList(const config::Config& cfg, index::Index& ix, std::string_view wantedID,
                                     bool isStored, std::string_view filterText) {
  return loadTab<index::Entry>(cfg, ix, TabClosed, wantedID, isStored, filterText,
                      [&]() -> platform::Result<std::vector<index::Entry>> {
                        index::Filter closed;
                        closed.Categories = config::ClosedCategories();
                        closed.IsClosedIncluded = true;
                        auto entries = index::List(ix, closed);
                        if (!entries) return entries;
                        // The index order is replaced here; a negative result of newestClosedFirst
                        // means that a comes first.
                        std::stable_sort(entries->begin(), entries->end(),
                                         [](const auto& a, const auto& b) { return newestClosedFirst(a, b) < 0; });
                        return entries;
                      },
                      resolveIssue);
}

std::string notInTabNotice(Tab tab, std::string_view id) {
  switch (tab) {
    case TabReady: return fmt::format("{} is not in the Ready queue", id);
    case TabClosed: return fmt::format("{} is not on the Closed tab", id);
    case TabIssues: return fmt::format("{} is not in the issue tree", id);
    // Leaves the switch for the shared return, which also covers a value outside the named tabs.
    case TabKnowledge: break;
  }
  return fmt::format("{} is not in the Knowledge tree", id);
}

sidebarPaint failedSidebar(std::string_view prefix, const platform::Error& err) {
  // The error text may hold line breaks and controls: one safe row.
  return textSidebar(std::string(prefix) + oneLine(err.Message()));
}

// Counts as one line from the top, so a pane of at least one row shows no thumb for it.
sidebarPaint textSidebar(std::string text) { return {{std::move(text)}, 0, 1}; }

sidebarPaint paintReadyList(entryList& list, const theme& th, int height, const sidebarFilter& filter) {
  return paintList(list, th, height, filter, TabReady, "ready: ", readyRow);
}

sidebarPaint paintClosedList(entryList& list, const theme& th, int height, const sidebarFilter& filter) {
  return paintList(list, th, height, filter, TabClosed, "closed: ", closedRow);
}

}  // namespace dornic::ui
