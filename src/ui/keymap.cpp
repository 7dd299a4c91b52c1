// The global key map: the keys that no overlay took, tried rule by rule;
// the first that matches acts.

#include "ui/model.h"

namespace dornic::ui {

tui::Cmd model::quit() {
  // There may be no session yet, and quitting has to work then as well.
  if (session) session->abandonWrites();
  return tui::Quit();
}

// The order of the rules decides what a key does. Quit and repaint come before the help check, so
// they work while the help is open; the help then swallows every other key. The tab keys come
// before the Closed tab's ignored keys, and those before the actions they would start.
tui::Cmd model::handleKey(const tui::KeyMsg& k) {
  const std::string key = k.String();
  if (key == "q" || key == "ctrl+c") return quit();
  if (key == "ctrl+l") return tui::ClearScreen();
  if (isHelpOpen) {
    if (key == "?" || key == "esc") isHelpOpen = false;
    return {};
  }
  if (auto t = tabForKey(key)) return openTab(*t);
  if (tab == TabClosed && isClosedInertKey(key)) return {};
  if (key == "e") return startEdit();
  if (key == "s") return openStatusPicker();
  if (key == "v") return toggleLayout();
  if (key == "R") return openReopenPrompt();
  if (key == "a") return startClaim();
  if (key == "c") return openClosePrompt();
  if (key == ">") return resizeSidebarKey(+1);
  if (key == "<") return resizeSidebarKey(-1);
  if (key == "?") {
    isHelpOpen = true;
    return {};
  }
  if (key == "L") return openLogPrompt();
  if (key == "/") return openFilter();
  if (key == "esc") return back();
  if (key == "tab") return openTab(nextTab(tab));
  if (key == "enter") {
    // Enter opens the detail only in a single pane; in the other layouts this sets the flag to
    // false.
    isDetailOpen = geometry().isSinglePane();
    return {};
  }
  return sidebarOrScrollKey(k);
}

// In a single pane with the detail open, the first Esc returns to the list and keeps the filter; a
// second one clears it. Without an active filter that second Esc changes nothing on screen.
tui::Cmd model::back() {
  if (geometry().isSinglePane() && isDetailOpen) {
    isDetailOpen = false;
    return {};
  }
  isDetailOpen = false;
  if (!filters[tab].isActive()) return {};
  clearFilter();
  return showSelection();
}

tui::Cmd model::sidebarOrScrollKey(const tui::KeyMsg& k) {
  // In the single pane's detail view the sidebar is not asked, as it would take j and k before
  // they could scroll the text.
  if (!(geometry().isSinglePane() && isDetailOpen)) {
    if (auto [handled, cmd] = sidebarKey(k); handled) return cmd;
  }
  scrollForKey(k.String());
  return {};
}

void model::scrollForKey(std::string_view key) {
  screenGeometry g = geometry();
  auto step = scrollStepFor(key, g.detailPaneRows());
  if (!step) return;
  // One-row scrolling acts only in the single pane's detail view.
  if (step->isNarrowOnly && !(g.isSinglePane() && isDetailOpen)) return;
  scrollDetail(step->rows);
}

tui::Cmd model::resizeSidebarKey(int direction) {
  screenGeometry g = geometry();
  // The resize changes only the local copy g, so the ratios must be stored in the model before
  // relayout() runs. A step that moves nothing skips both the relayout and the save.
  bool moved = g.isStacked() ? g.resizeStacked(direction * stackedStep) : g.resizeSidebar(direction * sidebarStep);
  if (!moved) return {};
  sidebarRatio = g.sidebarRatio;
  stackedRatio = g.stackedRatio;
  relayout();
  return saveState();
}

tui::Cmd model::toggleLayout() {
  screenGeometry g = geometry();
  if (!g.toggleLayout()) return {};
  layoutChoice = g.layoutChoice;
  abandonDragOffLayout();
  relayout();
  return saveState();
}

// Opening the current tab again is not a special case: it too closes the detail view and empties
// the sidebar and detail before the selection is shown.
tui::Cmd model::openTab(Tab t) {
  tab = t;
  isDetailOpen = false;
  withSidebar({}, 0, 0);
  clearDetail();
  return showSelection();
}

}  // namespace dornic::ui
