#pragma once
// The text of an indented outline: one line per row, two blanks per level,
// and below a row cut by a depth limit the line that counts what was left
// out.

#include <string>
#include <vector>

namespace dornic::cli {

struct outlineRow {
  int depth = 0;
  std::string text;  // one line, without its line feed
  int more = 0;      // rows directly below left out by a depth limit
  int moreDepth = 0;  // the --depth at which they would print
};

std::string renderOutline(const std::vector<outlineRow>& rows);

}  // namespace dornic::cli
