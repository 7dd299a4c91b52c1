/*
 * Recognises pipe tables and lays them out in a given width. matchTableBlock takes a header line,
 * a delimiter row and the rows below, and brings every row to the header's cell count, which the
 * layout relies on when it indexes widths and alignments by column. renderTable then styles the
 * cells, measures them, lets fitColumns shrink the widest columns to the budget, and builds
 * wrapped, padded lines with rules between rows. Both steps can return nothing, and the caller
 * then treats the lines as plain text.
 */
#include <algorithm>

#include "markdown/layout.h"

namespace dornic::markdown {
namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && isWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Cut to n cells, or filled up with empty ones.
std::vector<std::string> fitted(std::vector<std::string> cells, std::size_t n) {
  // With two header cells, "a | b | c" keeps "a" and "b", and "| a |" gets an empty second cell.
  cells.resize(n);
  return cells;
}

// ":--:" centres, "--:" goes right, and ":--" and "--" go left. One dash is enough, but a cell
// without a dash makes the whole row no delimiter row.
std::optional<mdAlign> delimiterCellAlign(std::string_view cell) {
  const bool wide = cell.size() >= 2;
  const bool left = cell.starts_with(':');
  if (left) cell.remove_prefix(1);
  const bool right = wide && cell.ends_with(':');
  if (right) cell.remove_suffix(1);
  if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
  if (left && right) return mdAlignCenter;
  if (right) return mdAlignRight;
  return mdAlignLeft;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

std::string tableRuleRow(const Theme& th, const std::vector<int>& widths) {
  std::string row;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The cross stands in the middle of three cells so that it falls under the bar of " │ " in the
    // rows. Both pieces must take the cells tableDividerWidth counts, or the table misses its
    // width.
    if (i > 0) row += "\xe2\x94\x80\xe2\x94\xbc\xe2\x94\x80";  // ─┼─
    row += repeat("\xe2\x94\x80", widths[i]);
  }
  return th.Rule.Render(row);
}

// The lines of one row: cells wider than their column word-wrapped, each
// line padded, the columns joined by the separator.
void layoutTableRows(const Theme& th, const std::vector<std::string>& cells, const std::vector<int>& widths,
                     const std::vector<mdAlign>& align, std::vector<std::string>& out) {
  std::vector<std::vector<std::string>> wrapped;
  // Starts at 1, and the tallest wrapped cell sets the height. With cells of 1 and 3 lines the row
  // takes 3 lines, and the short cell is blank on the last two.
  std::size_t height = 1;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (th.Measure.Width(cells[c]) > widths[c])
      wrapped.push_back(wrapText(th, cells[c], widths[c]));
    else
      wrapped.push_back({cells[c]});
    height = std::max(height, wrapped.back().size());
  }
  const std::string separator = th.Rule.Render(" \xe2\x94\x82 ");  // " │ "
  for (std::size_t n = 0; n < height; ++n) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) line += separator;
      // wrapText closes styles and link markers at the end of each piece, so neither runs on into
      // the padding, the separator or the next column.
      if (n < wrapped[c].size())
        line += padTableCell(th, wrapped[c][n], widths[c], align[c]);
      else
        line += std::string(static_cast<std::size_t>(widths[c]), ' ');
    }
    out.push_back(std::move(line));
  }
}

}  // namespace

// Has to treat "\|" just as splitTableRow does, or a line could count as a row and then split
// differently. A backslash before any other character is ordinary text.
bool hasUnescapedPipe(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      ++i;
    } else if (line[i] == '|') {
      return true;
    }
  }
  return false;
}

// "| a \| b | c |" first splits into "", "a | b", "c" and "", and the outer two are dropped
// because of the border pipes. Pipes inside backticks split as well. The result has at least one
// cell, even for an empty line.
std::vector<std::string> splitTableRow(std::string_view line) {
  line = trim(line);
  std::vector<std::string> cells(1);
  // Tells a closing border from an escaped pipe at the end: "a | b \|" also ends in "|", but its
  // last cell must stay.
  bool endsWithPipe = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    endsWithPipe = false;
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cells.back() += '|';
      ++i;
    } else if (line[i] == '|') {
      cells.emplace_back();
      endsWithPipe = true;
    } else {
      cells.back() += line[i];
    }
  }
  for (auto& c : cells) c = std::string(trim(c));
  if (cells.size() > 1 && line.starts_with('|')) cells.erase(cells.begin());
  if (cells.size() > 1 && endsWithPipe) cells.pop_back();
  return cells;
}

std::optional<std::vector<mdAlign>> parseDelimiterRow(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.find_first_not_of("|-: ") != std::string_view::npos) return std::nullopt;
  std::vector<mdAlign> out;
  // A row without pipes is one cell, so "---" is a valid delimiter under a header with a single
  // cell such as "| a |".
  for (const std::string& cell : splitTableRow(line)) {
    auto a = delimiterCellAlign(cell);
    if (!a) return std::nullopt;
    out.push_back(*a);
  }
  return out;
}

std::optional<std::pair<mdTable, std::size_t>> matchTableBlock(const std::vector<std::string>& lines,
                                                               std::size_t start) {
  if (start + 1 >= lines.size() || !hasUnescapedPipe(lines[start])) return std::nullopt;
  mdTable t;
  t.header = splitTableRow(lines[start]);
  auto align = parseDelimiterRow(lines[start + 1]);
  // The delimiter row must have as many cells as the header, otherwise the two lines are no table.
  if (!align || align->size() != t.header.size()) return std::nullopt;
  t.align = std::move(*align);
  std::size_t i = start + 2;
  for (; i < lines.size() && hasUnescapedPipe(lines[i]); ++i)
    t.rows.push_back(fitted(splitTableRow(lines[i]), t.header.size()));
  // The count includes the header and the delimiter row: with three rows it is 5, and the caller
  // moves on by that many lines.
  return std::make_pair(std::move(t), i - start);
}

// Lowers the widest columns first, level by level, and leaves those at or below the floor alone.
// Widths 20, 10, 4 with budget 21 and floor 5: the first round cuts 10 from the 20, giving 10, 10,
// 4. The second has 3 left to cut from two columns, giving 8, 9, 4.
std::optional<std::vector<int>> fitColumns(std::vector<int> widths, int budget, int floor) {
  int total = 0, required = 0;
  for (int w : widths) {
    total += w;
    required += std::min(w, floor);
  }
  // Narrow columns count with their own width and the others with the floor. Below that sum no
  // shrinking can help.
  if (budget < required) return std::nullopt;
  while (total > budget) {
    int top = 0, count = 0;
    for (int w : widths)
      if (w > floor) top = std::max(top, w);
    if (top == 0) break;
    for (int w : widths)
      if (w == top) ++count;
    int next = floor;
    for (int w : widths)
      if (w > floor && w < top) next = std::max(next, w);
    // Goes no lower than the next width down and takes no more than is needed, so the total never
    // drops under the budget.
    const int cut = std::min((top - next) * count, total - budget);
    int extra = cut % count;
    for (int& w : widths) {
      if (w != top) continue;
      w -= cut / count;
      // The remainder goes one cell each to the first columns of that width.
      if (extra > 0) {
        --w;
        --extra;
      }
    }
    total -= cut;
  }
  return widths;
}

std::string padTableCell(const Theme& th, std::string_view s, int width, mdAlign align) {
  const int p = width - th.Measure.Width(s);
  if (p <= 0) return std::string(s);
  const auto spaces = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  switch (align) {
    case mdAlignRight: return spaces(p) + std::string(s);
    // An odd rest puts the extra cell on the right: 3 cells become 1 before and 2 after.
    case mdAlignCenter: return spaces(p / 2) + std::string(s) + spaces(p - p / 2);
    case mdAlignLeft: break;
  }
  return std::string(s) + spaces(p);
}

std::optional<std::vector<std::string>> renderTable(const Theme& th, linkSet& links, const mdTable& table,
                                                    int width) {
  const std::size_t columns = table.header.size();
  // Tabs become spaces before anything is measured, so the measured width is the width shown.
  auto prepare = [&](const std::string& cell) { return renderInline(th, links, expandTabs(cell)); };
  std::vector<std::string> header;
  for (const auto& c : table.header) header.push_back(th.Bold.Render(prepare(c)));
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const auto& c : row) rows.back().push_back(prepare(c));
  }
  std::vector<int> natural(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    // At least one cell, so an empty column still has a width.
    natural[c] = std::max(th.Measure.Width(header[c]), 1);
    for (const auto& row : rows) natural[c] = std::max(natural[c], th.Measure.Width(row[c]));
  }
  // One divider fewer than columns: three columns leave the width less two dividers. The result
  // can be negative, and fitColumns then refuses.
  const int budget = width - tableDividerWidth * static_cast<int>(columns) + tableDividerWidth;
  auto widths = fitColumns(natural, budget, minTableColumnWidth);
  // The cells were already rendered, so their link targets stay in the set. They give no links,
  // because collectLinks goes by the markers it finds in the lines.
  if (!widths) return std::nullopt;
  std::vector<std::string> out;
  layoutTableRows(th, header, *widths, table.align, out);
  out.push_back(tableRuleRow(th, *widths));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out.push_back(tableRuleRow(th, *widths));
    layoutTableRows(th, rows[r], *widths, table.align, out);
  }
  return out;
}

}  // namespace dornic::markdown
