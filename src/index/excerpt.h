#pragma once
// The excerpt shown under a search hit: the lines around the first lines of
// a body that hold a word of the user's text. Matching uses a tokenizer of
// its own that folds the way the full-text index does: canonical
// decomposition, nonspacing marks dropped, lower case, then tokens that are
// runs of letters, numbers and marks (so "café" matches "Cafe", and
// "e-mail" matches "E-Mail" or "e mail" but not "email"). Pure functions;
// they never fail.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::index {

inline constexpr std::size_t excerptMatches = 3;    // matching lines used at most
inline constexpr std::size_t excerptContext = 1;    // lines on each side
inline constexpr std::size_t excerptMaxLines = 8;   // separators included
inline constexpr std::size_t excerptLineWidth = 120;  // code points; longer lines are cut
inline constexpr std::string_view excerptEllipsis = "\u2026";

// The excerpt of body for the user's text: at most 8 lines, windows of one
// line of context around each of the first 3 matching lines, merged when
// they touch and separated by a line "…". None when no word matches.
std::vector<std::string> Excerpt(std::string_view body, std::string_view text);

// The token lists of the words of text; words without a token are dropped.
std::vector<std::vector<std::string>> queryTokens(std::string_view text);
std::vector<std::string> textTokens(std::string_view text);
std::string foldText(std::string_view text);
// The lines of body: one final line feed dropped, a carriage return at the
// end of each line dropped; an empty body is one empty line.
std::vector<std::string_view> bodyLines(std::string_view body);

// A window of lines, first to last inclusive, counting from 0.
struct lineWindow {
  std::size_t first = 0, last = 0;
  bool operator==(const lineWindow&) const = default;
};
std::vector<std::string> renderWindows(const std::vector<std::string_view>& lines,
                                       const std::vector<lineWindow>& windows);
// A line of more than 120 code points as its first 119 and "…".
std::string cutLine(std::string_view line);

}  // namespace dornic::index
