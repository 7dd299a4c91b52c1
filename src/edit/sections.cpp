/*
 * Cuts the wanted sections out of a markdown body by marking lines and then copying the marked
 * ones. Sections splits the body, leaves out lines in closed code fences, and records the level
 * and folded text of each remaining heading before it looks up the wanted names. Names and
 * headings both go through headingText and SimpleFold, and must keep doing so to match.
 */
#include "edit/sections.h"

#include <algorithm>

#include <fmt/format.h>

#include "edit/edit.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "rawfm/codefence.h"

namespace dornic::edit {

namespace {

std::string joinQuoted(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += platform::Quote(s);
  }
  return out;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

std::string_view trimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string SectionsError::Message() const {
  std::string_view noun = Missing.size() == 1 ? "section" : "sections";
  if (Headings.empty()) return fmt::format("no {} {}; the body has no headings", noun, joinQuoted(Missing));
  return fmt::format("no {} {}; its headings are {}", noun, joinQuoted(Missing), join(Headings));
}

int headingLevel(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  // "###### x" gives 6, "####### x" gives 0, and "#tag" fails the test below for want of white
  // space.
  if (n == 0 || n > static_cast<std::size_t>(maxHeadingLevel)) return 0;
  if (n == line.size() || line[n] == ' ' || line[n] == '\t') return static_cast<int>(n);
  return 0;
}

std::string headingText(std::string_view heading) {
  std::string_view text = TrimSpace(heading);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  text = TrimSpace(text);
  // text keeps the trailing "#" run while left loses it. "## Plan ##" leaves "Plan " in left, so
  // "Plan" is returned; "# C#" leaves "C", so "C#" is returned from text.
  std::string_view left = text;
  while (!left.empty() && left.back() == '#') left.remove_suffix(1);
  // A run of "#" glued to a word belongs to the text; after white space, or
  // alone, it is a closing sequence.
  if (!left.empty() && left.back() != ' ' && left.back() != '\t') return std::string(text);
  return std::string(TrimSpace(left));
}

platform::Result<std::string> Sections(std::string_view body, const std::vector<std::string>& wanted) {
  std::vector<std::string_view> lines = SplitAfterLF(body);
  std::vector<std::string_view> bare(lines.size());
  // Levels are read from the bare lines, since the CR of "##\r\n" would otherwise hide the
  // heading; the output is copied from lines, which keep their line ends.
  for (std::size_t i = 0; i < lines.size(); ++i) bare[i] = trimLineEnd(lines[i]);
  std::vector<bool> code = rawfm::ClosedCodeLines(bare, 0);

  std::vector<int> level(lines.size(), 0);
  std::vector<std::string> headings, folded;
  std::vector<std::size_t> headingLines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line in a closed fence keeps level 0 like prose, so it neither counts as a heading nor
    // ends a section. headings, folded and headingLines grow together and share one index.
    if (code[i] || (level[i] = headingLevel(bare[i])) == 0) continue;
    headings.push_back(headingText(bare[i]));
    folded.push_back(platform::SimpleFold(headings.back()));
    headingLines.push_back(i);
  }

  std::vector<bool> selected(lines.size(), false);
  std::vector<std::string> missing;
  for (const std::string& want : wanted) {
    std::string key = platform::SimpleFold(headingText(want));
    bool found = false;
    // Goes on after a match, so every heading with the wanted text selects its section.
    for (std::size_t h = 0; h < headingLines.size(); ++h) {
      if (folded[h] != key) continue;
      found = true;
      std::size_t at = headingLines[h];
      selected[at] = true;
      // A level 2 section runs through level 3 headings and stops at the next level 2 or 1.
      // Sections that overlap just set the same flags again.
      for (std::size_t i = at + 1; i < lines.size() && (level[i] == 0 || level[i] > level[at]); ++i) selected[i] = true;
    }
    if (!found && std::find(missing.begin(), missing.end(), want) == missing.end()) missing.push_back(want);
  }
  if (!missing.empty())
    return platform::Fail(platform::Error::Make<SectionsError>(std::move(missing), std::move(headings)));

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (selected[i]) out += lines[i];
  return out;
}

}  // namespace dornic::edit
