/*
 * Returns a changed copy, so the caller must store the result for a mode report to take effect.
 */
#include "markdown/measure.h"

namespace dornic::markdown {

Measure Measure::Observe(const tui::ModeReportMsg& report) const {
  Measure next = *this;
  if (report.mode == 2027 && report.setting >= 1 && report.setting <= 3) next.method = tui::Method::Grapheme;
  return next;
}

}  // namespace dornic::markdown
