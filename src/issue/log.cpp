#include "issue/log.h"

#include <re2/re2.h>

#include <fmt/format.h>

#include "edit/edit.h"
#include "issue/issue.h"
#include "rawfm/codefence.h"
#include "rawfm/lines.h"

namespace dornic::issue {

namespace {

// Latin-1 matching reads the line byte by byte, so an author holding bytes
// that are not valid UTF-8 is judged like any other: \S excludes only space,
// tab, LF, FF and CR, and [^:] takes every other byte.
const RE2& logEntryPattern() {
  // Compiled once, on first use. C++ guards this initialization and RE2 allows concurrent
  // matching, so threads can share the object.
  static const RE2 pattern = [] {
    RE2::Options opts;
    opts.set_encoding(RE2::Options::EncodingLatin1);
    // "- 2024-05-01 ann: done" matches, and so does a line ending right after "ann:". "-
    // 2024-05-01 ann:done" does not, since a space or the line's end must follow the colon. The
    // date is checked for its shape only.
    return RE2(R"(^- \d{4}-\d{2}-\d{2} \S[^:]*:( |$))", opts);
  }();
  return pattern;
}

std::string_view dropLF(std::string_view s) { return s.ends_with('\n') ? s.substr(0, s.size() - 1) : s; }

// The segments less one line feed and, when dropCR, then less one carriage return.
std::vector<std::string_view> lineTexts(const std::vector<std::string_view>& segments, bool dropCR) {
  std::vector<std::string_view> lines(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::string_view t = dropLF(segments[i]);
    lines[i] = dropCR ? rawfm::TrimOneCR(t) : t;
  }
  return lines;
}

// The byte offset in text of segment i of its cut; i may be the number of
// segments, which gives the end of the text.
std::size_t offsetOf(std::string_view text, const std::vector<std::string_view>& segments, std::size_t i) {
  // The pointer difference is an offset only because each segment is a view into this same text.
  // Index segments.size() has no segment to read, so it is answered first.
  return i == segments.size() ? text.size() : static_cast<std::size_t>(segments[i].data() - text.data());
}

// The last non-blank line from end - 1 down to, not past, the heading.
std::size_t lastNonBlank(std::span<const std::string_view> lines, std::size_t heading, std::size_t end) {
  std::size_t last = end - 1;
  while (last > heading && edit::IsBlank(lines[last])) --last;
  return last;
}

}  // namespace

bool isLogEntryLine(std::string_view line) {
  return RE2::PartialMatch(line, logEntryPattern());
}

bool isSectionBoundary(std::string_view line) {
  while (line.ends_with('\n')) line.remove_suffix(1);
  // "### Part" and "#tag" do not end a Log, but "## Log" does, so a second Log heading closes the
  // first Log.
  return line == "#" || line == "##" || line.starts_with("# ") || line.starts_with("## ");
}

bool isLogHeading(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line == "## Log";
}

LogBounds logBounds(std::span<const std::string_view> lines, std::size_t bodyStart) {
  std::vector<bool> code = rawfm::ClosedCodeLines(lines, bodyStart);
  LogBounds b;
  // Stays the number of lines when no boundary follows, so a Log may run to the end of the text.
  b.end = lines.size();
  for (std::size_t i = bodyStart; i < lines.size(); ++i) {
    if (code[i]) continue;
    // Until a heading is found only headings count. The heading line would itself pass
    // isSectionBoundary, so boundaries are tested from the next line on.
    if (b.start < 0) {
      if (isLogHeading(lines[i])) b.start = static_cast<std::ptrdiff_t>(i);
    } else if (isSectionBoundary(lines[i])) {
      b.end = i;
      return b;
    }
  }
  return b;
}

bool isLogContinuation(std::span<const std::string_view> lines) {
  for (std::string_view line : lines)
    if (!edit::IsBlank(line)) return line.starts_with("  ");
  return false;
}

LogContent parseLogContent(std::span<const std::string_view> lines) {
  const std::size_t n = lines.size();
  // The first non-blank line at or after each index, so that each
  // continuation test is one look-up and a long run of blank lines costs
  // linear time.
  std::vector<std::size_t> nextNonBlank(n + 1, n);
  // Filled from the back; slot n is the sentinel for "none". For an entry, two blank lines and "
  // more" the slots become 0, 3, 3, 3, 4, so both blank lines count as continuing the entry.
  for (std::size_t i = n; i-- > 0;) nextNonBlank[i] = edit::IsBlank(lines[i]) ? nextNonBlank[i + 1] : i;
  auto continues = [&](std::size_t i) {
    std::size_t j = nextNonBlank[i];
    return j < n && lines[j].starts_with("  ");
  };

  LogContent out;
  std::size_t i = 0;
  for (; i < n && edit::IsBlank(lines[i]); ++i) out.lead.emplace_back(lines[i]);
  while (i < n) {
    // A blank line between two entries also ends up here: the next non-blank line is not indented,
    // so it continues nothing, and it is no entry. What was gathered so far is dropped.
    if (!isLogEntryLine(lines[i])) return LogContent{{}, {}, false};
    std::string entry(lines[i]);
    for (++i; i < n && continues(i); ++i) {
      entry += '\n';
      entry += lines[i];
    }
    out.entries.push_back(std::move(entry));
  }
  return out;
}

std::string LogSection::render(std::string_view newline) const {
  std::string out = heading;
  auto add = [&](std::string_view text) {
    // The break goes before each added line, which leaves none after the last. With "\r\n", an
    // entry "a\n  b" is written as "a\r\n  b".
    out += newline;
    for (char c : text) {
      if (c == '\n')
        out += newline;
      else
        out += c;
    }
  };
  for (const std::string& l : lead) add(l);
  for (const std::string& e : entries) add(e);
  return out;
}

ParsedLog parseLog(std::string_view data) {
  std::vector<std::string_view> segments = edit::SplitAfterLF(data);
  std::vector<std::string_view> lines = lineTexts(segments, true);
  LogBounds b = logBounds(lines, rawfm::BodyStart(std::span<const std::string_view>(lines)));
  if (b.start < 0) return {};
  auto heading = static_cast<std::size_t>(b.start);
  std::size_t last = lastNonBlank(lines, heading, b.end);
  // When only blank lines follow the heading, last equals heading and the span is empty: the Log
  // is present with no entries.
  LogContent content = parseLogContent(std::span<const std::string_view>(lines).subspan(heading + 1, last - heading));
  if (!content.isEntryOnly) return ParsedLog{LogSection{}, false};

  ParsedLog out;
  out.section.isPresent = true;
  out.section.start = offsetOf(data, segments, heading);
  // The line's size is counted without its line break, so the break stays outside the range. A
  // bare "## Log\r\n" at offset 40 gives start 40 and end 46.
  out.section.end = offsetOf(data, segments, last) + lines[last].size();
  out.section.heading = std::string(lines[heading]);
  out.section.lead = std::move(content.lead);
  out.section.entries = std::move(content.entries);
  return out;
}

LogEntryList LogEntries(std::string_view data) {
  ParsedLog parsed = parseLog(data);
  return {std::move(parsed.section.entries), parsed.isEntryOnly};
}

std::string appendLogEntry(std::string_view body, std::string_view entry) {
  std::vector<std::string_view> segments = edit::SplitAfterLF(body);
  std::vector<std::string_view> lines = lineTexts(segments, false);
  LogBounds b = logBounds(lines, 0);
  if (b.start < 0) {
    std::string block = "## Log\n\n";
    block += entry;
    return edit::AppendBlock(body, block);
  }
  auto heading = static_cast<std::size_t>(b.start);
  std::size_t anchor = lastNonBlank(lines, heading, b.end);
  // The start of the line after the anchor, or the end of the body when the anchor is the last
  // line. The entry must bring its own line feed, since the rest of the body follows it directly.
  std::size_t cut = offsetOf(body, segments, anchor + 1);
  std::string out;
  out.reserve(body.size() + entry.size() + 2);
  out.append(body.substr(0, cut));
  if (!segments[anchor].ends_with('\n')) out += '\n';
  // A first entry gets an empty line below the heading. "## Log\n\n" is cut at 7, giving the
  // heading, the added line feed, the entry, and then the old blank line.
  if (anchor == heading) out += '\n';
  out.append(entry);
  out.append(body.substr(cut));
  return out;
}

std::string logAuthor(std::string_view author) {
  std::string out;
  out.reserve(author.size());
  for (std::size_t i = 0; i < author.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters below 0x20.
    auto c = static_cast<unsigned char>(author[i]);
    if (c < 0x20 || c == 0x7f) {
      out += ' ';
    } else if (c == 0xc2 && i + 1 < author.size() && static_cast<unsigned char>(author[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(author[i + 1]) <= 0x9f) {
      out += ' ';  // a C1 control character, U+0080 to U+009F
      ++i;
    } else {
      out += author[i];
    }
  }
  // Trimming comes last, so spaces that replaced control characters at either end go too.
  return std::string(edit::TrimSpace(out));
}

Issue Issue::AppendLog(const platform::Time& date, std::string_view author, std::string_view text) const {
  std::string flat = std::string(edit::TrimSpace(edit::NormalizeNewlines(text)));
  std::string lines;
  lines.reserve(flat.size());
  for (char c : flat) {
    lines += c;
    // The indent makes each further line a continuation that parseLogContent accepts: "a\nb"
    // becomes "a\n  b".
    if (c == '\n') lines += "  ";
  }
  std::string entry = fmt::format("- {} {}: {}\n", platform::FormatDate(date), logAuthor(author), lines);
  Issue out = *this;
  out.Body = appendLogEntry(Body, entry);
  return out;
}

SplitBody Issue::SplitLog() const {
  std::vector<std::string_view> segments = edit::SplitAfterLF(Body);
  std::vector<std::string_view> lines = lineTexts(segments, false);
  LogBounds b = logBounds(lines, 0);
  if (b.start < 0) return {Body, ""};
  std::string_view body = Body;
  std::size_t from = offsetOf(body, segments, static_cast<std::size_t>(b.start));
  std::size_t to = offsetOf(body, segments, b.end);
  // "Intro\n\n## Log\n\n- e\n\n## Next\n" gives the rest "Intro\n\n## Next\n" and the log "##
  // Log\n\n- e\n\n".
  return {std::string(body.substr(0, from)) + std::string(body.substr(to)), std::string(body.substr(from, to - from))};
}

}  // namespace dornic::issue
