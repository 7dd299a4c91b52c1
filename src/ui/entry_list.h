#pragma once
// The flat list of the Ready and Closed tabs: every Issue of the tab's last
// read, the part the tab's filter lets through, the read's failure, the
// selected row and the first painted row. The selection follows the Issue
// across reads (or moves to a near neighbour) and across filter changes.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "index/entries.h"
#include "platform/error.h"
#include "tui/events.h"
#include "ui/filter.h"
#include "ui/keys.h"

namespace dornic::ui {

struct entryList {
  std::vector<index::Entry> all;
  std::vector<index::Entry> entries;  // all narrowed by the active filter, in its order
  platform::Error err;
  bool isRead = false;
  listCursor cursor;
  int top = 0;

  // The result of a read: the selection stays on its Issue or goes to a
  // neighbour that is still shown.
  void take(std::vector<index::Entry> read, platform::Error readErr, const sidebarFilter& filter);
  void keepSelection(const std::vector<std::string>& shownBefore, const index::Entry& selectedBefore);
  // Narrows all anew; the selection stays only when still shown, else the
  // first row.
  void refilter(const sidebarFilter& filter);
  bool seatID(std::string_view id);
  int rowOf(std::string_view id) const;
  const index::Entry* selection() const;

  struct windowRows {
    int start = 0, end = 0, selected = -1;
    bool operator==(const windowRows&) const = default;
  };
  windowRows window(int height);
  bool click(int row);
  listVerdict key(const tui::KeyMsg& k) { return cursor.key(k, int(entries.size())); }
  void wheel(const tui::MouseMsg& m) { cursor.wheel(m, int(entries.size())); }

  struct counted {
    int matched = 0, total = 0;
    bool isCounted = false;
    bool operator==(const counted&) const = default;
  };
  counted count() const { return {int(entries.size()), int(all.size()), isRead && !err}; }
};

// The entries whose ids an active filter lets through, in their order; all
// of them without an active filter.
std::vector<index::Entry> keepMatched(const std::vector<index::Entry>& all, const sidebarFilter& filter);

}  // namespace dornic::ui
