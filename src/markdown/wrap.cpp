/*
 * Wraps styled text and carries its links through to the final lines. linkSet::mark puts numbered
 * markers around a link's text; wrapText splits the text and then balances styles and markers, so
 * each line can be shown, padded or joined with others on its own. collectLinks finally strips the
 * markers and turns each pair into a region with line, column and width. All of this relies on the
 * width and wrap functions counting markers and styles as no cells.
 */
#include <fmt/format.h>

#include "markdown/layout.h"
#include "tui/width.h"

namespace dornic::markdown {
namespace {

constexpr std::string_view kMarkerStart = "\x1b_dornic-link";
constexpr std::string_view kST = "\x1b\\";

// One link marker found in a line: where it starts and ends, and what it
// is: the target position of an opening marker, or noLink for a closing one.
struct marker {
  std::size_t begin, end;
  int target;
};

// The next link marker at or after from; sequences that start like a marker
// but carry another payload are passed over.
std::optional<marker> nextLinkMarker(std::string_view line, std::size_t from) {
  while (true) {
    const std::size_t at = line.find(kMarkerStart, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t st = line.find(kST, at + kMarkerStart.size());
    if (st == std::string_view::npos) return std::nullopt;
    const std::string_view payload = line.substr(at + kMarkerStart.size(), st - at - kMarkerStart.size());
    const std::size_t end = st + kST.size();
    if (payload == "/") return marker{at, end, noLink};
    // At most nine digits after the colon, so n stays within 999999999 and cannot overflow an int.
    // A bare ":" is refused.
    if (payload.size() > 1 && payload[0] == ':' && payload.size() <= 10) {
      int n = 0;
      bool digits = true;
      for (char c : payload.substr(1)) {
        if (c < '0' || c > '9') digits = false;
        else n = n * 10 + (c - '0');
      }
      if (digits) return marker{at, end, n};
    }
    from = end;
  }
}

}  // namespace

// Must write exactly the form nextLinkMarker reads back: the text of kMarkerStart, a colon, the
// decimal number and the terminator.
std::string openLinkMarker(int target) { return fmt::format("\x1b_dornic-link:{}\x1b\\", target); }

std::string linkSet::mark(std::string_view styled, std::string_view target) {
  // Added first, so the new target's index is size - 1. The same id linked twice gets two entries.
  targets.emplace_back(target);
  return openLinkMarker(static_cast<int>(targets.size() - 1)) + std::string(styled) + std::string(closeLinkMarker);
}

// A tab becomes a fixed number of spaces whatever its column, so the width of a piece doesn't
// change when it moves behind an indent or into a table cell.
std::string expandTabs(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\t')
      out.append(tabCells, ' ');
    else
      out += c;
  }
  return out;
}

// Always gives at least one line: "" gives one empty line, and "a\n" gives "a" and an empty one.
std::vector<std::string> splitLines(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0;;) {
    const std::size_t nl = s.find('\n', i);
    if (nl == std::string_view::npos) {
      out.emplace_back(s.substr(i));
      return out;
    }
    out.emplace_back(s.substr(i, nl - i));
    i = nl + 1;
  }
}

// Collects the style sequences since the last reset, in order, so that writing them again restores
// the same look. Other control sequences are skipped.
std::string sgrInEffectAtEnd(std::string_view s) {
  std::string collected;
  for (std::size_t i = s.find("\x1b["); i != std::string_view::npos; i = s.find("\x1b[", i)) {
    std::size_t j = i + 2;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7e)) ++j;
    if (j >= s.size()) break;  // no final byte: the scan ends
    if (s[j] == 'm') {
      std::string_view params = s.substr(i + 2, j - i - 2);
      while (!params.empty() && (params.front() == '0' || params.front() == ';')) params.remove_prefix(1);
      while (!params.empty() && (params.back() == '0' || params.back() == ';')) params.remove_suffix(1);
      // "\x1b[m", "\x1b[0m" and "\x1b[0;0m" all strip down to nothing and count as a reset;
      // "\x1b[10m" leaves "1" and is collected.
      if (params.empty())
        collected.clear();
      else
        collected.append(s.substr(i, j + 1 - i));
    }
    i = j + 1;
  }
  return collected;
}

void balanceStyles(std::vector<std::string>& lines) {
  std::string carry;
  for (std::string& line : lines) {
    if (!carry.empty()) line = carry + line;
    carry = sgrInEffectAtEnd(line);
    if (!carry.empty()) line += tui::Reset;
  }
}

int openLinkAtEnd(std::string_view line) {
  int open = noLink;
  for (auto m = nextLinkMarker(line, 0); m; m = nextLinkMarker(line, m->end)) open = m->target;
  return open;
}

// Gives each line complete marker pairs: a link broken over two lines is closed on the first and
// opened again with the same number on the second.
void balanceLinkMarkers(std::vector<std::string>& lines) {
  int open = noLink;
  for (std::string& line : lines) {
    if (open != noLink) line = openLinkMarker(open) + line;
    open = openLinkAtEnd(line);
    if (open != noLink) line += closeLinkMarker;
  }
}

std::vector<std::string> wrapText(const Theme& th, std::string_view text, int limit) {
  if (limit < 1) limit = 1;
  const std::string expanded = expandTabs(text);
  std::vector<std::string> lines;
  for (std::string& line : splitLines(th.Measure.Wrap(expanded, limit, ""))) {
    // The soft wrap can leave a line that is still too wide, and only such a line is cut hard.
    if (th.Measure.Width(line) <= limit) {
      lines.push_back(std::move(line));
      continue;
    }
    std::vector<std::string> chunks = splitLines(th.Measure.Hardwrap(line, limit, true));
    if (chunks.size() > 1 && chunks.front().empty()) chunks.erase(chunks.begin());
    for (auto& p : chunks) lines.push_back(std::move(p));
  }
  // Balancing waits until all cuts are made, since the hard cut can also fall inside a style or a
  // link.
  balanceStyles(lines);
  balanceLinkMarkers(lines);
  return lines;
}

std::vector<std::string> hangingPrefixes(const Theme& th, std::string_view marker, std::string_view text,
                                         int width) {
  const int mw = th.Measure.Width(marker);
  // No room for the marker and one cell of text, so the marker is dropped. Otherwise "• " takes 2
  // cells, and at width 10 the text wraps at 8 with 2 spaces before each later line.
  if (width < mw + 1) return wrapText(th, text, width);
  std::vector<std::string> lines = wrapText(th, text, width - mw);
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i] = (i == 0 ? std::string(marker) : std::string(static_cast<std::size_t>(mw), ' ')) + lines[i];
  return lines;
}

Rendered collectLinks(const Theme& th, const std::vector<std::string>& lines,
                      const std::vector<std::string>& targets) {
  Rendered r;
  for (std::size_t idx = 0; idx < lines.size(); ++idx) {
    const std::string_view line = lines[idx];
    std::string out;
    std::optional<std::pair<std::size_t, int>> opened;  // output position, target
    std::size_t pos = 0;
    for (auto m = nextLinkMarker(line, 0); m; m = nextLinkMarker(line, m->end)) {
      out.append(line.substr(pos, m->begin - pos));
      pos = m->end;
      if (m->target != noLink) {
        // The position is taken in out, where earlier markers are already gone, so it can be used
        // to measure the column.
        opened = {{out.size(), m->target}};
        continue;
      }
      if (!opened) continue;
      const auto [at, target] = *opened;
      opened.reset();
      if (target < 0 || static_cast<std::size_t>(target) >= targets.size()) continue;
      std::string text = tui::Strip(std::string_view(out).substr(at));
      // Spaces at either end of the link text are left out of the region, and a piece with nothing
      // else gives no link.
      std::size_t lead = 0;
      while (lead < text.size() && text[lead] == ' ') ++lead;
      std::size_t end = text.size();
      while (end > lead && text[end - 1] == ' ') --end;
      const int w = th.Measure.Width(std::string_view(text).substr(lead, end - lead));
      if (w == 0) continue;
      r.Links.push_back(
          {targets[static_cast<std::size_t>(target)], static_cast<int>(idx),
           th.Measure.Width(std::string_view(out).substr(0, at)) + static_cast<int>(lead), w});
    }
    out.append(line.substr(pos));
    r.Lines.push_back(std::move(out));
  }
  return r;
}

}  // namespace dornic::markdown
