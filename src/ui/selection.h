#pragma once
// The mouse selection of text in the detail pane: its two cells, the
// columns it covers on each line, its shading, the text it yields and
// whether it survives a re-render; and the flash that a copy shows.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/measure.h"
#include "tui/style.h"

namespace dornic::ui {

inline constexpr std::chrono::seconds flashDuration{2};

// A cell of the pane's content: the line from the top of the content (not
// of the screen) and the display column in it.
struct contentCell {
  int line = 0;
  int col = 0;
  bool operator==(const contentCell&) const = default;
  auto operator<=>(const contentCell&) const = default;
};

struct detailSel {
  bool isActive = false;
  contentCell anchor;  // where the drag began
  contentCell head;    // where it is now or ended

  bool isCollapsed() const { return anchor == head; }
  // The earlier and the later cell, by line and then column.
  std::pair<contentCell, contentCell> ordered() const;
  // The columns [c0, c1) the selection covers on line: from the top cell's
  // column on the top line (else 0) to the bottom cell's column on the
  // bottom line (else width).
  std::pair<int, int> columns(int line, int width) const;
  // The lines with the visible selected part (rows lines from offset)
  // shaded in style; an inactive or collapsed selection shades nothing.
  std::vector<std::string> paint(const markdown::Measure& measure, const std::vector<std::string>& lines, int offset,
                                 int rows, int width, const tui::Style& style) const;
  // The selected text of every selected line, also those scrolled out of
  // view, without escape sequences and trailing blanks, joined by line
  // feeds.
  std::string text(const markdown::Measure& measure, const std::vector<std::string>& lines, int width) const;
  // Whether the selection may stay after the pane's lines changed from
  // before to after: its lines exist in both and are byte for byte the
  // same.
  bool spanUnchanged(const std::vector<std::string>& before, const std::vector<std::string>& after) const;
};

// line with the columns [c0, c1) drawn in style alone (their own styling
// dropped); c1 is lowered to the line's width, and nothing is shaded when
// c0 >= c1.
std::string shade(const markdown::Measure& measure, std::string_view line, int c0, int c1, const tui::Style& style);

// "copied %d char" or "copied %d chars" over the text's code points.
std::string copiedFlash(std::string_view text);

}  // namespace dornic::ui
