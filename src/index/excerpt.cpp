/*
 * Picks the lines of a body to show for a search text. Excerpt splits the text into words and the
 * body into lines, turns both into folded tokens, and compares them line by line. Matching lines
 * become windows, which renderWindows turns into cut lines under the overall limit. Folding serves
 * matching alone: the output is taken from the unfolded body.
 */
#include "index/excerpt.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "index/query.h"
#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::index {

namespace {

// Marks count because foldText drops the nonspacing ones only; a spacing mark still reaches this
// test and must not split a token.
bool isTokenChar(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

// Whether word occurs as consecutive tokens of line.
bool holdsWord(const std::vector<std::string>& line, const std::vector<std::string>& word) {
  return std::search(line.begin(), line.end(), word.begin(), word.end()) != line.end();
}

bool holdsAnyWord(const std::vector<std::string>& line, const std::vector<std::vector<std::string>>& words) {
  return std::any_of(words.begin(), words.end(), [&](const auto& w) { return holdsWord(line, w); });
}

// Adds the window around line i, or widens the previous one when the two
// overlap or touch.
void addWindow(std::vector<lineWindow>& windows, std::size_t i, std::size_t lastLine) {
  lineWindow w{i >= excerptContext ? i - excerptContext : 0, std::min(i + excerptContext, lastLine)};
  if (!windows.empty() && windows.back().last + 1 >= w.first) {
    windows.back().last = std::max(windows.back().last, w.last);
    return;
  }
  windows.push_back(w);
}

}  // namespace

std::string foldText(std::string_view text) {
  std::string decomposed = platform::NFD(text);
  std::string out;
  out.reserve(decomposed.size());
  for (std::string_view rest = decomposed; !rest.empty();) {
    platform::Rune r = platform::DecodeRune(rest);
    rest.remove_prefix(r.size);
    // Decomposition has to come first: only then is the accent of "é" a code point of its own that
    // can be skipped.
    if (u_charType(static_cast<UChar32>(r.value)) == U_NON_SPACING_MARK) continue;
    platform::AppendRune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(r.value))));
  }
  return out;
}

std::vector<std::string> textTokens(std::string_view text) {
  std::string folded = foldText(text);
  std::vector<std::string> out;
  std::string token;
  for (std::string_view rest = folded; !rest.empty();) {
    platform::Rune r = platform::DecodeRune(rest);
    if (isTokenChar(r.value)) {
      token.append(rest.substr(0, r.size));
    } else if (!token.empty()) {
      out.push_back(std::move(token));
      // A moved-from string has no guaranteed content, so it is emptied before the next token.
      token.clear();
    }
    rest.remove_prefix(r.size);
  }
  if (!token.empty()) out.push_back(std::move(token));
  return out;
}

std::vector<std::vector<std::string>> queryTokens(std::string_view text) {
  std::vector<std::vector<std::string>> out;
  // A word without tokens must go, since an empty sequence would be found in every line that has
  // tokens.
  for (const std::string& word : splitWords(text))
    if (auto tokens = textTokens(word); !tokens.empty()) out.push_back(std::move(tokens));
  return out;
}

std::vector<std::string_view> bodyLines(std::string_view body) {
  if (body.ends_with('\n')) body.remove_suffix(1);
  std::vector<std::string_view> out;
  for (;;) {
    std::size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) return out;
    body.remove_prefix(nl + 1);
  }
}

std::string cutLine(std::string_view line) {
  std::size_t points = 0, cutAt = 0;
  for (std::size_t i = 0; i < line.size(); points++) {
    // Records the byte offset where code point 120 starts, so the cut never splits a character;
    // 121 points become 119 and the ellipsis.
    if (points == excerptLineWidth - 1) cutAt = i;
    i += platform::DecodeRune(line.substr(i)).size;
  }
  if (points <= excerptLineWidth) return std::string(line);
  return std::string(line.substr(0, cutAt)) + std::string(excerptEllipsis);
}

std::vector<std::string> renderWindows(const std::vector<std::string_view>& lines,
                                       const std::vector<lineWindow>& windows) {
  std::vector<std::string> out;
  for (std::size_t w = 0; w < windows.size(); w++) {
    if (w > 0) {
      // Two separate windows of three lines fill 7 with their separator, so a third is left out.
      if (out.size() >= excerptMaxLines - 1) break;  // no room for a separator and a line
      out.emplace_back(excerptEllipsis);
    }
    for (std::size_t i = windows[w].first; i <= windows[w].last && out.size() < excerptMaxLines; i++)
      out.push_back(cutLine(lines[i]));
  }
  return out;
}

std::vector<std::string> Excerpt(std::string_view body, std::string_view text) {
  auto words = queryTokens(text);
  if (words.empty()) return {};
  auto lines = bodyLines(body);
  std::vector<lineWindow> windows;
  std::size_t matched = 0;
  for (std::size_t i = 0; i < lines.size() && matched < excerptMatches; i++) {
    if (!holdsAnyWord(textTokens(lines[i]), words)) continue;
    // bodyLines returns at least one line, so the subtraction cannot wrap.
    addWindow(windows, i, lines.size() - 1);
    matched++;
  }
  return renderWindows(lines, windows);
}

}  // namespace dornic::index
