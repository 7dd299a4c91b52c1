#pragma once
// The one width measure of the terminal UI: widths, truncation, cuts and
// wraps of styled text by the wide-character or the grapheme method. It
// starts with the wide-character method and follows the terminal's report
// on grapheme clustering (mode 2027).

#include <string>
#include <string_view>

#include "tui/events.h"
#include "tui/width.h"

namespace dornic::markdown {

struct Measure {
  tui::Method method = tui::Method::WideChar;

  tui::Method Method() const { return method; }
  // The measure after a mode report: 2027 with the setting 1, 2 or 3 (set,
  // reset, permanently set) switches to graphemes; no report switches back.
  Measure Observe(const tui::ModeReportMsg& report) const;

  int Width(std::string_view s) const { return tui::Width(s, method); }
  std::string Truncate(std::string_view s, int length, std::string_view tail) const {
    return tui::Truncate(s, length, tail, method);
  }
  std::string Cut(std::string_view s, int left, int right) const { return tui::Cut(s, left, right, method); }
  std::string Wrap(std::string_view s, int limit, std::string_view breakpoints) const {
    return tui::Wrap(s, limit, breakpoints, method);
  }
  std::string Wordwrap(std::string_view s, int limit, std::string_view breakpoints) const {
    return tui::Wordwrap(s, limit, breakpoints, method);
  }
  std::string Hardwrap(std::string_view s, int limit, bool preserveSpace) const {
    return tui::Hardwrap(s, limit, preserveSpace, method);
  }
};

}  // namespace dornic::markdown
