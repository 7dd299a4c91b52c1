/*
 * Turns a Markdown body into styled lines and a list of link regions. Render escapes and splits
 * the text, collapses blank runs, then sends each line to the first block kind that takes it:
 * fence, quote, table, or heading, list item and paragraph. Inline spans are styled before
 * wrapping, and followable links are wrapped in numbered markers whose targets gather in one
 * linkSet shared by the whole run. The markers travel through wrapping and table layout, and
 * collectLinks removes them last, when the final lines and columns are known.
 */
#include "markdown/render.h"

#include <algorithm>

#include "markdown/layout.h"
#include "termsafe/escape.h"

namespace dornic::markdown {
namespace {

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Only leading spaces go. A tab stays, so a line with a tab before "```" or "#" is neither a fence
// nor a heading.
std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::string_view trimWhite(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isFence(std::string_view line) { return trimSpaces(line).starts_with("```"); }

// A run of blank lines outside fences becomes one.
std::vector<std::string> collapseBlankRuns(std::vector<std::string> lines) {
  std::vector<std::string> out;
  bool inFence = false, lastBlank = false;
  for (auto& line : lines) {
    // The same test as in Render, so both agree on where code starts and ends. Blank lines within
    // a fence all stay, and an unclosed fence keeps everything up to the end of the body.
    if (isFence(line)) {
      inFence = !inFence;
      lastBlank = false;
    } else if (!inFence) {
      const bool blank = isBlank(line);
      if (blank && lastBlank) continue;
      lastBlank = blank;
    }
    out.push_back(std::move(line));
  }
  return out;
}

// The length of the UTF-8 sequence a lead byte starts (1 for ASCII and for
// a stray byte), cut to what is left.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  // Plain char may be signed, and then bytes from 0x80 up would compare as negative and all count
  // as one-byte characters.
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
  return std::min(n, s.size() - i);
}

struct inlineSpan {
  std::string_view open, close;
};
constexpr inlineSpan kSpans[] = {{"`", "`"}, {"**", "**"}, {"<u>", "</u>"}};

// "<address>" with "://" and no blank, tab or "<": the length taken.
std::optional<std::size_t> matchAutolink(std::string_view rest) {
  const std::size_t close = rest.find('>', 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = rest.substr(1, close - 1);
  if (inner.find("://") == std::string_view::npos || inner.find_first_of(" \t<") != std::string_view::npos)
    return std::nullopt;
  // Counts both brackets, so the caller cuts 2 off to get the address.
  return close + 1;
}

struct linkMatch {
  std::string_view text, target;
  std::size_t taken;
};

// "[text](target)", the target's first word without one "<" and one ">".
std::optional<linkMatch> matchLink(std::string_view rest) {
  const std::size_t mid = rest.find("](", 1);
  if (mid == std::string_view::npos) return std::nullopt;
  const std::string_view text = rest.substr(1, mid - 1);
  // In "[a [b](c)" the first bracket pairs with the only "](" and gives the text "a [b", which is
  // refused. The scan then copies on as far as the second bracket, and "[b](c)" matches there.
  if (text.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  const std::size_t close = rest.find(')', mid + 2);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view target = rest.substr(mid + 2, close - mid - 2);
  const std::size_t start = target.find_first_not_of(" \t");
  target = start == std::string_view::npos ? std::string_view() : target.substr(start);
  // Drops whatever follows the first word, such as a title: "(X-1 note)" gives "X-1". Without a
  // blank the whole target stays.
  target = target.substr(0, target.find_first_of(" \t"));
  if (target.starts_with('<')) target.remove_prefix(1);
  if (target.ends_with('>')) target.remove_suffix(1);
  // "[a]()" and "[a](<>)" are no links and show as typed.
  if (target.empty()) return std::nullopt;
  return linkMatch{text, target, close + 1};
}

// Wraps first and styles each line afterwards, so no heading style has to be carried over a line
// break.
std::vector<std::string> renderHeadingLine(const Theme& th, std::string_view text, int width) {
  std::vector<std::string> lines = wrapText(th, text, width);
  for (auto& l : lines) l = th.Heading.Render(l);
  return lines;
}

// The heading's text when the line is one: 1 to 6 "#" and a blank.
std::optional<std::string_view> headingText(std::string_view line) {
  const std::string_view rest = trimSpaces(line);
  std::size_t n = 0;
  while (n < rest.size() && rest[n] == '#') ++n;
  // The size check covers a line of nothing but "#", where rest[n] would lie past the end. Seven
  // "#" or a missing space leave the line ordinary text.
  if (n < 1 || n > 6 || n >= rest.size() || rest[n] != ' ') return std::nullopt;
  return trimWhite(rest.substr(n));
}

struct listItem {
  std::string indent, marker, text;
};

std::optional<listItem> matchListItem(std::string_view line) {
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(indent);
  listItem item{std::string(indent, ' '), "", ""};
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ') {
    item.marker = "\xe2\x80\xa2 ";  // "• "
    rest.remove_prefix(2);
  } else {
    std::size_t d = 0;
    while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9') ++d;
    // "12) x" has d = 2, so the marker is "12) " and d + 2 = 4 characters go, leaving "x". The
    // number is kept as typed, and "12)" with nothing after it is no item.
    if (d == 0 || d + 1 >= rest.size() || (rest[d] != '.' && rest[d] != ')') || rest[d + 1] != ' ')
      return std::nullopt;
    item.marker = std::string(rest.substr(0, d + 1)) + " ";
    rest.remove_prefix(d + 2);
  }
  item.text = std::string(trimSpaces(rest));
  return item;
}

std::vector<std::string> renderTextLine(const Theme& th, linkSet& links, std::string_view line, int width) {
  if (auto heading = headingText(line)) return renderHeadingLine(th, *heading, width);
  if (auto item = matchListItem(line))
    return hangingPrefixes(th, item->indent + item->marker, renderInline(th, links, item->text), width);
  return wrapText(th, renderInline(th, links, line), width);
}

// The quote depth of a line and the quote's text.
std::pair<int, std::string_view> splitQuote(std::string_view line) {
  std::size_t lead = 0;
  while (lead < line.size() && line[lead] == ' ') ++lead;
  // A line indented deeper than this is returned whole, with its leading spaces, as unquoted text.
  if (lead > static_cast<std::size_t>(maxBlockIndent)) return {0, line};
  std::string_view rest = line.substr(lead);
  int depth = 0;
  while (rest.starts_with('>')) {
    rest.remove_prefix(1);
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    ++depth;
    // Looks past spaces for another ">" without taking them: "> > a" gives depth 2 and "a", while
    // ">   - x" gives depth 1 and "  - x", so a list item keeps its indent inside the quote.
    const std::string_view next = trimSpaces(rest);
    if (!next.starts_with('>')) break;
    rest = next;
  }
  return {depth, rest};
}

std::vector<std::string> renderQuote(const Theme& th, linkSet& links, int depth, std::string_view text,
                                     int width) {
  // With no room for the bars and one cell of text, the bars are left out and the text gets the
  // full width. quoteLevelWidth must equal the cells one bar and its space take below, or quoted
  // lines miss the width.
  if (width < quoteLevelWidth * depth + 1) return renderTextLine(th, links, text, width);
  std::vector<std::string> lines = renderTextLine(th, links, text, width - quoteLevelWidth * depth);
  std::string prefix;
  for (int i = 0; i < depth; ++i) prefix += th.Quote.Render("\xe2\x94\x82") + " ";  // "│ "
  for (auto& l : lines) l = prefix + l;
  return lines;
}

void renderCodeBlock(const Theme& th, const std::vector<std::string>& body, int width,
                     std::vector<std::string>& out) {
  // Two cells go to the indent put before each chunk, and at least one is left for code.
  const int limit = std::max(width - 2, 1);
  for (const std::string& raw : body) {
    const std::string line = expandTabs(raw);
    if (line.empty()) {
      out.emplace_back("  ");
      continue;
    }
    for (const std::string& chunk : splitLines(th.Measure.Hardwrap(line, limit, true)))
      out.push_back("  " + th.CodeBlock.Render(chunk));
  }
}

}  // namespace

// Scans left to right and tries a construct at each position. The inside of a match goes straight
// to its style and is not scanned again, which is why spans don't nest. An opener without its
// closer is copied as typed, and the scan goes on behind its first character.
std::string renderInline(const Theme& th, linkSet& links, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    bool opened = false, taken = false;
    for (const auto& span : kSpans) {
      if (!rest.starts_with(span.open)) continue;
      // Stays set when the closer is missing, so an unfinished "<u>" is not tried as an autolink
      // below.
      opened = true;
      const std::size_t close = rest.find(span.close, span.open.size());
      if (close == std::string_view::npos) break;
      const std::string_view inner = rest.substr(span.open.size(), close - span.open.size());
      if (span.open == "`")
        out += links.IsID(inner) ? links.mark(th.Link.Render(inner), inner) : th.Code.Render(inner);
      else if (span.open == "**")
        out += th.Bold.Render(inner);
      else
        out += th.Underline.Render(inner);
      // close counts from the opener's first byte: for "**a**" it is 3, and 3 + 2 moves past all 5
      // bytes.
      i += close + span.close.size();
      taken = true;
      break;
    }
    if (taken) continue;
    if (!opened && rest[0] == '<') {
      if (auto n = matchAutolink(rest)) {
        out += th.Inert.Render(rest.substr(1, *n - 2));
        i += *n;
        continue;
      }
    } else if (!opened && rest[0] == '[') {
      if (auto link = matchLink(rest)) {
        const std::string_view shown = link->text.empty() ? link->target : link->text;
        out += links.IsID(link->target) ? links.mark(th.Link.Render(shown), link->target) : th.Inert.Render(shown);
        i += link->taken;
        continue;
      }
    }
    const std::size_t n = sequenceLength(text, i);
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

Rendered Render(const Theme& th, std::string_view text, int width, const Options& opts) {
  if (width < 1) width = 1;
  // Escaping has to come before any styling, since styles and link markers are themselves escape
  // sequences that a later pass would hit.
  const std::vector<std::string> lines = collapseBlankRuns(splitLines(termsafe::Escape(text)));
  // A marker's number is an index into targets, so the whole body must share this one set.
  linkSet links{opts.IsID, {}};
  std::vector<std::string> out;
  auto append = [&out](std::vector<std::string> more) {
    for (auto& l : more) out.push_back(std::move(l));
  };
  for (std::size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    if (isFence(line)) {
      // Without a closing fence, end stops at lines.size() and the rest of the body is code. The
      // fence lines themselves, with any word after the backticks, are not shown.
      std::size_t end = i + 1;
      while (end < lines.size() && !isFence(lines[end])) ++end;
      renderCodeBlock(th, std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                                   lines.begin() + static_cast<std::ptrdiff_t>(end)),
                      width, out);
      i = end + 1;
      continue;
    }
    // Quotes are handled one line at a time and before tables, so a pipe table inside a quote
    // comes out as text lines.
    if (auto [depth, quoted] = splitQuote(line); depth > 0) {
      append(renderQuote(th, links, depth, quoted, width));
      ++i;
      continue;
    }
    if (!headingText(line)) {
      if (auto table = matchTableBlock(lines, i)) {
        // A table too narrow to lay out falls through, and its header line is rendered as text;
        // the following lines then get their own turn.
        if (auto rendered = renderTable(th, links, table->first, width)) {
          append(std::move(*rendered));
          i += table->second;
          continue;
        }
      }
    }
    append(renderTextLine(th, links, line, width));
    ++i;
  }
  // A body holding only an empty fence produces nothing, yet the result keeps at least one line.
  if (out.empty()) out.emplace_back();
  return collectLinks(th, out, links.targets);
}

}  // namespace dornic::markdown
