/*
 * Turns the two cells of a mouse drag into a half-open column range per line. ordered sorts the
 * cells, columns derives the range, and paint and text both cut by it, so the shaded part and the
 * copied part agree. Lines count from the top of the content, so scrolling changes what paint
 * visits but not what text yields.
 */
#include "ui/selection.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/path.h"
#include "tui/width.h"

namespace dornic::ui {

std::pair<contentCell, contentCell> detailSel::ordered() const {
  return anchor <= head ? std::pair{anchor, head} : std::pair{head, anchor};
}

std::pair<int, int> detailSel::columns(int line, int width) const {
  auto [top, bottom] = ordered();
  return {line == top.line ? top.col : 0, line == bottom.line ? bottom.col : width};
}

std::string shade(const markdown::Measure& measure, std::string_view line, int c0, int c1, const tui::Style& style) {
  int w = measure.Width(line);
  c1 = std::min(c1, w);
  if (c0 >= c1) return std::string(line);
  // Escape sequences inside the cut are stripped first, since a reset among them would end style
  // early.
  return measure.Cut(line, 0, c0) + style.Render(tui::Strip(measure.Cut(line, c0, c1))) + measure.Cut(line, c1, w);
}

std::vector<std::string> detailSel::paint(const markdown::Measure& measure, const std::vector<std::string>& lines,
                                          int offset, int rows, int width, const tui::Style& style) const {
  std::vector<std::string> out = lines;
  if (!isActive || isCollapsed()) return out;
  auto [top, bottom] = ordered();
  int from = std::max({top.line, offset, 0});
  int to = std::min({bottom.line + 1, offset + rows, int(lines.size())});
  for (int i = from; i < to; ++i) {
    auto [c0, c1] = columns(i, width);
    out[size_t(i)] = shade(measure, lines[size_t(i)], c0, c1, style);
  }
  return out;
}

std::string detailSel::text(const markdown::Measure& measure, const std::vector<std::string>& lines,
                            int width) const {
  if (!isActive || isCollapsed()) return "";
  auto [top, bottom] = ordered();
  std::string out;
  int from = std::max(top.line, 0), to = std::min(bottom.line, int(lines.size()) - 1);
  for (int i = from; i <= to; ++i) {
    auto [c0, c1] = columns(i, width);
    std::string cut = c0 < c1 ? tui::Strip(measure.Cut(lines[size_t(i)], c0, c1)) : "";
    // For a cut of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased; the line still counts as an empty one.
    cut.erase(cut.find_last_not_of(' ') + 1);
    if (i > from) out += '\n';
    out += cut;
  }
  return out;
}

bool detailSel::spanUnchanged(const std::vector<std::string>& before, const std::vector<std::string>& after) const {
  if (!isActive) return false;
  if (isCollapsed()) return true;
  auto [top, bottom] = ordered();
  if (top.line < 0 || bottom.line >= int(before.size()) || bottom.line >= int(after.size())) return false;
  return std::equal(before.begin() + top.line, before.begin() + bottom.line + 1, after.begin() + top.line);
}

std::string copiedFlash(std::string_view text) {
  int count = 0;
  // Counts code points, not columns: a letter with a separate combining accent is 2, and a line
  // feed is 1.
  for (size_t i = 0; i < text.size(); i += platform::DecodeRune(text.substr(i)).size) ++count;
  return fmt::format("copied {} {}", count, count == 1 ? "char" : "chars");
}

}  // namespace dornic::ui
