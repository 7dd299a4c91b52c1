/*
 * Turns outline rows into text; a row with depth 1, more 3 and moreDepth 3 is followed by "... 3
 * more (--depth 3)" behind four blanks.
 */
#include "cli/outline_text.h"

#include <fmt/format.h>

namespace dornic::cli {

std::string renderOutline(const std::vector<outlineRow>& rows) {
  std::string out;
  for (const outlineRow& r : rows) {
    out += std::string(2 * r.depth, ' ') + r.text + "\n";
    if (r.more > 0)
      out += fmt::format("{}... {} more (--{} {})\n", std::string(2 * (r.depth + 1), ' '), r.more, "depth", r.moreDepth);
  }
  return out;
}

}  // namespace dornic::cli
