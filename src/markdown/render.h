#pragma once
// Markdown bodies as styled terminal lines. A fixed subset, line by line:
// fenced code blocks, block quotes, headings, list items, pipe tables and
// paragraph lines, with inline code, bold, underline, links and autolinks.
// Lines are never joined, nothing nests, there are no backslash escapes, and
// headings are never parsed inline. The body is made terminal-safe first,
// so nothing in it can reach the terminal as a control.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/measure.h"
#include "tui/style.h"

namespace dornic::markdown {

struct Theme {
  markdown::Measure Measure;  // every width, wrap and cut
  tui::Style Bold;            // "**" spans and table header cells
  tui::Style Underline;       // "<u>" spans
  tui::Style Heading;
  tui::Style Code;            // inline code that is no link
  tui::Style CodeBlock;       // each line of a fenced block
  tui::Style Rule;            // table rules and column separators
  tui::Style Link;            // the text of a followable link
  tui::Style Inert;           // links that cannot be followed, autolinks
  tui::Style Quote;           // the bar of a block quote
};

struct Options {
  // Whether a text names an Issue or Note the caller can open; without it
  // no link is followable.
  std::function<bool(std::string_view)> IsID;
};

// One followable region on one line.
struct Link {
  std::string Target;  // the id as written
  int Line = 0;        // index into Lines
  int Col = 0;         // the cell where the visible text starts
  int Width = 0;       // in cells

  bool operator==(const Link&) const = default;
};

struct Rendered {
  std::vector<std::string> Lines;
  std::vector<Link> Links;  // a link wrapped over lines gives one per line
};

// The text rendered in at most width cells (0 or less counts as 1). Never
// fails: an unfinished construct shows as typed.
Rendered Render(const Theme& th, std::string_view text, int width, const Options& opts = {});

}  // namespace dornic::markdown
