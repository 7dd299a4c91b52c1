/*
 * Shows in the detail pane which issues one issue waits on and which it blocks, and handles the
 * keys while that view is open. Opening returns a command that reads the index in the session and
 * answers with a depsMsg; applyDeps stores the answer and paintDeps turns it into pane lines. Rows
 * are numbered through both lists, waits-on first, and layoutOf alone decides which line carries
 * which row. The view borrows detail and detailOffset from the normal pane, so it is left through
 * closeDeps, which restores them, or through revealIssue, which opens the issues tab.
 */
#include "ui/deps_view.h"

#include <unordered_map>

#include <fmt/format.h>

#include "issue/graph.h"
#include "ui/model.h"
#include "ui/list_tabs.h"
#include "ui/statusbar.h"

namespace dornic::ui {

namespace {

// What each line of the view shows: a text line (heading, "  none", the
// error or the empty notice) or a row.
struct lineSlot {
  std::string text;
  // Counts through both lists; -1 marks a text line, which cannot be selected.
  int row = -1;
};

// Painting and rowAtLine both use this layout, so a line on screen maps back to the row drawn
// there. With no waits-on rows and two blocks rows the lines carry -1, -1, -1, 0, 1.
std::vector<lineSlot> layoutOf(const depView& v) {
  if (v.err) return {{"deps: " + oneLine(v.err.Message())}};
  if (v.waitsOn.empty() && v.blocks.empty())
    return {{fmt::format("{} waits on no issue and blocks none.", v.id)}};
  std::vector<lineSlot> out;
  int row = 0;
  for (auto [heading, rows] : {std::pair{"waits on:", &v.waitsOn}, {"blocks:", &v.blocks}}) {
    out.push_back({heading});
    if (rows->empty()) out.push_back({"  none"});
    for (size_t i = 0; i < rows->size(); ++i) out.push_back({"", row++});
  }
  return out;
}

// The row must lie within the two lists together, as nothing is checked here. With two waits-on
// rows, row 3 is blocks[1].
const depRow& rowAt(const depView& v, int row) {
  return size_t(row) < v.waitsOn.size() ? v.waitsOn[size_t(row)] : v.blocks[size_t(row) - v.waitsOn.size()];
}

}  // namespace

depKey depKeyOf(std::string_view key, bool isHelpOpen, bool isOpen, bool isSingleDetail) {
  // Open help comes before everything else, so even "d" and "esc" pass by the view then.
  if (isHelpOpen) return depKeyPass;
  if (!isOpen) return key == "d" ? depKeyOpen : depKeyPass;
  if (key == "d" || key == "esc") return depKeyClose;
  if (key == "enter") return depKeyFollow;
  if (key == "tab" || tabForKey(key)) return depKeyCloseAndPass;
  if (key == "/") return isSingleDetail ? depKeyPass : depKeyCloseAndPass;
  return depKeyRows;
}

// The pointer goes into this view's own lists and dies when they are replaced or the view is
// reset.
const depRow* depView::selectedRow() const {
  int at = cursor.highlight(rowCount());
  return at < 0 ? nullptr : &rowAt(*this, at);
}

bool depView::apply(const depsMsg& msg, bool& isFirst) {
  // The load runs apart from the view, so an answer can arrive after the view was closed or opened
  // for another issue; it is dropped.
  if (!isOpen || msg.id != id) return false;
  isFirst = !isLoaded;
  if (isFirst) cursor.selected = 0;
  waitsOn = msg.waitsOn;
  blocks = msg.blocks;
  err = msg.err;
  isLoaded = true;
  // A later answer for the same issue keeps the selection, but the lists may have become shorter.
  cursor.clampSelection(rowCount());
  return true;
}

depLines depView::lines(const theme& th, const entrySpans& spansOf) const {
  depLines out;
  int selected = cursor.highlight(rowCount());
  for (const lineSlot& slot : layoutOf(*this)) {
    out.rowOf.push_back(slot.row);
    if (slot.row < 0) {
      out.lines.push_back(slot.text);
      continue;
    }
    std::vector<span> spans{{"  ", {}}};
    for (auto& s : depRowText(rowAt(*this, slot.row), spansOf)) spans.push_back(std::move(s));
    bool isSelected = slot.row == selected;
    // Taken before the push, so it is the index the line is about to get.
    if (isSelected) out.selectedLine = int(out.lines.size());
    out.lines.push_back(th.markOf(false, isSelected).render(spans));
  }
  return out;
}

int depView::rowAtLine(int line) const {
  auto slots = layoutOf(*this);
  return line < 0 || line >= int(slots.size()) ? -1 : slots[size_t(line)].row;
}

// Waits-on rows come from the issue's own Deps, in their order; blocks rows come from walking the
// graph's dependents. An unknown id gives no waits-on rows.
std::pair<std::vector<depRow>, std::vector<depRow>> depRows(const std::vector<index::Entry>& all,
                                                            std::string_view id) {
  std::unordered_map<std::string, const index::Entry*> byID;
  std::vector<issue::Node> nodes;
  nodes.reserve(all.size());
  for (const auto& e : all) {
    byID.emplace(e.ID, &e);
    nodes.push_back(e.Node());
  }
  issue::DepGraph graph = issue::NewDepGraph(std::move(nodes));
  auto rowOf = [&](const std::string& resolved) {
    auto it = byID.find(resolved);
    // Copies the entry, because byID only points into all, which loadDeps lets go when it returns.
    return depRow{resolved, "", it != byID.end() ? *it->second : index::Entry{}};
  };
  std::vector<depRow> waitsOn, blocks;
  if (auto self = byID.find(std::string(id)); self != byID.end()) {
    for (const std::string& dep : self->second->Deps) {
      // A dependency that resolves to nothing keeps its text in missing with an empty id, the mark
      // that depRowText and followDep test for.
      if (auto resolved = graph.Resolve(dep)) waitsOn.push_back(rowOf(*resolved));
      else waitsOn.push_back({"", dep, {}});
    }
  }
  for (const auto& step : graph.Walk(id, issue::WalkDependents, depsDepth)) blocks.push_back(rowOf(step.ID));
  return {std::move(waitsOn), std::move(blocks)};
}

depsMsg loadDeps(index::Index& ix, const std::string& id) {
  index::Filter f;
  f.IsClosedIncluded = true;
  auto all = index::List(ix, f);
  if (!all) return {id, {}, {}, all.error()};
  auto [waitsOn, blocks] = depRows(*all, id);
  return {id, std::move(waitsOn), std::move(blocks), {}};
}

std::vector<span> depRowText(const depRow& row, const entrySpans& spansOf) {
  if (row.id.empty()) return {{oneLine(row.missing) + "  missing", {}}};
  return spansOf(row.entry);
}

// The bool says whether the key was used up; false hands it on, which is why closing with
// depKeyCloseAndPass still returns false.
std::pair<bool, tui::Cmd> model::depViewKey(const tui::KeyMsg& k) {
  const std::string key = k.String();
  switch (depKeyOf(key, isHelpOpen, deps.isOpen, geometry().showsSingleDetail())) {
    case depKeyPass:
      return {false, {}};
    case depKeyOpen:
      return openDeps();
    case depKeyClose:
      closeDeps();
      return {true, {}};
    case depKeyFollow:
      return {true, followDep()};
    case depKeyCloseAndPass:
      closeDeps();
      return {false, {}};
    case depKeyRows:
      break;
  }
  if (deps.cursor.key(k, deps.rowCount()) == listSwallowed) {
    paintDeps();
    return {true, {}};
  }
  return sidebarKeyClosingDeps(k);
}

std::pair<bool, tui::Cmd> model::sidebarKeyClosingDeps(const tui::KeyMsg& k) {
  if (geometry().showsSingleDetail()) return {false, {}};
  // The sidebar has to handle the key with the view already closed, yet it may turn the key down.
  // This copy then brings the view back as it was.
  model before = *this;
  closeDeps();
  if (auto [handled, cmd] = sidebarKey(k); handled) return {true, std::move(cmd)};
  *this = std::move(before);
  return {false, {}};
}

std::pair<bool, tui::Cmd> model::openDeps() {
  auto selected = sidebarSelection();
  if (tab == TabKnowledge || !selected) return {false, {}};
  deps = {};
  deps.isOpen = true;
  deps.id = *selected;
  // Kept for closeDeps, since the view scrolls the same offset.
  deps.bodyOffset = detailOffset;
  sel = {};
  if (geometry().isSinglePane()) isDetailOpen = true;
  return {true, depsLoad()};
}

tui::Cmd model::depsLoad() {
  // Captures the session and the id by value, so the command does not depend on the model or on
  // the view still being open when it runs.
  return [s = session, id = deps.id]() -> tui::Msg {
    depsMsg out{id, {}, {}, {}};
    platform::Error err = s->read([&](const store::Store&, index::Index& ix) {
      out = loadDeps(ix, id);
      return platform::Error();
    });
    // An error loadDeps has already reported is kept over the one from the read itself.
    if (err && !out.err) out.err = err;
    return out;
  };
}

void model::applyDeps(const depsMsg& msg) {
  bool isFirst = false;
  if (!deps.apply(msg, isFirst)) return;
  if (isFirst) detailOffset = 0;
  paintDeps();
}

void model::paintDeps() {
  if (!deps.isOpen || !deps.isLoaded) return;
  depLines painted = deps.lines(theme, [this](const index::Entry& e) { return depRowSpans(e); });
  detail = std::move(painted.lines);
  if (painted.selectedLine >= 0) {
    int rows = std::max(geometry().detailPaneRows(), 1);
    detailOffset = std::clamp(detailOffset, painted.selectedLine - rows + 1, painted.selectedLine);
  }
  scrollDetail(0);
}

void model::closeDeps() {
  // Must come before the reset on the next line, which wipes bodyOffset.
  detailOffset = deps.bodyOffset;
  deps = {};
  detail.clear();
  // The pane's lines were the view's: the shown node is drawn afresh.
  issue.renderedWidth = 0;
  renderDetail();
  scrollDetail(0);
}

tui::Cmd model::followDep() {
  const depRow* row = deps.selectedRow();
  if (!row) return {};
  if (row->id.empty()) {
    notice = row->missing + " is missing";
    return {};
  }
  // Revealing clears the view, and with it the row: keep the id.
  const std::string id = row->id;
  return revealIssue(id);
}

tui::Cmd model::revealIssue(const std::string& id) {
  // The tab change below draws the detail pane again.
  deps = {};
  // The filter goes only when it hides the target, and before the selection, which looks the issue
  // up in the tree.
  if (filters[TabIssues].isActive() && !issues.tree.shows(id)) clearFilter(TabIssues);
  if (!selectIssue(id)) notice = id + " is not in the issue tree";
  return openTab(TabIssues);
}

bool model::selectIssue(const std::string& id) { return issues.tree.selectID(id); }

std::vector<span> model::depRowSpans(const index::Entry& e) const { return readyRow(theme, e, {}); }

}  // namespace dornic::ui
