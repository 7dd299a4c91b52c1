#include "ui/mouse.h"

#include "tui/width.h"

namespace dornic::ui {

dividerDrag startDrag(const screenGeometry& geo, int x, int y) {
  bool stacked = geo.isStacked();
  return {
      .isActive = true,
      .isStacked = stacked,
      .grabOffset = stacked ? y - geo.stackedDividerRow() : x - geo.dividerColumn(),
      .startColumns = geo.sidebarWidth(),
      .startRows = geo.stackedSidebarRows(),
      .startRatio = geo.dividerRatio(stacked),
  };
}

bool dragDivider(screenGeometry& geo, const dividerDrag& drag, int x, int y) {
  if (!drag.isActive || !geo.hasDivider(drag.isStacked)) return false;
  if (drag.isStacked) {
    // The divider row stands below the tab bar, its rule and the sidebar.
    int rows = geo.clampStackedRows(y - drag.grabOffset - bodyTop);
    if (rows == geo.stackedSidebarRows()) return false;
    geo.stackedRatio = rows == drag.startRows ? drag.startRatio : geo.rowRatioOf(rows);
    return true;
  }
  // The divider's glyph stands one margin column right of the sidebar.
  int columns = geo.clampSidebarWidth(x - drag.grabOffset - dividerMargin);
  if (columns == geo.sidebarWidth()) return false;
  geo.sidebarRatio = columns == drag.startColumns ? drag.startRatio : geo.ratioOf(columns);
  return true;
}

bool isDoublePress(std::chrono::system_clock::time_point last, std::chrono::system_clock::time_point now) {
  return last != std::chrono::system_clock::time_point{} && now - last <= doubleClickWindow;
}

bool isOnLayoutButton(const screenGeometry& geo, std::string_view button, int x, int y) {
  if (button.empty() || y != geo.height - 1) return false;
  return geo.width - tui::Width(button, tui::Method::Grapheme) <= x && x < geo.width;
}

bool followsToNote(bool isIssue, bool isNote, Tab tab) { return isNote && (!isIssue || tab == TabKnowledge); }

}  // namespace dornic::ui
