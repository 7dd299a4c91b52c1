/*
 * Rebuilds the shown rows whenever a read arrives or the filter changes, then finds the selected
 * entry again by its id, because its row number may differ in the new list. The cursor and the
 * first painted row are plain numbers that can lag behind the list, so selection() and window()
 * clamp them on use.
 */
#include "ui/entry_list.h"

#include <algorithm>

#include "ui/session.h"

namespace dornic::ui {

std::vector<index::Entry> keepMatched(const std::vector<index::Entry>& all, const sidebarFilter& filter) {
  if (!filter.isActive()) return all;
  std::vector<index::Entry> kept;
  for (const auto& e : all)
    if (filter.lets(e.ID)) kept.push_back(e);
  return kept;
}

void entryList::take(std::vector<index::Entry> read, platform::Error readErr, const sidebarFilter& filter) {
  // The selected entry is copied before the lists are replaced, since selection() points into
  // entries.
  std::optional<index::Entry> before;
  if (const auto* sel = selection()) before = *sel;
  std::vector<std::string> shownBefore;
  for (const auto& e : entries) shownBefore.push_back(e.ID);
  all = std::move(read);
  entries = keepMatched(all, filter);
  err = std::move(readErr);
  isRead = true;
  // This clamped row stays selected when no neighbour is found: seatID leaves the cursor alone for
  // an empty or unknown id.
  cursor.clampSelection(int(entries.size()));
  if (before) keepSelection(shownBefore, *before);
}

void entryList::keepSelection(const std::vector<std::string>& shownBefore, const index::Entry& selectedBefore) {
  auto isShown = [&](std::string_view id) { return rowOf(id) >= 0; };
  std::string target = isShown(selectedBefore.ID)
                           ? selectedBefore.ID
                           : replacementID(selectedBefore.ID, selectedBefore.ParentID, shownBefore, isShown);
  seatID(target);
}

void entryList::refilter(const sidebarFilter& filter) {
  std::optional<std::string> before;
  if (const auto* sel = selection()) before = sel->ID;
  entries = keepMatched(all, filter);
  cursor.selected = 0;
  top = 0;
  if (before) seatID(*before);
}

bool entryList::seatID(std::string_view id) {
  int row = id.empty() ? -1 : rowOf(id);
  if (row < 0) return false;
  cursor.seat(row, int(entries.size()));
  return true;
}

int entryList::rowOf(std::string_view id) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].ID == id) return int(i);
  return -1;
}

const index::Entry* entryList::selection() const {
  int i = cursor.highlight(int(entries.size()));
  return i < 0 ? nullptr : &entries[size_t(i)];
}

entryList::windowRows entryList::window(int height) {
  int selected = cursor.highlight(int(entries.size()));
  // With height 10 and row 14 selected, a top of 0 becomes 5 and a top of 20 becomes 14. An empty
  // list gives top 0.
  if (top < selected - height + 1) top = selected - height + 1;
  else top = std::max(std::min(top, selected), 0);
  return {top, std::min(int(entries.size()), top + height), selected};
}

bool entryList::click(int row) {
  if (row + top >= int(entries.size())) return false;
  cursor.selected = std::max(row + top, 0);
  return true;
}

}  // namespace dornic::ui
