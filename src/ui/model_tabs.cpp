// The model's handling of the four tabs, the sidebar filter and the
// detail pane: the loaders and their answers, the keys the sidebar takes,
// the painted sidebar, the filter line and its background match, and the
// detail reads with their late answers and the slow-read watch.

#include "ui/model.h"

#include "ui/detail_pane.h"

namespace dornic::ui {

namespace {

// Builds the command that reads one tab. Session, read and load are captured by value, so the
// command touches no model field while it runs in the background; M only picks the message type
// that update dispatches on.
template <class M, class Load>
tui::Cmd loaderOf(const std::shared_ptr<session>& s, const tabRead& read, Load load) {
  return [s, read, load]() -> tui::Msg {
    M msg;
    msg.isStored = read.isStored;
    msg.isReload = read.isReload;
    auto err = s->read([&](const store::Store& st, index::Index& ix) {
      auto got = load(st.Config, ix, read.wantedID, read.isStored, read.filterText);
      msg.items = std::move(got.entries);
      msg.selectID = std::move(got.selectID);
      msg.notice = std::move(got.notice);
      // A failure of the load itself travels here beside whatever entries came with it, while the
      // callback still reports success. The later check therefore replaces msg.err only when the
      // session access failed.
      msg.err = std::move(got.err);
      if (got.filter) msg.filter = std::make_shared<const sidebarFilter>(std::move(*got.filter));
      return platform::Error();
    });
    if (err) msg.err = err;
    return msg;
  };
}

// Takes a tree tab's read: the list and its error, the tree built anew
// with the open nodes and the selection carried over, then the id the read
// names selected. False when that id has no row.
template <class Record, class E, class Build>
bool takeTreeRead(Record& rec, std::vector<E>& items, const tabMsg<E>& msg, const sidebarFilter& filter, Build build) {
  // Order matters: items must be replaced before build reads them, and the old tree has to stay in
  // rec.tree until expandedSet and carryInto have taken the open nodes and the selection from it.
  // An empty selectID counts as found, since nothing was asked for.
  rec.err = msg.err;
  rec.isRead = true;
  items = msg.items;
  rec.tree = carryInto(rec.tree, build(items, filter, rec.tree.expandedSet()));
  return msg.selectID.empty() || rec.tree.selectID(msg.selectID);
}

// The read command of one node: its answer, or the node's header and the
// failure of the access.
template <class E, class Load, class Header>
tui::Cmd detailRead(const std::shared_ptr<session>& s, const E& node, int64_t seq, Load load, Header header) {
  return [s, node, seq, load, header]() -> tui::Msg {
    detailMsg msg;
    auto err = s->read([&](const store::Store& st, index::Index& ix) {
      msg = load(st, ix, node, seq);
      return platform::Error();
    });
    if (err) msg.source = header(node) + node.Path + ": " + err.Message();
    return msg;
  };
}

// Gives nullopt when nobody holds the session, which keeps that case apart from a holder whose
// purpose is an empty string.
std::optional<std::string> heldPurpose(const std::shared_ptr<session>& s) {
  auto h = s->holder();
  if (!h.isHeld) return std::nullopt;
  return h.purpose;
}

}  // namespace

// Bundles the model's detail fields anew for each call. Callers drop the bundle at once, so it is
// the model's own fields that carry the state from one call to the next.
detailFields model::detailView() { return {issue, detailSeq, detailPending, detailNotice, detail, detailOffset}; }

tui::Cmd model::loadTab(Tab t, const tabRead& read) const {
  switch (t) {
    case TabReady: return loaderOf<readyMsg>(session, read, loadReadyList);
    case TabIssues: return loaderOf<issuesMsg>(session, read, loadIssueList);
    case TabKnowledge: return loaderOf<knowledgeMsg>(session, read, loadNoteList);
    // Closed leaves the switch and is served by the final return, so every value of t yields a
    // loader.
    case TabClosed: break;
  }
  return loaderOf<closedMsg>(session, read, loadClosedList);
}

// Takes a filter matched again during a reload only if its text is both the applied one and the
// last one asked for. If "foo" is applied and the user has since submitted "bar", filterAsked is
// "bar" and the reload's "foo" is dropped; the answer for "bar" arrives through applyFilter.
void model::takeRematched(Tab t, const std::shared_ptr<const sidebarFilter>& filter) {
  if (filter && filter->text == filters[t].text && filter->text == filterAsked[t]) filters[t] = *filter;
}

// An answer for a hidden tab updates that tab's data but must not move the detail pane away from
// the shown tab's selection.
tui::Cmd model::showTab(Tab t) {
  if (tab != t) return {};
  return showSelection();
}

template <class E>
tui::Cmd model::finishRead(Tab t, const tabMsg<E>& msg, bool isSeated) {
  if (!msg.notice.empty()) notice = msg.notice;
  // Set after the read's own notice, so a missing id wins over it. An id that came from the
  // remembered state goes missing silently, because the user did not name it in this run.
  if (!isSeated && !msg.isStored) notice = notInTabNotice(t, msg.selectID);
  return withShownReloaded(t, msg.isReload, showTab(t));
}

tui::Cmd model::applyList(Tab t, entryList& list, const tabMsg<index::Entry>& msg) {
  // Must come before list.take, which is handed filters[t] and would otherwise work with the
  // filter matched against the previous entries.
  takeRematched(t, msg.filter);
  list.take(msg.items, msg.err, filters[t]);
  return finishRead(t, msg, msg.selectID.empty() || list.seatID(msg.selectID));
}

tui::Cmd model::applyIssues(const issuesMsg& msg) {
  takeRematched(TabIssues, msg.filter);
  bool isSeated = takeTreeRead(issues, issues.entries, msg, filters[TabIssues], issuesTree);
  return finishRead(TabIssues, msg, isSeated);
}

tui::Cmd model::applyKnowledge(const knowledgeMsg& msg) {
  takeRematched(TabKnowledge, msg.filter);
  bool isSeated = takeTreeRead(knowledge, knowledge.notes, msg, filters[TabKnowledge], knowledgeTree);
  return finishRead(TabKnowledge, msg, isSeated);
}

std::optional<std::pair<int, int>> model::tabCounted(Tab t) const {
  switch (t) {
    case TabReady:
    case TabClosed: {
      auto c = (t == TabReady ? ready.list : closed.list).count();
      // No count is given until the list has one; the trees below do the same while unread or
      // after a failed read.
      if (!c.isCounted) return std::nullopt;
      return std::pair{c.matched, c.total};
    }
    case TabIssues:
      if (!issues.isRead || issues.err) return std::nullopt;
      return issuesTabCount(issues.entries, issues.tree, filters[t]);
    case TabKnowledge: break;
  }
  if (!knowledge.isRead || knowledge.err) return std::nullopt;
  return knowledgeTabCount(knowledge.notes, knowledge.tree, filters[t]);
}

std::string model::highlightedID(Tab t) const {
  switch (t) {
    case TabReady:
    case TabClosed: {
      const auto* e = (t == TabReady ? ready.list : closed.list).selection();
      return e ? e->ID : std::string();
    }
    case TabIssues: {
      const auto* r = issues.tree.selection();
      return r ? r->Row.ID : std::string();
    }
    case TabKnowledge: break;
  }
  const auto* r = knowledge.tree.selection();
  return r ? r->Row.ID : std::string();
}

// The bool tells whether the sidebar took the key. Unclaimed keys return false so the caller can
// try other uses; a claimed one always goes through showSelection.
std::pair<bool, tui::Cmd> model::sidebarKey(const tui::KeyMsg& key) {
  listVerdict v = listUnclaimed;
  switch (tab) {
    case TabReady: v = ready.list.key(key); break;
    case TabClosed: v = closed.list.key(key); break;
    case TabIssues: v = issues.tree.key(key); break;
    case TabKnowledge: v = knowledge.tree.key(key); break;
  }
  if (v == listUnclaimed) return {false, {}};
  return {true, showSelection()};
}

void model::paintSidebar() {
  int rows = geometry().sidebarHeight();
  sidebarPaint p;
  switch (tab) {
    case TabReady: p = paintReadyList(ready.list, theme, rows, filters[TabReady]); break;
    case TabIssues: p = paintIssueTree(issues.tree, issues.err, theme, rows, filters[TabIssues]); break;
    case TabKnowledge: p = paintNoteTree(knowledge.tree, knowledge.err, theme, rows, filters[TabKnowledge]); break;
    case TabClosed: p = paintClosedList(closed.list, theme, rows, filters[TabClosed]); break;
  }
  withSidebar(std::move(p.lines), p.top, p.total);
}

// The filter.

tui::Cmd model::openFilter() {
  screenGeometry g = geometry();
  // With a single pane and the detail open the sidebar is not on screen, so there is no place for
  // the filter line.
  if (g.isSinglePane() && isDetailOpen) return {};
  isFilterOpen = true;
  filterLine = newLineInput("/", filters[tab].text, geometry().sidebarPaneWidth(), theme.input);
  paintSidebar();
  return {};
}

// While editing goes on, the line's own command is passed back. Any other verdict closes the line:
// a submitted text that is not empty after normalizing starts a match, while a cancel or an empty
// submit clears the tab's filter.
tui::Cmd model::filterLineKey(const tui::KeyMsg& key) {
  auto [cmd, verdict] = filterLine.key(key);
  if (verdict == lineEditing) return cmd;
  isFilterOpen = false;
  std::string text = verdict == lineSubmitted ? normalizeFilter(filterLine.value()) : std::string();
  if (!text.empty()) {
    // Recorded before the load starts, because applyFilter compares the answer with it. The
    // previous filter stays applied until that answer arrives.
    filterAsked[tab] = text;
    paintSidebar();
    return loadFilter(tab, text);
  }
  clearFilter(tab);
  return showSelection();
}

tui::Cmd model::loadFilter(Tab t, const std::string& text) const {
  return [s = session, t, text]() -> tui::Msg {
    sidebarFilter f;
    auto err = s->read([&](const store::Store& st, index::Index& ix) {
      f = matchedFilter(st.Config, ix, t, text);
      return platform::Error();
    });
    // A failed access still answers with a filter, so the failure reaches the tab by the same path
    // as a match.
    if (err) f = failedFilter(text, err);
    return filterMsg{t, std::move(f)};
  };
}

tui::Cmd model::applyFilter(const filterMsg& msg) {
  // Drops late answers: if "ab" is submitted and then "abc", the answer for "ab" no longer equals
  // filterAsked and changes nothing.
  if (msg.filter.text != filterAsked[msg.tab]) return {};
  if (msg.tab == tab) closeDepsIfOpen();
  withFilter(msg.tab, msg.filter);
  return showSelection();
}

void model::withFilter(Tab t, sidebarFilter f) {
  // Read before the assignment below, since refilterTree needs to know whether the tree goes into,
  // out of or between filtered states.
  bool wasActive = filters[t].isActive();
  filters[t] = std::move(f);
  const sidebarFilter& now = filters[t];
  switch (t) {
    case TabReady: ready.list.refilter(now); break;
    case TabClosed: closed.list.refilter(now); break;
    case TabIssues: {
      // The build callback reads filters[TabIssues], which already holds the new filter here. The
      // returned set is kept in unfilteredExpanded and handed back at the next filter change.
      auto [tree, kept] = refilterTree<index::Entry>(
          issues.tree, issues.unfilteredExpanded, wasActive, now.isActive(),
          [this](const idSet& open) { return issuesTree(issues.entries, filters[TabIssues], open); });
      issues.tree = std::move(tree);
      issues.unfilteredExpanded = std::move(kept);
      break;
    }
    case TabKnowledge: {
      auto [tree, kept] = refilterTree<index::NoteEntry>(
          knowledge.tree, knowledge.unfilteredExpanded, wasActive, now.isActive(),
          [this](const idSet& open) { return knowledgeTree(knowledge.notes, filters[TabKnowledge], open); });
      knowledge.tree = std::move(tree);
      knowledge.unfilteredExpanded = std::move(kept);
      break;
    }
  }
}

void model::clearFilter() { clearFilter(tab); }

void model::clearFilter(Tab t) {
  // Cleared even when no filter is applied yet, so a match still running for a first filter finds
  // a different text and is dropped.
  filterAsked[t].clear();
  if (filters[t].isActive()) withFilter(t, {});
}

// The detail pane.

tui::Cmd model::requestDetail(Tab t, const std::string& id) {
  if (t == TabKnowledge) {
    const auto* r = knowledge.tree.selection();
    if (!r || r->Row.ID != id) return {};
    return requestNoteDetail(r->Row.Entry);
  }
  const index::Entry* e = nullptr;
  if (t == TabIssues) {
    if (const auto* r = issues.tree.selection()) e = &r->Row.Entry;
  } else {
    e = (t == TabReady ? ready.list : closed.list).selection();
  }
  if (!e || e->ID != id) return {};
  return requestIssueDetail(*e);
}

bool model::wantsDetail(const std::string& id, bool isNote) { return detailView().wantsDetail(id, isNote); }

tui::Cmd model::startDetailRead(const std::string& id, bool isNote,
                                const std::function<tui::Cmd(int64_t seq)>& load) {
  // The pending read is registered first, because its sequence number goes into the command that
  // load builds.
  int64_t seq = detailView().pend(id, isNote, tracer);
  tui::Cmd read = load(seq);
  // Nothing shown yet: the loading line goes up; a shown node stays until
  // the answer arrives.
  renderDetail();
  // The read and its slow-read watch start together, so a read stuck behind another session user
  // can be reported while it waits.
  return tui::Batch({std::move(read), detailView().watch(detailWatchDelay, now(), detailTick)});
}

tui::Cmd model::requestIssueDetail(const index::Entry& e) {
  // Capturing by reference is fine here: startDetailRead calls the lambda before it returns, and
  // detailRead copies the session and the entry into the command that outlives this call.
  return startDetailRead(e.ID, false, [&](int64_t seq) { return detailRead(session, e, seq, loadIssueDetail, issueHeader); });
}

tui::Cmd model::requestNoteDetail(const index::NoteEntry& note) {
  return startDetailRead(note.ID, true, [&](int64_t seq) { return detailRead(session, note, seq, loadNoteDetail, noteHeader); });
}

void model::clearDetail() {
  detailView().clear();
  sel = {};
}

void model::applyDetail(const detailMsg& msg) {
  auto got = detailView().apply(msg, sidebarSelection(), tab, tracer);
  // An answer that is not taken leaves text, offset and mouse selection untouched.
  if (!got.isTaken) return;
  // A selection refers to lines of the old node, so it goes with it. For the same node it is left
  // to renderDetail to decide.
  if (got.isNewNode) sel = {};
  renderDetail();
}

tui::Cmd model::applyDetailWatch(const detailWatchMsg& msg) {
  // The holder is looked up through a callback with its own copy of the session pointer, not
  // passed as a value fetched beforehand.
  return detailView().applyWatch(msg, now(), [s = session] { return heldPurpose(s); }, tracer, detailTick);
}

void model::renderDetail() {
  screenGeometry g = geometry();
  // A copy, because render replaces detail and the selection check needs both the old and the new
  // lines.
  std::vector<std::string> before = detail;
  detailView().render(detailTextWidth(width, g.detailLeft()), g.detailPaneRows(), markdownTheme, theme, tracer);
  // A selection survives only when the lines it covers are still the same.
  if (!sel.spanUnchanged(before, detail)) sel = {};
}

}  // namespace dornic::ui
