/*
 * Turns mouse events into divider drags, text selections, link jumps, tab changes and scrolling. A
 * press decides which gesture starts and records it in drag or sel; motion updates that state, and
 * release ends the drag or resolves the selection into a copy or a followed link. The free
 * functions work on a screenGeometry alone, while the model methods copy the resulting ratios
 * back, lay out again and save once the drag is over. lastDividerPress links two presses into a
 * double press, so other left presses and completed moves clear it.
 */
#include "ui/mouse.h"

#include <algorithm>

#include "edit/edit.h"
#include "tui/width.h"
#include "ui/model.h"

namespace dornic::ui {

// The offset between pointer and divider is kept for the whole drag, so the divider does not jump
// to the pointer. With the divider at column 40 and a press at 41 the offset is 1, and a pointer
// at 51 puts the divider at 50, limits permitting.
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
    // The clamped size is compared, so moving the pointer on beyond a limit counts as no change
    // and causes no new layout.
    if (rows == geo.stackedSidebarRows()) return false;
    // A ratio computed back from whole rows can differ slightly from the one the drag began with.
    // Restoring the exact value lets mouseRelease compare the two with == and skip the save.
    geo.stackedRatio = rows == drag.startRows ? drag.startRatio : geo.rowRatioOf(rows);
    return true;
  }
  // The divider's glyph stands one margin column right of the sidebar.
  int columns = geo.clampSidebarWidth(x - drag.grabOffset - dividerMargin);
  if (columns == geo.sidebarWidth()) return false;
  geo.sidebarRatio = columns == drag.startColumns ? drag.startRatio : geo.ratioOf(columns);
  return true;
}

// The limit is inclusive: presses 500 ms apart are a double press, 501 ms apart are not.
bool isDoublePress(std::chrono::system_clock::time_point last, std::chrono::system_clock::time_point now) {
  return last != std::chrono::system_clock::time_point{} && now - last <= doubleClickWindow;
}

bool isOnLayoutButton(const screenGeometry& geo, std::string_view button, int x, int y) {
  if (button.empty() || y != geo.height - 1) return false;
  // The width is counted in terminal cells, not bytes. On a screen 80 wide, a button of 10 cells
  // covers columns 70 to 79.
  return geo.width - tui::Width(button, tui::Method::Grapheme) <= x && x < geo.width;
}

bool followsToNote(bool isIssue, bool isNote, Tab tab) { return isNote && (!isIssue || tab == TabKnowledge); }

tui::Cmd model::mouse(const tui::MouseMsg& m) {
  switch (m.action) {
    case tui::MouseAction::Press:
      return mouseClick(m);
    case tui::MouseAction::Motion:
      mouseMotion(m);
      return {};
    case tui::MouseAction::Release:
      return mouseRelease(m);
    case tui::MouseAction::Wheel:
      return mouseWheel(m);
  }
  return {};
}

// Presses and the wheel ask this, but motion and release do not, so a drag under way when a prompt
// opens can still be finished.
bool model::isMouseIgnored() const {
  return isHelpOpen || isFilterOpen || picker.isOpen || prompt.isOpen || textPrompt.isOpen;
}

tui::Cmd model::mouseClick(const tui::MouseMsg& m) {
  screenGeometry g = geometry();
  bool isLeft = m.button == tui::MouseButton::Left;
  // The layout button works also while the filter line or the picker is
  // open; while the help or a prompt is open the bar shows no button.
  if (isLeft && isOnLayoutButton(g, layoutButton(g, prompt.isOpen || textPrompt.isOpen), m.column, m.row)) {
    sel = {};
    lastDividerPress = {};
    return toggleLayout();
  }
  if (isMouseIgnored()) return {};
  // Any button drops the selection, which is why this stands ahead of the test for the left one.
  sel = {};
  if (!isLeft) return {};
  if (g.isOnDivider(m.column, m.row)) return pressDivider(m.column, m.row);
  // A left press elsewhere breaks the pair, so divider presses before and after it do not add up
  // to a double press.
  lastDividerPress = {};
  panePoint p = g.pointAt(m.column, m.row);
  if (p.pane == paneTabBar) {
    auto t = tabAt(tabBarLabels(), p.col);
    if (!t) return {};
    closeDepsIfOpen();
    return openTab(*t);
  }
  if (p.pane == paneSidebar) return clickSidebar(p);
  if (p.pane == paneDetail) clickDetail(p);
  return {};
}

// The first press already starts a drag, as it cannot be known yet whether a second will follow.
// The second cancels that drag and sets the ratio of the current layout's divider to 0, leaving
// the other layout's ratio alone. The press time is cleared too, so a quick third press begins a
// new drag.
tui::Cmd model::pressDivider(int x, int y) {
  auto at = now();
  if (!isDoublePress(lastDividerPress, at)) {
    lastDividerPress = at;
    drag = startDrag(geometry(), x, y);
    return {};
  }
  lastDividerPress = {};
  drag = {};
  if (geometry().isStacked()) stackedRatio = 0;
  else sidebarRatio = 0;
  relayout();
  return saveState();
}

void model::mouseMotion(const tui::MouseMsg& m) {
  if (drag.isActive) {
    // g is a working copy: dragDivider changes the ratio in it, and the model takes both ratios
    // over only when the size really changed.
    screenGeometry g = geometry();
    if (!dragDivider(g, drag, m.column, m.row)) return;
    sidebarRatio = g.sidebarRatio;
    stackedRatio = g.stackedRatio;
    relayout();
    return;
  }
  if (m.button == tui::MouseButton::Left) extendSelection(m.column, m.row);
}

tui::Cmd model::mouseRelease(const tui::MouseMsg& m) {
  if (!drag.isActive) return releaseSelection(m.column, m.row);
  // The ratio is read before drag is reset, because drag.isStacked tells which of the two dividers
  // was moved.
  double ratio = geometry().dividerRatio(drag.isStacked);
  double start = drag.startRatio;
  drag = {};
  // A divider left where it began keeps the press, so that a second press
  // soon after is a double press.
  if (ratio == start) return {};
  // The divider was moved, so a press soon after must start a new drag and not reset the size just
  // chosen.
  lastDividerPress = {};
  return saveState();
}

// When the layout loses the divider in mid-drag, the ratio goes back to its value at the press and
// nothing is saved.
void model::abandonDragOffLayout() {
  if (!drag.isActive || geometry().hasDivider(drag.isStacked)) return;
  (drag.isStacked ? stackedRatio : sidebarRatio) = drag.startRatio;
  drag = {};
  lastDividerPress = {};
}

void model::clickDetail(const panePoint& p) {
  screenGeometry g = geometry();
  if (p.col >= g.detailWidth()) return;
  int line = p.row + detailOffset;
  if (deps.isOpen) {
    if (!deps.isLoaded) return;
    if (int r = deps.rowAtLine(line); r >= 0) {
      deps.cursor.seat(r, deps.rowCount());
      paintDeps();
    }
    return;
  }
  if (issue.id.empty()) return;
  // Anchor and head start on the same cell; whether this is a click or a selection is settled at
  // release.
  sel = {true, {line, p.col}, {line, p.col}};
}

void model::extendSelection(int x, int y) {
  if (!sel.isActive) return;
  screenGeometry g = geometry();
  panePoint p = g.pointAt(x, y);
  // Outside the detail pane the head stays at the last cell it reached.
  if (p.pane != paneDetail) return;
  sel.head = {p.row + detailOffset, std::clamp(p.col, 0, g.detailWidth())};
}

// The release cell is applied first, as no motion event may have reported it. If anchor and head
// still coincide, the gesture was a click and follows the link under the anchor, copied out before
// sel is reset.
tui::Cmd model::releaseSelection(int x, int y) {
  if (!sel.isActive) return {};
  extendSelection(x, y);
  if (!sel.isCollapsed()) return copySelection();
  contentCell at = sel.anchor;
  sel = {};
  return followLinkAt(at.line, at.col);
}

tui::Cmd model::copySelection() {
  std::string text = sel.text(markdownTheme.Measure, detail, geometry().detailWidth());
  if (edit::IsBlank(text)) {
    sel = {};
    return {};
  }
  return copyText(text);
}

tui::Cmd model::copyText(const std::string& text) {
  flash = copiedFlash(text);
  // The timer message carries the number of its copy, so the timer of an earlier copy can be told
  // from that of the latest one.
  int64_t gen = ++flashGen;
  // These two routes drop their errors and answer with an empty message, so a failure in one does
  // not disturb the others. The text is captured by value because the commands run later.
  auto bestEffort = [text](std::function<platform::Error(std::string_view)> write) -> tui::Cmd {
    return [text, write] {
      (void)write(text);
      return tui::Msg();
    };
  };
  return tui::Batch({setClipboard(text), bestEffort(writeNative), bestEffort(writeTmux),
                     flashTick(std::chrono::duration_cast<tui::Duration>(flashDuration),
                               [gen](tui::Clock::time_point) { return tui::Msg(flashClearMsg{gen}); })});
}

tui::Cmd model::mouseWheel(const tui::MouseMsg& m) {
  if (isMouseIgnored()) return {};
  panePoint p = geometry().pointAt(m.column, m.row);
  if (p.pane == paneSidebar) {
    closeDepsIfOpen();
    return wheelSidebar(m);
  }
  if (p.pane == paneDetail) wheelDetail(m);
  return {};
}

void model::wheelDetail(const tui::MouseMsg& m) {
  if (deps.isOpen) {
    if (!deps.isLoaded) return;
    deps.cursor.wheel(m, deps.rowCount());
    paintDeps();
    return;
  }
  if (m.button == tui::MouseButton::WheelUp) scrollDetail(-detailWheelRows);
  else if (m.button == tui::MouseButton::WheelDown) scrollDetail(detailWheelRows);
}

tui::Cmd model::clickSidebar(const panePoint& p) {
  if (p.col >= geometry().sidebarPaneWidth()) return {};
  switch (tab) {
    case TabReady:
    case TabClosed: {
      entryList& list = tab == TabReady ? ready.list : closed.list;
      // A click that hits no row ends here, before the dependency view is closed or the selection
      // shown again.
      if (list.err || !list.click(p.row)) return {};
      closeDepsIfOpen();
      return showSelection();
    }
    case TabIssues:
      if (issues.err || !issues.tree.click(p.row, p.col)) return {};
      closeDepsIfOpen();
      return showSelection();
    case TabKnowledge: break;
  }
  if (knowledge.err || !knowledge.tree.click(p.row, p.col)) return {};
  return showSelection();
}

tui::Cmd model::wheelSidebar(const tui::MouseMsg& m) {
  switch (tab) {
    case TabReady: ready.list.wheel(m); break;
    case TabClosed: closed.list.wheel(m); break;
    case TabIssues: issues.tree.wheel(m); break;
    case TabKnowledge: knowledge.tree.wheel(m); break;
  }
  return showSelection();
}

tui::Cmd model::followLinkAt(int line, int col) {
  auto target = issue.linkAt(line, col);
  if (!target) return {};
  return followLink(*target);
}

tui::Cmd model::followLink(const std::string& target) {
  bool isIssue = std::ranges::any_of(issues.entries, [&](const index::Entry& e) { return e.ID == target; });
  bool isNote = std::ranges::any_of(knowledge.notes, [&](const index::NoteEntry& n) { return n.ID == target; });
  // An id found in neither list also takes the Issue path. One found in both opens the Note from
  // the Knowledge tab and the Issue from any other.
  if (!isNote || (isIssue && tab != TabKnowledge)) return revealIssue(target);
  return revealNote(target);
}

tui::Cmd model::revealNote(const std::string& id) {
  // The tab change below draws the detail pane again.
  deps = {};
  // The filter is cleared only when it hides the Note; one that shows it stays in place.
  if (filters[TabKnowledge].isActive() && !knowledge.tree.shows(id)) clearFilter(TabKnowledge);
  // A missing id sets the notice, yet the Knowledge tab still opens with the selection it has.
  if (!knowledge.tree.selectID(id)) notice = id + " is not in the Knowledge tree";
  return openTab(TabKnowledge);
}

void model::closeDepsIfOpen() {
  if (deps.isOpen) closeDeps();
}

}  // namespace dornic::ui
