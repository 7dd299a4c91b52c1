#pragma once
// The arithmetic of the mouse that needs no model: dragging a divider
// (where the pointer puts it, and the ratio it leaves), the double press
// that resets a divider, and the status bar's layout button under a cell.

#include <chrono>
#include <string_view>

#include "ui/layout.h"

namespace dornic::ui {

// Two presses on a divider this close are a double press.
inline constexpr std::chrono::milliseconds doubleClickWindow{500};
// Rows the detail pane scrolls per wheel turn.
inline constexpr int detailWheelRows = 3;

// A divider being dragged; the zero value is no drag.
struct dividerDrag {
  bool isActive = false;
  bool isStacked = false;  // the stacked layout's horizontal divider, else the vertical one
  int grabOffset = 0;      // the pointer's column less the divider column (row less the divider row)
  int startColumns = 0;    // sidebarWidth when the drag began
  int startRows = 0;       // stackedSidebarRows when the drag began
  double startRatio = 0;   // the dragged divider's ratio when the drag began
  bool operator==(const dividerDrag&) const = default;
};

// The drag that a press at (x, y) on the geometry's divider begins.
dividerDrag startDrag(const screenGeometry& geo, int x, int y);

// Moves the dragged divider under the pointer at (x, y): the ratio of the
// size it gets, or exactly startRatio when that is the size the drag began
// with. False when nothing changed: the layout no longer has the divider,
// or the size stays.
bool dragDivider(screenGeometry& geo, const dividerDrag& drag, int x, int y);

// Whether a press at now follows the last divider press (the zero time:
// none) within doubleClickWindow.
bool isDoublePress(std::chrono::system_clock::time_point last, std::chrono::system_clock::time_point now);

// Whether (x, y) lies on the layout button text at the right end of the
// status bar, the last row.
bool isOnLayoutButton(const screenGeometry& geo, std::string_view button, int x, int y);

// Whether a link to target opens the Note rather than the Issue: only a
// Note id does, and an id of both only from the Knowledge tab; an id of
// neither goes to the Issues tab, which reports it missing.
bool followsToNote(bool isIssue, bool isNote, Tab tab);

}  // namespace dornic::ui
