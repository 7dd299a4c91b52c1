// The frame the view shows: the tab bar, the rules, the body in its
// layout and the status bar, assembled from lines painted before.

#include <algorithm>

#include "tui/width.h"
#include "ui/model.h"

namespace dornic::ui {

namespace {

// The repeated piece is a string because "─" takes several bytes in UTF-8 and cannot be a single
// char. A count of zero or less gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool isBlank(std::string_view line) {
  std::string plain = tui::Strip(line);
  return plain.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

// Stacks the tab bar, a rule, the body, a second rule and the status bar, then cuts the result to
// the screen height. The cut takes rows from the bottom, so on a very low screen the status bar is
// the first to go. A screen without width or height gives an empty frame.
std::string model::frame() const {
  if (width <= 0 || height <= 0) return "";
  std::vector<std::string> rows;
  rows.push_back(fit(tabBarText(), width));
  rows.push_back(rule("┬"));
  for (auto& r : body()) rows.push_back(std::move(r));
  rows.push_back(rule("┴"));
  rows.push_back(statusBarText());
  // The min makes this only ever shorten; a plain resize to height would add empty rows below the
  // status bar when the body is short.
  rows.resize(std::min(rows.size(), size_t(height)));
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += '\n';
    out += rows[i];
  }
  return out;
}

std::string model::rule(std::string_view joint) const {
  // The ui:: is needed, since a plain rule would name this method and not the free function.
  return ui::rule(geometry(), joint, theme.border, theme.dividerActive, drag.isActive);
}

const tui::Style& model::dividerStyle() const { return drag.isActive ? theme.dividerActive : theme.border; }

std::vector<std::string> model::body() const {
  screenGeometry g = geometry();
  int rows = g.bodyHeight();
  // The cases are tried in order of precedence. Help replaces the body in every layout, and the
  // single detail must be asked for before isSinglePane(), which would otherwise answer with the
  // sidebar.
  if (isHelpOpen) return paneRows({helpLines.begin(), helpLines.end()}, 0, rows, width);
  if (g.showsSingleDetail()) return detailPane(rows);
  if (g.isSinglePane()) return sidebarRows(rows);
  if (g.isStacked()) {
    std::vector<std::string> out = sidebarRows(g.stackedSidebarRows());
    out.push_back(dividerStyle().Render(repeat("─", width)));
    for (auto& r : detailPane(g.detailPaneRows())) out.push_back(std::move(r));
    return out;
  }
  std::vector<std::string> left = sidebarRows(rows);
  std::vector<std::string> right = detailPane(rows);
  // Both columns are brought to exactly rows entries, the missing ones empty, so the loop below
  // can index either side by the same row.
  left.resize(size_t(rows));
  right.resize(size_t(rows));
  std::string divider = " " + dividerStyle().Render("│") + " ";
  std::vector<std::string> out;
  out.reserve(size_t(rows));
  for (size_t i = 0; i < size_t(rows); ++i) out.push_back(left[i] + divider + right[i]);
  return out;
}

std::vector<std::string> model::sidebarRows(int rows) const {
  screenGeometry g = geometry();
  std::vector<std::string> cells;
  std::vector<std::string> lines;
  // The filter line takes the first row and does not scroll. Its blank cell keeps the scroll bar
  // cells in step with the list rows below it.
  if (isFilterOpen) {
    cells.push_back(" ");
    lines.push_back(filterLine.view());
  }
  for (auto& c : scrollbarCells({theme.scrollThumb, theme.scrollTrack}, sidebarTop, sidebarTotal, g.sidebarHeight()))
    cells.push_back(std::move(c));
  // The max keeps a negative row count from turning into a huge size_t, which would leave the
  // cells uncut.
  cells.resize(std::min(cells.size(), size_t(std::max(rows, 0))));
  lines.insert(lines.end(), sidebar.begin(), sidebar.end());
  return barredRows(markdownTheme.Measure, lines, cells, g.sidebarPaneWidth());
}

std::pair<std::vector<std::string>, int> model::detailRows() const {
  // An open picker takes the place of the issue text. It is shown from offset 0, so the scroll
  // position of the detail stays untouched beneath it.
  if (picker.isOpen) return {picker.lines(theme.selectedRow), 0};
  screenGeometry g = geometry();
  std::vector<std::string> lines =
      sel.paint(markdownTheme.Measure, detail, detailOffset, g.detailPaneRows(), g.detailWidth(), theme.selectedRow);
  return {std::move(lines), detailOffset};
}

// The detail pane's rows with their scroll bar; what it shows goes to the
// trace when it changed.
std::vector<std::string> model::detailPane(int rows) const {
  auto [lines, offset] = detailRows();
  screenGeometry g = geometry();
  if (tracer) {
    int total = int(lines.size());
    int textRows = 0;
    for (int i = std::min(offset, total); i < std::min(offset + rows, total); ++i)
      if (!isBlank(lines[size_t(i)])) ++textRows;
    tracer.drawn({{"id", issue.id}, {"text_rows", textRows}, {"left", g.detailLeft()}, {"width", g.detailWidth()},
                  {"rows", rows}});
  }
  return scrolledPaneRows(markdownTheme.Measure, {theme.scrollThumb, theme.scrollTrack}, lines, offset, rows,
                          g.detailWidth());
}

std::array<std::string, tabCount> model::tabBarLabels() const {
  std::array<std::string, tabCount> labels;
  // The loop runs in screen order, but the array is indexed by Tab value, as tabLabels and filters
  // are.
  for (Tab t : screenOrder)
    labels[t] = tabBarLabel({std::string(tabLabels[t]), tabCountText(tabCounted(t), filters[t].isActive())});
  return labels;
}

std::string model::tabBarText() const {
  std::array<tabPart, tabCount> parts;
  for (Tab t : screenOrder)
    parts[t] = {std::string(tabLabels[t]), tabCountText(tabCounted(t), filters[t].isActive())};
  return tabBar(parts, tab, version, worktreePath, width,
                {theme.activeTab, theme.tabCount, theme.border, theme.hints});
}

std::string model::statusBarText() const {
  screenGeometry g = geometry();
  statusInputs in;
  in.width = width;
  // Only one prompt fits the status bar; the plain prompt wins over the text prompt if both are
  // open.
  if (prompt.isOpen) in.prompt = prompt.text;
  else if (textPrompt.isOpen) in.prompt = textPrompt.input.view();
  in.lockText = lockText;
  in.badge = lockBadge;
  in.filter = filters[tab].text;
  in.notices = {flash,        configNotice,  stateNotice,  worktreeStateNotice, storeNotice,
                refreshNotice, detailNotice, notice,       writeNotice};
  // The last flag is true only when the detail fills a single pane. isDetailOpen alone does not
  // say that, as the other layouts do not depend on it here.
  in.hints = keyHints({isHelpOpen, picker.isOpen, isFilterOpen, g.isSinglePane() && isDetailOpen});
  in.button = layoutButton(g, prompt.isOpen || textPrompt.isOpen);
  return statusBar(theme, in);
}

}  // namespace dornic::ui
