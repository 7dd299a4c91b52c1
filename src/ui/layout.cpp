/*
 * Works out where the parts of the terminal screen stand and builds their text rows. Terminal
 * size, stored ratios and the layout choice lead to stacked, side-by-side or single panes; widths,
 * heights, hit tests and divider moves are derived from these on demand, so painting and mouse
 * handling share one result. A divider move stores a ratio, not a cell count, and so scales with
 * the next resize. The free functions cut, pad and scroll lines and lay out the tab bar, whose
 * cells tabAt maps back to tabs.
 */
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "platform/path.h"
#include "tui/width.h"

namespace dornic::ui {

int screenGeometry::bodyHeight() const { return std::max(height - frameRows, 0); }

// Needs 90 columns and 21 body rows, which with the four frame rows means a terminal at least 25
// rows high.
bool screenGeometry::canChooseLayout() const { return width >= narrowWidth && bodyHeight() >= stackBodyMinRows; }

// Below 90 columns the choice is not consulted. At 120x24 a stored "stacked" has no effect either:
// the body has only 20 rows, so the panes stand side by side.
bool screenGeometry::hasFullWidthPanes() const {
  return width < narrowWidth || (canChooseLayout() && layoutChoice == "stacked");
}

// Ignores the help, so pane sizes keep their values while it is open; isStacked and isSplit both
// turn false then.
bool screenGeometry::canStack() const { return hasFullWidthPanes() && bodyHeight() >= stackBodyMinRows; }
bool screenGeometry::isStacked() const { return canStack() && !isHelpOpen; }
bool screenGeometry::isSplit() const { return !hasFullWidthPanes() && !isHelpOpen; }
bool screenGeometry::isSinglePane() const { return hasFullWidthPanes() && !canStack(); }

int screenGeometry::sidebarWidth() const {
  // Without a ratio the sidebar gets a third of the width, held to 28..48: 120 columns give 40,
  // 200 give 48.
  int desired = sidebarRatio > 0 ? int(std::lround(width * sidebarRatio))
                                 : std::clamp(width / sidebarShare, sidebarMinWidth, sidebarMaxWidth);
  return clampSidebarWidth(desired);
}

// The upper limit is width - 43, so 47 at 90 columns. The lower limit is applied last and wins
// when the two cross, a case std::clamp does not allow.
int screenGeometry::clampSidebarWidth(int columns) const {
  // 1 for the divider glyph; the detail keeps its least text and its bar.
  return std::max(std::min(columns, width - 1 - (detailMinWidth + scrollbarColumns)), sidebarDragMinWidth);
}

// The divider glyph has a blank on both sides: with a sidebar of 40 columns the detail starts at
// column 43.
int screenGeometry::detailLeft() const { return hasFullWidthPanes() ? 0 : sidebarWidth() + 1 + 2 * dividerMargin; }

int screenGeometry::detailWidth() const { return std::max(width - detailLeft() - scrollbarColumns, 0); }

int screenGeometry::sidebarPaneWidth() const {
  return std::max((hasFullWidthPanes() ? width : sidebarWidth()) - scrollbarColumns, 0);
}

int screenGeometry::sidebarHeight() const { return std::max(sidebarPaneRows() - (isFilterOpen ? 1 : 0), 0); }

// A body of 30 rows gives 10; one of 21 gives 7, which the clamp raises to 8.
int screenGeometry::stackedSidebarRows() const {
  int desired = stackedRatio > 0 ? int(std::lround(bodyHeight() * stackedRatio)) : bodyHeight() / stackedShare;
  return clampStackedRows(desired);
}

// With the 21 body rows canStack asks for, the upper limit is exactly 8, so both panes get their
// least rows (8 + 1 + 12).
int screenGeometry::clampStackedRows(int rows) const {
  return std::max(std::min(rows, bodyHeight() - stackDetailMinRows - stackDividerRows), stackSidebarMinRows);
}

int screenGeometry::sidebarPaneRows() const { return canStack() ? stackedSidebarRows() : bodyHeight(); }

int screenGeometry::detailPaneRows() const {
  return canStack() ? bodyHeight() - stackedSidebarRows() - stackDividerRows : bodyHeight();
}

// Row 0 is the tab bar, which answers even under the help, and the body starts at row 2. The
// result is relative to the pane: with a 40-column sidebar, x 45 is detail column 2, while x 40 to
// 42 belong to no pane.
panePoint screenGeometry::pointAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width) return {};
  if (y == 0) return {paneTabBar, x, 0};
  int row = y - bodyTop;
  if (row < 0 || row >= bodyHeight() || isHelpOpen) return {};
  if (isSinglePane()) return {showsSingleDetail() ? paneDetail : paneSidebar, x, row};
  if (isStacked()) return stackedPointAt(x, row);
  if (x < sidebarWidth()) return {paneSidebar, x, row};
  if (x < detailLeft()) return {};
  return {paneDetail, x - detailLeft(), row};
}

// row counts from the top of the body. With 10 sidebar rows, row 10 is the divider and row 11 is
// detail row 0.
panePoint screenGeometry::stackedPointAt(int x, int row) const {
  int rows = stackedSidebarRows();
  if (row < rows) return {paneSidebar, x, row};
  if (row == rows) return {};
  return {paneDetail, x, row - rows - 1};
}

// Side by side the divider can be grabbed on its glyph and on both margin columns; stacked, on its
// single row.
bool screenGeometry::isOnDivider(int x, int y) const {
  if (isStacked()) return x >= 0 && x < width && y == stackedDividerRow();
  if (isSplit()) {
    int row = y - bodyTop;
    return row >= 0 && row < bodyHeight() && x >= sidebarWidth() && x < detailLeft();
  }
  return false;
}

bool screenGeometry::toggleLayout() {
  if (!canChooseLayout()) return false;
  layoutChoice = isStacked() ? "split" : "stacked";
  return true;
}

// Starts from the width on screen, not from the stored ratio, so a ratio beyond the limits does
// not have to be worked off first. isSplit also guarantees a nonzero width for ratioOf.
bool screenGeometry::resizeSidebar(int delta) {
  if (!isSplit()) return false;
  int columns = clampSidebarWidth(sidebarWidth() + delta);
  if (columns == sidebarWidth()) return false;
  sidebarRatio = ratioOf(columns);
  return true;
}

bool screenGeometry::resizeStacked(int delta) {
  if (!isStacked()) return false;
  int rows = clampStackedRows(stackedSidebarRows() + delta);
  if (rows == stackedSidebarRows()) return false;
  stackedRatio = rowRatioOf(rows);
  return true;
}

// The thumb's length and place are proportional to the window: 10 rows of 40 lines give a thumb of
// 2, and the last offset, 30, puts it at 30 * 8 / 30 = 8, on the final two cells.
std::vector<std::string> scrollbarCells(const scrollStyles& styles, int offset, int total, int rows) {
  std::vector<std::string> cells(size_t(std::max(rows, 0)), " ");
  // Past this point total > rows > 0, so neither division below can be by zero.
  if (rows <= 0 || rows >= total) return cells;
  int size = std::clamp(rows * rows / total, 1, rows);
  offset = std::clamp(offset, 0, total - rows);
  int position = offset * (rows - size) / (total - rows);
  for (int i = 0; i < rows; ++i)
    cells[size_t(i)] = i >= position && i < position + size ? styles.thumb.Render("┃") : styles.track.Render("│");
  return cells;
}

std::string fit(std::string_view text, int width, const markdown::Measure& measure) {
  width = std::max(width, 0);
  if (measure.Width(text) <= width) return std::string(text);
  return measure.Truncate(text, width, "…");
}

std::string squareRow(const markdown::Measure& measure, std::string_view text, int width) {
  width = std::max(width, 0);
  std::string out = fit(text, width, measure);
  // Measured again after the cut, since dropping a two-column character can leave the text one
  // column short.
  int w = measure.Width(out);
  if (w < width) out.append(size_t(width - w), ' ');
  return out;
}

std::vector<std::string> barredRows(const markdown::Measure& measure, const std::vector<std::string>& lines,
                                    const std::vector<std::string>& cells, int width) {
  std::vector<std::string> rows;
  rows.reserve(cells.size());
  // The bar decides the row count: missing lines become blank rows, surplus lines are dropped.
  for (size_t i = 0; i < cells.size(); ++i)
    rows.push_back(squareRow(measure, i < lines.size() ? lines[i] : "", width) + " " + cells[i]);
  return rows;
}

std::vector<std::string> scrolledPaneRows(const markdown::Measure& measure, const scrollStyles& styles,
                                          const std::vector<std::string>& lines, int offset, int rows, int width) {
  int total = int(lines.size());
  auto cells = scrollbarCells(styles, offset, total, rows);
  // An offset past the end gives an empty window here, while the bar was handed the raw offset and
  // clamps it to the last full page.
  offset = std::clamp(offset, 0, total);
  std::vector<std::string> window(lines.begin() + offset, lines.begin() + std::min(total, offset + std::max(rows, 0)));
  return barredRows(measure, window, cells, width);
}

std::vector<std::string> paneRows(const std::vector<std::string>& lines, int offset, int rows, int width) {
  std::vector<std::string> out;
  for (int i = 0; i < rows; ++i) {
    size_t at = size_t(offset + i);
    // The sign is tested before the index is used, because a negative offset wraps to a huge
    // size_t. Such rows stay blank.
    out.push_back(offset + i >= 0 && at < lines.size() ? fit(lines[at], width) : "");
  }
  return out;
}

namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int cells(std::string_view s) { return tui::Width(s, tui::Method::Grapheme); }

}  // namespace

std::string rule(const screenGeometry& geo, std::string_view joint, const tui::Style& border,
                 const tui::Style& dividerActive, bool isDragActive) {
  if (!geo.isSplit()) return border.Render(repeat("─", geo.width));
  int sidebar = geo.sidebarWidth();
  std::string left = repeat("─", sidebar + dividerMargin);
  // The joint lands on dividerColumn. At width 120 with a sidebar of 40 the parts are 41 + 1 + 78
  // columns.
  std::string right = repeat("─", std::max(geo.width - sidebar - cells(joint) - 1, 0));
  if (isDragActive) return border.Render(left) + dividerActive.Render(joint) + border.Render(right);
  return border.Render(left + std::string(joint) + right);
}

std::string tabCountText(std::optional<std::pair<int, int>> counted, bool isFilterActive) {
  if (!counted) return "";
  if (isFilterActive) return " [" + std::to_string(counted->first) + "/" + std::to_string(counted->second) + "]";
  return " [" + std::to_string(counted->second) + "]";
}

std::string tabBarLabel(const tabPart& part) { return " " + part.label + part.count + " "; }

std::string tabBar(const std::array<tabPart, tabCount>& parts, Tab current, std::string_view version,
                   std::string_view worktreePath, int width, const tabBarStyles& styles) {
  std::string tabs;
  for (size_t i = 0; i < screenOrder.size(); ++i) {
    Tab t = screenOrder[i];
    if (i > 0) tabs += styles.border.Render(" │ ");
    const tabPart& p = parts[t];
    // Both branches must produce the same visible text as tabBarLabel, or tabAt would map clicks
    // to the wrong tab; only the styling differs.
    if (t == current) tabs += styles.activeTab.Render(tabBarLabel(p));
    else tabs += " " + p.label + (p.count.empty() ? "" : styles.tabCount.Render(p.count)) + " ";
  }
  if (version.empty()) return tabs;
  std::string label = "v" + std::string(version) + " · dornic";
  // Tried longest first: with 100 columns and 50 taken by the tabs, a 49-column candidate leaves a
  // gap of 1 and gives way to the version alone.
  for (const std::string& candidate : {std::string(worktreePath) + " · " + label, label}) {
    int gap = width - cells(tabs) - cells(candidate);
    if (gap >= versionLabelMinGap) return tabs + std::string(size_t(gap), ' ') + styles.hints.Render(candidate);
  }
  return tabs;
}

std::string displayPath(std::string_view root, std::string_view home) {
  if (home.empty()) return std::string(root);
  auto rel = platform::Rel(home, root);
  // A relative path that climbs out of home, such as "../other", is not local, so the root is
  // shown in full.
  if (!rel || !(platform::IsLocal(*rel) || *rel == ".")) return std::string(root);
  if (*rel == ".") return "~";
  return "~/" + *rel;
}

std::optional<Tab> tabAt(const std::array<std::string, tabCount>& labels, int col) {
  int start = 0;
  for (Tab t : screenOrder) {
    int span = tui::Width(labels[t], tui::Method::Grapheme);
    if (col >= start && col < start + span) return t;
    // The 3 is the separator's width and must follow the one in tabBar. With a first label of 11
    // columns, columns 11 to 13 hit no tab and the second starts at 14.
    start += span + 3;  // " │ "
  }
  return std::nullopt;
}

}  // namespace dornic::ui
