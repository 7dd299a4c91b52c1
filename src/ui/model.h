#pragma once
// The terminal UI as one model in the model-update-view shape: Init starts
// the first background commands, Update turns one message into the next
// state and at most one command, View assembles the frame from lines
// painted before. Only the update loop touches the model; background
// commands see the values they captured and answer with messages, and all
// their store and index work passes through the one shared session.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"
#include "index/notes.h"
#include "markdown/render.h"
#include "platform/error.h"
#include "store/store.h"
#include "tui/events.h"
#include "tui/msg.h"
#include "tui/program.h"
#include "ui/detail_pane.h"
#include "ui/prompts.h"
#include "ui/writes.h"
#include "ui/editor.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/model_parts.h"
#include "ui/remember.h"
#include "ui/session.h"
#include "ui/statusbar.h"
#include "ui/tab.h"
#include "ui/theme.h"
#include "ui/trace.h"
#include "userconfig/config.h"

namespace dornic::ui {

// What the ui command hands to Run.
struct Options {
  const store::Store* Store = nullptr;  // the opened store
  index::Index* Index = nullptr;        // the opened, refreshed index; never closed by the UI
  ui::Tab Tab = TabReady;               // the tab named on the command line
  std::string ID;                       // the id named after it
  bool IsTabGiven = false;
  int In = 0;   // the terminal's input; -1 for none
  int Out = 1;  // the terminal's output
  std::string UserConfigPath;  // empty: the default locations
  std::string UserStatePath;
  std::string UIStatePath;
  bool NoColor = false;
  std::string Version;
  std::string Home;       // for shortening the worktree path; empty: the real one
  std::string TracePath;  // empty: no trace
  // The runtime's timers (nullptr: the system clock) and whether it catches
  // the termination signals; tests run the loop on their own timers.
  tui::Timers* Timers = nullptr;
  bool CatchSignals = true;
};

// What one tab loader is asked to do.
struct tabRead {
  std::string wantedID;  // the id to select after the read
  bool isStored = false;  // the id came from the remembered state
  bool isReload = false;  // a reload after a change, not the first read
  std::string filterText;  // the applied filter, matched again
  bool operator==(const tabRead&) const = default;
};

// The answers of the four tab loaders.
template <class Item>
struct tabMsg {
  std::vector<Item> items;
  std::string selectID;
  std::string notice;
  bool isStored = false;
  platform::Error err;
  bool isReload = false;
  std::shared_ptr<const sidebarFilter> filter;
};
struct readyMsg : tabMsg<index::Entry> {};
struct issuesMsg : tabMsg<index::Entry> {};
struct knowledgeMsg : tabMsg<index::NoteEntry> {};
struct closedMsg : tabMsg<index::Entry> {};

// The copy flash timer of generation gen ran out; it clears only its own
// flash.
struct flashClearMsg {
  int64_t gen = 0;
};

using timerFunc = std::function<tui::Cmd(tui::Duration, std::function<tui::Msg(tui::Clock::time_point)>)>;

class model : public tui::Model {
 public:
  std::shared_ptr<ui::session> session;
  ui::tracer tracer;
  ui::Tab tab = TabReady;
  std::string initialID;
  ui::Tab initialTab = TabReady;
  std::array<std::string, tabCount> storedIDs;
  std::string version;
  std::string worktreePath;
  std::function<tui::Cmd()> tick;
  std::function<tui::Clock::time_point()> now;
  std::function<tui::Cmd(std::vector<std::string>, std::function<tui::Msg(platform::Error)>)> execFn;
  std::function<tui::Cmd(std::string_view)> setClipboard;
  std::function<platform::Error(std::string_view)> writeNative;
  std::function<platform::Error(std::string_view)> writeTmux;
  timerFunc flashTick;
  timerFunc saveTick;
  bool isPollingStopped = false;
  std::string storeNotice;
  std::string refreshNotice;
  userconfig::Config userConfig;
  std::string configNotice;
  std::string lockText{lockReading};
  ui::lockBadge lockBadge = lockBadgeNone;
  std::string notice;
  std::string flash;
  int64_t flashGen = 0;
  ui::theme theme;
  bool isLightBackground = false;
  bool isNoColor = false;
  markdown::Theme markdownTheme;
  int width = 0, height = 0;
  double sidebarRatio = 0, stackedRatio = 0;
  std::string layoutChoice;
  std::shared_ptr<ui::stateSaver> stateSaver;
  std::string stateNotice;
  int64_t stateSavedRequest = 0;
  std::string worktreeStateNotice;
  worktreeTracking worktree;
  dividerDrag drag;
  tui::Clock::time_point lastDividerPress{};
  bool isHelpOpen = false;
  bool isDetailOpen = false;
  std::vector<std::string> sidebar;
  int sidebarTop = 0, sidebarTotal = 0;
  std::vector<std::string> detail;
  int detailOffset = 0;
  detailSel sel;
  readyTab ready;
  issuesTab issues;
  knowledgeTab knowledge;
  closedTab closed;
  issueDetail issue;
  depView deps;
  int64_t detailSeq = 0;
  pendingDetail detailPending;
  timerFunc detailTick;
  std::string detailNotice;
  std::array<sidebarFilter, tabCount> filters;
  std::array<std::string, tabCount> filterAsked;
  bool isFilterOpen = false;
  lineInput filterLine;
  confirmPrompt prompt;
  ui::textPrompt textPrompt;
  statusPicker picker;
  std::string writeNotice;

  // The framework's entry: update, then the tracking of the worktree state.
  tui::Cmd Init() override;
  tui::Cmd Update(const tui::Msg& msg) override;
  std::string View() override { return frame(); }

  // The dispatch of one message.
  tui::Cmd update(const tui::Msg& msg);
  // The read each tab's first loader is asked for.
  tabRead initialRead(ui::Tab t) const;

  // The layout fields as one geometry.
  screenGeometry geometry() const;
  // Fits the model to the window size: the filter line, the sidebar, the
  // detail's rendering and offset, the dependency view.
  void relayout();
  void paintSidebar();
  void withSidebar(std::vector<std::string> rows, int top, int total);
  // The current tab's highlighted row; nullopt when its list has no rows.
  std::optional<std::string> sidebarSelection() const;
  tui::Cmd showSelection();
  worktreeSnapshot snapshot() const;

  // The painted screen: the tab bar, a rule, the body, a rule, the status
  // bar, one line a row; empty before the first window size.
  std::string frame() const;
  std::vector<std::string> body() const;
  std::string tabBarText() const;
  std::string statusBarText() const;
  std::array<std::string, tabCount> tabBarLabels() const;

  // The framework's quit command, every key's way out: a write still
  // waiting for the store's write lock is abandoned first, so the quit does
  // not wait for another writer.
  tui::Cmd quit();
  // The keys that no overlay took.
  tui::Cmd handleKey(const tui::KeyMsg& key);
  tui::Cmd openTab(ui::Tab t);
  void scrollDetail(int rows);

  void applyBackground(const tui::BackgroundColorMsg& msg);
  void applyTheme(const ui::theme& th);
  tui::Cmd applyRefreshed(const refreshedMsg& msg);
  tui::Cmd reloadTabs();
  // The last step of each tab's apply: after a reload of the shown tab the
  // node in the detail pane is read again.
  tui::Cmd withShownReloaded(ui::Tab t, bool isReload, tui::Cmd cmd);
  // Writes what the worktree state still owes; called once after the loop.
  platform::Error flushWorktreeState();

 private:
  tui::Cmd keyPress(const tui::KeyMsg& key);
  tui::Cmd windowSize(const tui::WindowSizeMsg& msg);
  void modeReport(const tui::ModeReportMsg& msg);
  tui::Cmd otherMessage(const tui::Msg& msg);
  void markTabRead(const tui::Msg& msg);
  tui::Cmd saveState();
  tui::Cmd back();
  tui::Cmd sidebarOrScrollKey(const tui::KeyMsg& key);
  void scrollForKey(std::string_view key);
  tui::Cmd resizeSidebarKey(int direction);
  tui::Cmd toggleLayout();
  // Ends a divider drag whose divider the layout no longer has.
  void abandonDragOffLayout();
  // The mouse.
  bool isMouseIgnored() const;
  tui::Cmd mouseClick(const tui::MouseMsg& m);
  void mouseMotion(const tui::MouseMsg& m);
  tui::Cmd mouseRelease(const tui::MouseMsg& m);
  tui::Cmd mouseWheel(const tui::MouseMsg& m);
  tui::Cmd pressDivider(int x, int y);
  void clickDetail(const panePoint& p);
  void extendSelection(int x, int y);
  tui::Cmd releaseSelection(int x, int y);
  tui::Cmd copySelection();
  // Flashes the count and copies text three ways at once, each best effort.
  tui::Cmd copyText(const std::string& text);
  void wheelDetail(const tui::MouseMsg& m);
  void closeDepsIfOpen();
  // The dependency view.
  std::pair<bool, tui::Cmd> sidebarKeyClosingDeps(const tui::KeyMsg& k);
  std::pair<bool, tui::Cmd> openDeps();
  void applyDeps(const depsMsg& msg);
  void closeDeps();
  tui::Cmd followDep();
  tui::Cmd revealIssue(const std::string& id);
  // The yes/no prompt and the editor.
  tui::Cmd promptKey(const tui::KeyMsg& k);
  void openPrompt(std::string text, tui::Cmd yes);
  tui::Cmd applyEditPrepared(const editPreparedMsg& msg);
  tui::Cmd applyEdited(const editedMsg& msg);
  tui::Cmd applyChecked(const checkedMsg& msg);
  // The writes, the text prompt and the status picker.
  shownIssue shown() const;
  tui::Cmd startWrite(writeAction action);
  tui::Cmd runWrite(pendingWrite w) const;
  tui::Cmd applyWritten(const writtenMsg& msg);
  tui::Cmd applyConflict(const writtenMsg& msg);
  void openTextPrompt(const textWrite& recipe);
  tui::Cmd textPromptKey(const tui::KeyMsg& k);
  void applyStatuses(const statusesMsg& msg);
  tui::Cmd pickerKey(const tui::KeyMsg& k);
  std::vector<std::string> sidebarRows(int rows) const;
  // The detail pane's lines and offset: the status picker's while it is
  // open, else the shown text with the mouse selection shaded where visible.
  std::pair<std::vector<std::string>, int> detailRows() const;
  std::vector<std::string> detailPane(int rows) const;
  std::string rule(std::string_view joint) const;
  const tui::Style& dividerStyle() const;

  // The seams where the parts that own them hook in: the tab loaders,
  // painters and key handlers, the detail pane, the dependency view, the
  // mouse, the writes, the prompts and the editor.
  tui::Cmd loadTab(ui::Tab t, const tabRead& read) const;
  std::optional<std::pair<int, int>> tabCounted(ui::Tab t) const;
  std::string highlightedID(ui::Tab t) const;
  std::pair<bool, tui::Cmd> sidebarKey(const tui::KeyMsg& key);
  std::pair<bool, tui::Cmd> depViewKey(const tui::KeyMsg& key);
  tui::Cmd mouse(const tui::MouseMsg& m);
  tui::Cmd requestDetail(ui::Tab t, const std::string& id);
  void clearDetail();
  void renderDetail();
  void paintDeps();
  tui::Cmd depsLoad();
  tui::Cmd startEdit();
  tui::Cmd openStatusPicker();
  tui::Cmd startClaim();
  tui::Cmd openReopenPrompt();
  tui::Cmd openClosePrompt();
  tui::Cmd openLogPrompt();
  tui::Cmd openFilter();
  void clearFilter();
  tui::Cmd clickSidebar(const panePoint& p);
  tui::Cmd wheelSidebar(const tui::MouseMsg& m);
  // The link of the shown node under a content cell, followed.
  tui::Cmd followLinkAt(int line, int col);
  // A link's target opened: in the Knowledge tab when it names a Note and
  // no Issue (or both, from the Knowledge tab), else in the Issues tab.
  tui::Cmd followLink(const std::string& target);
  tui::Cmd revealNote(const std::string& id);
  // Selects id in the Issues tree; false when the tree does not hold it.
  bool selectIssue(const std::string& id);
  // The working-tree-relative path of the current tab's selected item.
  std::optional<std::string> selectedPath() const;
  // The spans of a dependency row's Issue: the Ready tab's row of it.
  std::vector<span> depRowSpans(const index::Entry& e) const;

  // The tabs (model_tabs.cpp): their answers and the show step.
  void takeRematched(ui::Tab t, const std::shared_ptr<const sidebarFilter>& filter);
  tui::Cmd applyList(ui::Tab t, entryList& list, const tabMsg<index::Entry>& msg);
  tui::Cmd applyIssues(const issuesMsg& msg);
  tui::Cmd applyKnowledge(const knowledgeMsg& msg);
  tui::Cmd showTab(ui::Tab t);
  // The end of every tab's apply: the read's notice, or the notice of an id
  // it named that has no row, then the tab shown again.
  template <class E>
  tui::Cmd finishRead(ui::Tab t, const tabMsg<E>& msg, bool isSeated);
  // The filter line and the background match.
  tui::Cmd filterLineKey(const tui::KeyMsg& key);
  tui::Cmd loadFilter(ui::Tab t, const std::string& text) const;
  tui::Cmd applyFilter(const filterMsg& msg);
  void withFilter(ui::Tab t, sidebarFilter f);
  void clearFilter(ui::Tab t);
  // The detail pane's reads and answers.
  detailFields detailView();
  bool wantsDetail(const std::string& id, bool isNote);
  tui::Cmd startDetailRead(const std::string& id, bool isNote,
                           const std::function<tui::Cmd(int64_t seq)>& load);
  tui::Cmd requestIssueDetail(const index::Entry& e);
  tui::Cmd requestNoteDetail(const index::NoteEntry& note);
  void applyDetail(const detailMsg& msg);
  tui::Cmd applyDetailWatch(const detailWatchMsg& msg);
};

// The model in its first state.
model newModel(const Options& opts);

// The tab to open: the given one when a tab was given or nothing is
// remembered, else the remembered one, and Ready when that names no tab.
ui::Tab openedTab(ui::Tab given, bool isTabGiven, const std::string& stored);

// home when it is not empty, else the user's home directory with its links
// resolved; empty when that cannot be found.
std::string homeDirectory(const std::string& home);

// Runs the UI until the user quits: opens the trace, builds the model,
// runs the loop and cleans up. The failures of the loop, of closing a
// re-opened index and of the trace come back one a line.
platform::Error Run(const Options& opts);
// Steps after the model was built: the loop, the exit flush (not
// reported), the session's close and the trace's close. The runtime
// returns only after every running command has finished, so what is closed
// here is never used by a command afterwards.
platform::Error runModel(model& m, const tui::Options& opts);

}  // namespace dornic::ui
