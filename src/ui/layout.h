#pragma once
// The geometry of the UI's screen: which layout the terminal size and the
// user's choice give (side by side, stacked, or a single pane), where the
// panes and dividers stand, the scroll bar, the rows of a pane, and the
// translation of a terminal cell into a pane. Nothing here fails: sizes and
// offsets out of range are clamped. The layout is never stored; every paint
// and hit test derives it again from these fields.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/measure.h"
#include "tui/style.h"
#include "ui/tab.h"

namespace dornic::ui {

inline constexpr int frameRows = 4;
inline constexpr int bodyTop = 2;
inline constexpr int narrowWidth = 90;
inline constexpr int stackBodyMinRows = 21;
inline constexpr int stackSidebarMinRows = 8;
inline constexpr int stackDetailMinRows = 12;
inline constexpr int stackDividerRows = 1;
inline constexpr int stackedShare = 3;
inline constexpr int stackedStep = 2;
inline constexpr int sidebarShare = 3;
inline constexpr int sidebarMinWidth = 28;
inline constexpr int sidebarMaxWidth = 48;
inline constexpr int sidebarDragMinWidth = 20;
inline constexpr int sidebarStep = 4;
inline constexpr int detailMinWidth = 40;
inline constexpr int dividerMargin = 1;
inline constexpr int scrollbarGutter = 1;
inline constexpr int scrollbarBar = 1;
inline constexpr int scrollbarColumns = scrollbarGutter + scrollbarBar;
inline constexpr int versionLabelMinGap = 2;

enum screenPane : int { paneNone = 0, paneTabBar = 1, paneSidebar = 2, paneDetail = 3 };

struct panePoint {
  screenPane pane = paneNone;
  int col = 0, row = 0;
  bool operator==(const panePoint&) const = default;
};

// Labels by Tab value.
inline constexpr std::array<std::string_view, tabCount> tabLabels = {"Ready", "Issues", "Knowledge", "Closed"};

// The model's fields that decide the layout. The model holds one.
struct screenGeometry {
  int width = 0, height = 0;     // the terminal size; 0 before the first window size
  double sidebarRatio = 0;       // the sidebar's share of the width; 0: the default
  double stackedRatio = 0;       // the stacked sidebar's share of the body rows; 0: the default
  std::string layoutChoice;      // "stacked"; anything else counts as "split"
  bool isHelpOpen = false;
  bool isDetailOpen = false;     // the single pane shows the detail
  bool isPickerOpen = false;     // the status picker takes the detail pane
  bool isFilterOpen = false;     // the sidebar's filter line takes its first row

  int bodyHeight() const;
  bool canChooseLayout() const;
  bool hasFullWidthPanes() const;
  bool canStack() const;
  bool isStacked() const;
  bool isSplit() const;
  bool isSinglePane() const;
  bool hasDivider(bool stacked) const { return stacked ? isStacked() : isSplit(); }
  // The single pane shows the detail rather than the sidebar.
  bool showsSingleDetail() const { return isSinglePane() && (isDetailOpen || isPickerOpen); }

  int sidebarWidth() const;
  int clampSidebarWidth(int columns) const;
  int dividerColumn() const { return sidebarWidth() + dividerMargin; }
  int detailLeft() const;
  int detailWidth() const;
  int sidebarPaneWidth() const;
  int sidebarHeight() const;
  int stackedSidebarRows() const;
  int clampStackedRows(int rows) const;
  int stackedDividerRow() const { return bodyTop + stackedSidebarRows(); }
  int sidebarPaneRows() const;
  int detailPaneRows() const;
  double ratioOf(int columns) const { return double(columns) / width; }
  double rowRatioOf(int rows) const { return double(rows) / bodyHeight(); }
  double dividerRatio(bool stacked) const { return stacked ? stackedRatio : sidebarRatio; }
  void withDividerRatio(bool stacked, double ratio) { (stacked ? stackedRatio : sidebarRatio) = ratio; }

  panePoint pointAt(int x, int y) const;
  panePoint stackedPointAt(int x, int row) const;
  bool isOnDivider(int x, int y) const;

  // Flips the choice when the terminal lets the user choose; false when
  // nothing changed (the caller then saves nothing).
  bool toggleLayout();
  // Moves the side-by-side divider by delta columns within its limits;
  // false when it was not moved (not side by side, or at a limit).
  bool resizeSidebar(int delta);
  // Moves the stacked divider by delta rows; false when not moved.
  bool resizeStacked(int delta);
};

// The styles a scroll bar is painted with.
struct scrollStyles {
  tui::Style thumb, track;
};

// One bar cell per row: blanks when everything fits, else the track "│"
// with the thumb "┃" where the window stands.
std::vector<std::string> scrollbarCells(const scrollStyles& styles, int offset, int total, int rows);

// text cut to max(width, 0) columns with the tail "…".
std::string fit(std::string_view text, int width, const markdown::Measure& measure = {});
// text cut like fit and padded with blanks to exactly width columns.
std::string squareRow(const markdown::Measure& measure, std::string_view text, int width);
// One row per cell: the squared line, the gutter blank and the cell.
std::vector<std::string> barredRows(const markdown::Measure& measure, const std::vector<std::string>& lines,
                                    const std::vector<std::string>& cells, int width);
// The rows of a scrolling pane from offset on, with its scroll bar.
std::vector<std::string> scrolledPaneRows(const markdown::Measure& measure, const scrollStyles& styles,
                                          const std::vector<std::string>& lines, int offset, int rows, int width);
// rows plain lines from offset on, cut to width, blank after the end.
std::vector<std::string> paneRows(const std::vector<std::string>& lines, int offset, int rows, int width);

// A horizontal rule of the frame: plain unless side by side, where joint
// ("┬" above the body, "┴" below) stands on the divider column; while a
// divider drag is active the joint is painted with dividerActive.
std::string rule(const screenGeometry& geo, std::string_view joint, const tui::Style& border,
                 const tui::Style& dividerActive, bool isDragActive);

// One tab's label and count text (" [7]", " [3/12]", or empty when the tab
// is not counted).
struct tabPart {
  std::string label, count;
};
// (matched, total) as the tab bar shows them; nullopt: not counted.
std::string tabCountText(std::optional<std::pair<int, int>> counted, bool isFilterActive);
// " " + label + count + " ".
std::string tabBarLabel(const tabPart& part);

struct tabBarStyles {
  tui::Style activeTab, tabCount, border, hints;
};
// The tab bar: the tabs in screen order joined by " │ ", then, when it
// fits with two blanks before it, the worktree path and the version label
// ("v<version> · dornic"), or the version label alone.
std::string tabBar(const std::array<tabPart, tabCount>& parts, Tab current, std::string_view version,
                   std::string_view worktreePath, int width, const tabBarStyles& styles);

// The worktree root as shown: "~" or "~/rel" inside home, else unchanged.
std::string displayPath(std::string_view root, std::string_view home);

// The tab whose label (labels by Tab value, as tabBarLabel paints them)
// covers column col of the tab bar; the labels are joined by " │ ".
std::optional<Tab> tabAt(const std::array<std::string, tabCount>& labels, int col);

}  // namespace dornic::ui
