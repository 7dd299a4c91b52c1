/*
 * Holds the state of the running terminal UI and routes messages through it. newModel fills it
 * from options and saved files, Init starts the first reads, and from then on Update handles one
 * message at a time, changing fields and returning commands whose answers come back as further
 * messages. Around that, Update compares snapshots of tab and selections so that the worktree
 * state can be saved. Painting functions derive the geometry from the current fields, so a change
 * of size or theme is followed by a repaint in a fixed order. runModel wraps the whole run and
 * closes what it opened.
 */
#include "ui/model.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "clipboard/writer.h"
#include "platform/realpath.h"

namespace dornic::ui {

namespace {

// Used wherever all tabs must be covered: stored ids, first reads, snapshots and reloads. The
// order on screen is screenOrder's business.
constexpr std::array<Tab, tabCount> valueOrder = {TabReady, TabIssues, TabKnowledge, TabClosed};

tui::Cmd systemTimer(tui::Duration after, std::function<tui::Msg(tui::Clock::time_point)> fire) {
  return tui::Timer(after, std::move(fire));
}

// The tab of a tab loader's answer and whether it was a reload without error.
struct tabAnswer {
  Tab tab;
  bool isReload;
  bool hasError;
};

// As gives null for a message of another type, which makes the answer nullopt.
template <class M>
std::optional<tabAnswer> answerOf(const tui::Msg& msg, Tab t) {
  if (auto* m = msg.As<M>()) return tabAnswer{t, m->isReload, bool(m->err)};
  return std::nullopt;
}

std::optional<tabAnswer> tabAnswerOf(const tui::Msg& msg) {
  if (auto a = answerOf<readyMsg>(msg, TabReady)) return a;
  if (auto a = answerOf<issuesMsg>(msg, TabIssues)) return a;
  if (auto a = answerOf<knowledgeMsg>(msg, TabKnowledge)) return a;
  return answerOf<closedMsg>(msg, TabClosed);
}

}  // namespace

// A given home is returned as it stands; one found through HOME or the user database is resolved
// to its real path. Any failure gives "", and displayPath then shows the worktree root in full.
std::string homeDirectory(const std::string& home) {
  if (!home.empty()) return home;
  std::string found;
  if (const char* env = std::getenv("HOME"); env && *env) {
    found = env;
  } else {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit; the fallback size is used then.
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so result must be checked as well.
    // pw_dir points into buf and is copied before buf goes away.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_dir) return "";
    found = pw.pw_dir;
  }
  auto real = platform::RealPath(found);
  return real ? *real : "";
}

// An explicitly given tab beats the stored one. With nothing stored the given default stands, and
// a stored name that no longer parses opens Ready.
Tab openedTab(Tab given, bool isTabGiven, const std::string& stored) {
  if (isTabGiven || stored.empty()) return given;
  auto t = ParseTab(stored);
  return t ? *t : TabReady;
}

// opts.Store must be set, as it is dereferenced without a check. Clock, timers, clipboard and
// program execution are kept as replaceable function members. The theme is built after userConfig
// and isNoColor, which it depends on.
model newModel(const Options& opts) {
  model m;
  loadedConfig config = loadUserConfig(opts.UserConfigPath);
  loadedUserState state = loadUserState(opts.UserStatePath);
  loadedWorktreeState wt = loadWorktreeState(opts.UIStatePath, *opts.Store);
  m.session = std::make_shared<ui::session>(*opts.Store, opts.Index);
  m.tab = openedTab(opts.Tab, opts.IsTabGiven, wt.state.Tab);
  m.worktreePath = displayPath(opts.Store->WorktreeRoot, homeDirectory(opts.Home));
  m.initialID = opts.ID;
  m.initialTab = opts.Tab;
  for (Tab t : valueOrder) m.storedIDs[t] = selectedOf(wt.state, t);
  m.version = opts.Version;
  m.userConfig = config.config;
  m.configNotice = config.notice;
  m.sidebarRatio = state.layout.SidebarRatio;
  m.stackedRatio = state.layout.StackedRatio;
  m.layoutChoice = state.layout.Layout;
  m.stateSaver = state.saver;
  m.stateNotice = state.notice;
  m.worktreeStateNotice = wt.notice;
  m.worktree.saver = wt.saver;
  m.isNoColor = opts.NoColor;
  m.tick = scheduleTick;
  m.now = [] { return tui::Clock::now(); };
  m.execFn = tui::Exec;
  m.setClipboard = tui::SetClipboard;
  // The system clipboard of the running system; programs inside the
  // working tree are never run.
  clipboard::Writer clip;
  // Must be set before the lambdas below, because each captures its own copy of clip.
  clip.Root = opts.Store->WorktreeRoot;
  m.writeNative = [clip](std::string_view text) { return clip.WriteNative(text); };
  m.writeTmux = [clip](std::string_view text) { return clip.WriteTmux(text); };
  m.flashTick = systemTimer;
  m.saveTick = systemTimer;
  m.detailTick = systemTimer;
  // The UI starts as on a dark background until the terminal answers.
  m.theme = newTheme(m.userConfig.UI, false, m.isNoColor);
  // A separate copy, since its Measure is later adjusted to the terminal's mode reports while the
  // theme can be replaced as a whole.
  m.markdownTheme = m.theme.markdown;
  return m;
}

// The id named at start applies only to the tab it was given for; the other tabs restore their
// remembered selection. The second value marks a remembered id, whose failed lookup selectNotice
// keeps silent.
tabRead model::initialRead(Tab t) const {
  if (!initialID.empty() && initialTab == t) return {initialID, false, false, ""};
  return {storedIDs[t], true, false, ""};
}

tui::Cmd model::Init() {
  std::vector<tui::Cmd> cmds{readLock(session)};
  for (Tab t : valueOrder) cmds.push_back(loadTab(t, initialRead(t)));
  // Starts the polling; applyRefreshed asks for each following tick.
  cmds.push_back(tick());
  // A fixed theme or a run without colour has no use for the terminal's answer.
  if (userConfig.UI.Theme == "auto" && !isNoColor) cmds.push_back(tui::QueryBackgroundColor());
  return tui::Batch(std::move(cmds));
}

// The order matters: the first snapshot must precede every change, and the tab read is marked
// before the second one, which asks worktree which selection counts. track gets both snapshots
// along with the command.
tui::Cmd model::Update(const tui::Msg& msg) {
  worktreeSnapshot before = snapshot();
  tui::Cmd cmd = update(msg);
  markTabRead(msg);
  return worktree.track(before, snapshot(), std::move(cmd));
}

void model::markTabRead(const tui::Msg& msg) {
  if (auto a = tabAnswerOf(msg)) worktree.markTabRead(a->tab, a->isReload, a->hasError);
}

// worktree chooses per tab between the stored id and the highlighted one, so a tab can keep its
// remembered selection while no row stands for it yet.
worktreeSnapshot model::snapshot() const {
  worktreeSnapshot s;
  s.Tab = std::string(tabName(tab));
  for (Tab t : valueOrder) selectedOf(s, t) = worktree.trackedSelection(t, storedIDs, highlightedID(t));
  return s;
}

tui::Cmd model::update(const tui::Msg& msg) {
  if (auto* k = msg.As<tui::KeyMsg>()) return keyPress(*k);
  if (auto* size = msg.As<tui::WindowSizeMsg>()) return windowSize(*size);
  if (auto* m = msg.As<tui::MouseMsg>()) return mouse(*m);
  if (msg.Is<tickMsg>()) {
    if (isPollingStopped) return {};
    // The command holds its own shared pointer to the session and touches nothing else of the
    // model.
    return [s = session]() -> tui::Msg { return s->poll(); };
  }
  if (auto* r = msg.As<refreshedMsg>()) return applyRefreshed(*r);
  if (auto* l = msg.As<lockMsg>()) {
    lockText = l->text;
    lockBadge = l->badge;
    return {};
  }
  if (auto* f = msg.As<flashClearMsg>()) {
    // A timer belongs to the flash it was started for: a clear with gen 1 arriving when flashGen
    // is 2 leaves the newer text standing.
    if (f->gen == flashGen) flash.clear();
    return {};
  }
  if (auto* d = msg.As<depsMsg>()) {
    applyDeps(*d);
    return {};
  }
  if (auto* w = msg.As<writtenMsg>()) return applyWritten(*w);
  if (auto* st = msg.As<statusesMsg>()) {
    applyStatuses(*st);
    return {};
  }
  if (auto* e = msg.As<editPreparedMsg>()) return applyEditPrepared(*e);
  if (auto* e = msg.As<editedMsg>()) return applyEdited(*e);
  if (auto* c = msg.As<checkedMsg>()) return applyChecked(*c);
  if (auto* s = msg.As<stateSavedMsg>()) {
    applyStateSaved(*s, stateSavedRequest, stateNotice);
    return {};
  }
  // The snapshot is taken when the timer fires, so the save sees the current selection and not the
  // one that started the timer.
  if (auto* s = msg.As<selectionSaveMsg>()) return worktree.applySelectionSave(*s, snapshot());
  if (auto* s = msg.As<worktreeStateSavedMsg>()) {
    worktree.applySaved(*s, worktreeStateNotice);
    return {};
  }
  if (auto* b = msg.As<tui::BackgroundColorMsg>()) {
    applyBackground(*b);
    return {};
  }
  if (auto* r = msg.As<tui::ModeReportMsg>()) {
    modeReport(*r);
    return {};
  }
  if (auto* a = msg.As<readyMsg>()) return applyList(TabReady, ready.list, *a);
  if (auto* a = msg.As<issuesMsg>()) return applyIssues(*a);
  if (auto* a = msg.As<knowledgeMsg>()) return applyKnowledge(*a);
  if (auto* a = msg.As<closedMsg>()) return applyList(TabClosed, closed.list, *a);
  if (auto* f = msg.As<filterMsg>()) return applyFilter(*f);
  if (auto* d = msg.As<detailMsg>()) {
    applyDetail(*d);
    paintDeps();
    return {};
  }
  if (auto* w = msg.As<detailWatchMsg>()) return applyDetailWatch(*w);
  return otherMessage(msg);
}

tui::Cmd model::keyPress(const tui::KeyMsg& key) {
  // Reset ahead of the dispatch, so it happens whichever handler takes the key.
  sel = {};
  // The open overlay takes the key first, in the order the yes/no prompt,
  // the text prompt, the status picker, the filter line. Then the dependency view, which tells
  // whether it used the key, and the global key map.
  if (prompt.isOpen) return promptKey(key);
  if (textPrompt.isOpen) return textPromptKey(key);
  if (picker.isOpen) return pickerKey(key);
  if (isFilterOpen) return filterLineKey(key);
  // Falls through to the global keys only when the dependency view did not use the key; an empty
  // command alone does not mean that.
  if (auto [used, cmd] = depViewKey(key); used) return cmd;
  return handleKey(key);
}

// The size is stored first because the drag check and relayout work from it. A drag that the new
// layout no longer offers has to end before the repaint.
tui::Cmd model::windowSize(const tui::WindowSizeMsg& msg) {
  width = msg.width;
  height = msg.height;
  textPrompt.input.setWidth(width);
  abandonDragOffLayout();
  relayout();
  return {};
}

// Built anew on each call, so there is no cached layout to invalidate. A field added to
// screenGeometry that the model owns has to be copied here too.
screenGeometry model::geometry() const {
  screenGeometry g;
  g.width = width;
  g.height = height;
  g.sidebarRatio = sidebarRatio;
  g.stackedRatio = stackedRatio;
  g.layoutChoice = layoutChoice;
  g.isHelpOpen = isHelpOpen;
  g.isDetailOpen = isDetailOpen;
  g.isPickerOpen = picker.isOpen;
  g.isFilterOpen = isFilterOpen;
  return g;
}

void model::relayout() {
  filterLine.setWidth(geometry().sidebarPaneWidth());
  paintSidebar();
  renderDetail();
  // Moves by no rows but recomputes the offset for the new line count and pane height, so it must
  // follow renderDetail.
  scrollDetail(0);
  paintDeps();
}

void model::modeReport(const tui::ModeReportMsg& msg) {
  markdownTheme.Measure = markdownTheme.Measure.Observe(msg);
  issue.renderedWidth = 0;  // rendered anew with the measure
  renderDetail();
  paintDeps();
}

// Messages that update does not recognise go to the open input, the text prompt before the filter
// line, as in keyPress.
tui::Cmd model::otherMessage(const tui::Msg& msg) {
  if (textPrompt.isOpen) return textPrompt.input.input.Update(msg);
  if (isFilterOpen) return filterLine.input.Update(msg);
  return {};
}

void model::applyBackground(const tui::BackgroundColorMsg& msg) {
  isLightBackground = ui::isLightBackground(msg);
  applyTheme(newTheme(userConfig.UI, isLightBackground, isNoColor));
}

void model::applyTheme(const ui::theme& th) {
  theme = th;
  // The new theme brings its own Measure, which would discard what the terminal has reported so
  // far; it is carried over by hand.
  markdown::Measure measure = markdownTheme.Measure;
  markdownTheme = th.markdown;
  markdownTheme.Measure = measure;
  if (isFilterOpen) filterLine.setStyles(th.input);
  if (textPrompt.isOpen) textPrompt.input.setStyles(th.input);
  paintSidebar();
  issue.renderedWidth = 0;  // rendered anew in the new styles
  renderDetail();
  paintDeps();
}

// Takes over the result of one poll. If no config reload took place, storeNotice stays as it is,
// whereas refreshNotice is set or cleared on each poll that is not foreign. The next tick is
// requested only after the poll has answered, so a slow one is not overtaken by another.
tui::Cmd model::applyRefreshed(const refreshedMsg& msg) {
  lockText = msg.lockText;
  lockBadge = msg.lockBadge;
  if (msg.reload == reloadFailed)
    storeNotice = "reload config: " + msg.reloadErr.Message() + " (kept the previous config)";
  else if (msg.reload == reloadDone)
    storeNotice = msg.reloadErr ? "refresh: " + msg.reloadErr.Message() : "";
  if (msg.isForeign) {
    // Polling ends for good: the tabs are not reloaded and no tick follows.
    isPollingStopped = true;
    refreshNotice = "index changed by another dornic version: restart dornic ui";
    return {};
  }
  refreshNotice = msg.err ? "refresh: " + msg.err.Message() : "";
  if (msg.isChanged) return tui::Batch({reloadTabs(), tick()});
  return tick();
}

// Names no id to select, flags the read as a reload and passes the tab's filter text so that it is
// matched again. An open dependency view is loaded anew as well.
tui::Cmd model::reloadTabs() {
  std::vector<tui::Cmd> cmds;
  for (Tab t : valueOrder) cmds.push_back(loadTab(t, {"", false, true, filters[t].text}));
  if (deps.isOpen) cmds.push_back(depsLoad());
  return tui::Batch(std::move(cmds));
}

// Covers a reload that leaves the selection unchanged: nothing else would fetch the detail then,
// though its content may have changed. It steps in only if cmd is empty, the tab is the current
// one and the highlighted row is the issue on display.
tui::Cmd model::withShownReloaded(Tab t, bool isReload, tui::Cmd cmd) {
  if (!isReload || cmd || t != tab || issue.id.empty()) return cmd;
  auto row = sidebarSelection();
  if (!row || *row != issue.id) return cmd;
  return requestDetail(t, *row);
}

platform::Error model::flushWorktreeState() { return worktree.flush(snapshot()); }

void model::withSidebar(std::vector<std::string> rows, int top, int total) {
  sidebar = std::move(rows);
  sidebarTop = top;
  sidebarTotal = total;
}

// Turns the empty id of a tab without a highlighted row into nullopt, so callers need not test for
// "".
std::optional<std::string> model::sidebarSelection() const {
  std::string id = highlightedID(tab);
  if (id.empty()) return std::nullopt;
  return id;
}

// Without a highlighted row the detail is cleared. Otherwise a request goes out only if
// wantsDetail asks for one.
tui::Cmd model::showSelection() {
  paintSidebar();
  auto row = sidebarSelection();
  if (!row) {
    clearDetail();
    return {};
  }
  if (!wantsDetail(*row, tab == TabKnowledge)) return {};
  return requestDetail(tab, *row);
}

void model::scrollDetail(int rows) {
  detailOffset = scrolledOffset(detailOffset, rows, int(detail.size()), geometry().detailPaneRows());
}

// The three layout values are saved together, so changing one also writes the other two as they
// stand.
tui::Cmd model::saveState() {
  return stateSaver->save({sidebarRatio, stackedRatio, layoutChoice});
}

platform::Error Run(const Options& opts) {
  // Opened before anything else, so a bad trace path ends the run before the terminal is touched.
  auto tr = openTracer(opts.TracePath);
  if (!tr) return tr.error();
  model m = newModel(opts);
  m.tracer = *tr;
  // Model and session share the tracer; runModel closes it once, through the model.
  m.session->tracer = *tr;
  tui::Options to;
  to.input = opts.In;
  to.output = opts.Out;
  to.timers = opts.Timers;
  to.catchSignals = opts.CatchSignals;
  return runModel(m, to);
}

// Each step runs even if an earlier one failed, and the errors are joined. The tracer is closed
// last, after the session that also holds it.
platform::Error runModel(model& m, const tui::Options& opts) {
  std::vector<platform::Error> errs;
  if (auto ran = tui::Program(m, opts).Run(); !ran) errs.push_back(platform::Wrap(ran.error(), "run the terminal UI"));
  // The exit flush is not reported: the state file keeps what it had.
  (void)m.flushWorktreeState();
  if (auto err = m.session->close()) errs.push_back(platform::Wrap(err, "close the re-opened index"));
  if (auto err = m.tracer.close()) errs.push_back(platform::Wrap(err, "write the trace"));
  return platform::Join(errs);
}

}  // namespace dornic::ui
