#pragma once
// The layout under Render: link markers, inline spans, word wrap that keeps
// styles and links whole over line breaks, hanging prefixes and pipe tables.
// Shared by render.cpp and table.cpp, and open to the tests.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/render.h"

namespace dornic::markdown {

// Constants of the layout.
inline constexpr int minTableColumnWidth = 4;
inline constexpr int tableDividerWidth = 3;
inline constexpr int tabCells = 4;
inline constexpr int maxBlockIndent = 3;
inline constexpr int quoteLevelWidth = 2;
inline constexpr int noLink = -1;

// Followable links of one Render call. A link's styled text is put between
// two APC markers, an opening one carrying the target's position in
// targets and a closing one; they take no cells and pass through styling
// and wrapping, and collectLinks removes them at the end.
struct linkSet {
  std::function<bool(std::string_view)> isID;
  std::vector<std::string> targets;

  bool IsID(std::string_view s) const { return isID && isID(s); }
  std::string mark(std::string_view styled, std::string_view target);
};

std::string openLinkMarker(int target);
inline constexpr std::string_view closeLinkMarker = "\x1b_dornic-link/\x1b\\";

// The text of one line with its spans rendered.
std::string renderInline(const Theme& th, linkSet& links, std::string_view text);

std::string expandTabs(std::string_view s);
std::vector<std::string> splitLines(std::string_view s);

// Word wrap at limit cells (at least 1): over-wide lines hard-wrapped, then
// styles and link markers balanced so every line can be drawn alone.
std::vector<std::string> wrapText(const Theme& th, std::string_view text, int limit);
// Each line prefixed with the styling still in effect at the end of the
// line before, and ended with a reset when styling is open at its end.
void balanceStyles(std::vector<std::string>& lines);
// The SGR sequences in effect at the end of s, joined; empty after a reset.
std::string sgrInEffectAtEnd(std::string_view s);
// Each line opened with the link still open at the end of the line before,
// and closed when a link is open at its end.
void balanceLinkMarkers(std::vector<std::string>& lines);
int openLinkAtEnd(std::string_view line);
// The lines with their markers removed, and the regions of the links.
Rendered collectLinks(const Theme& th, const std::vector<std::string>& lines, const std::vector<std::string>& targets);

// The first line behind marker, the others behind as many blanks; without
// room for the marker and one cell, the text alone at the full width.
std::vector<std::string> hangingPrefixes(const Theme& th, std::string_view marker, std::string_view text, int width);

enum mdAlign { mdAlignLeft = 0, mdAlignCenter = 1, mdAlignRight = 2 };

struct mdTable {
  std::vector<std::string> header;
  std::vector<mdAlign> align;
  std::vector<std::vector<std::string>> rows;
};

std::vector<std::string> splitTableRow(std::string_view line);
bool hasUnescapedPipe(std::string_view line);
std::optional<std::vector<mdAlign>> parseDelimiterRow(std::string_view line);
// The table that starts at lines[start] and how many lines it spans.
std::optional<std::pair<mdTable, std::size_t>> matchTableBlock(const std::vector<std::string>& lines,
                                                               std::size_t start);
// The column widths fitted to budget cells, or nullopt when even the
// columns shrunk to the floor do not fit.
std::optional<std::vector<int>> fitColumns(std::vector<int> widths, int budget, int floor);
// The table laid out in width cells, or nullopt when it cannot fit.
std::optional<std::vector<std::string>> renderTable(const Theme& th, linkSet& links, const mdTable& table, int width);
std::string padTableCell(const Theme& th, std::string_view s, int width, mdAlign align);

}  // namespace dornic::markdown
