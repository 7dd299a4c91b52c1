#pragma once
// The Log of an Issue body: one append-only section headed "## Log" of dated,
// signed entries "- YYYY-MM-DD author: text", each continued by the lines
// below it that are indented by two spaces. The Log runs from its heading to
// the next "#" or "##" heading outside closed fenced code blocks. Everything
// here works on text in memory and never fails. The merge of two Logs reads
// the parsed section; AppendLog and SplitLog of Issue are the record's side.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::issue {

// The bytes of an entry line that hold its date (end exclusive): the merge
// orders entries by them.
inline constexpr std::size_t logEntryDateStart = 2;
inline constexpr std::size_t logEntryDateEnd = 12;

// The parsed Log of one file. An absent Log is the zero value.
struct LogSection {
  // A heading was found and the Log holds nothing but its lead and entries.
  bool isPresent = false;
  // Byte offset of the heading line's first byte.
  std::size_t start = 0;
  // Byte offset just past the text of the Log's last non-blank line, before
  // its line break (the heading's when only blank lines follow it).
  std::size_t end = 0;
  // The heading line as written, trailing blanks kept, no line break.
  std::string heading;
  // The blank lines right after the heading, as written.
  std::vector<std::string> lead;
  // Each entry's lines, carriage returns dropped, joined by line feeds.
  std::vector<std::string> entries;

  // Heading, lead lines and entries joined by newline ("\n" or "\r\n"),
  // without a line break after the last line.
  std::string render(std::string_view newline) const;
};

struct ParsedLog {
  LogSection section;
  // False when the file has a Log that holds anything but lead and entries.
  bool isEntryOnly = true;
};

// The Log of the bytes of a whole Issue file: only body lines are searched;
// lines lose one line feed and one carriage return. A Log that is not
// entry-only gives the absent section and isEntryOnly false.
ParsedLog parseLog(std::string_view data);

struct LogEntryList {
  std::vector<std::string> entries;
  bool isEntryOnly = true;
};

// The entries of the file's Log and whether it is entry-only; no Log gives
// no entries and true.
LogEntryList LogEntries(std::string_view data);

// Whether the line matches the entry pattern "^- \d{4}-\d{2}-\d{2} \S[^:]*:( |$)".
bool isLogEntryLine(std::string_view line);

// Whether the line ends the Log: "#" or "##" alone, or a line beginning
// "# " or "## " (trailing line feeds ignored).
bool isSectionBoundary(std::string_view line);

// Whether the line trims (spaces and tabs at its end) to exactly "## Log".
bool isLogHeading(std::string_view line);

struct LogBounds {
  // Index of the heading line, or -1 when there is none.
  std::ptrdiff_t start = -1;
  // Index of the boundary line that ends the Log, or the number of lines.
  std::size_t end = 0;
};

// The Log's bounds among lines (without line breaks), searching from the
// first body line on and skipping lines inside closed fenced code blocks.
LogBounds logBounds(std::span<const std::string_view> lines, std::size_t bodyStart);

// Whether the first non-blank line of lines begins with two spaces, so that
// the line at the front continues the entry above it.
bool isLogContinuation(std::span<const std::string_view> lines);

struct LogContent {
  std::vector<std::string> lead;
  std::vector<std::string> entries;
  bool isEntryOnly = true;
};

// The lead and entries of the Log's content lines; empty lists and false as
// soon as a line is neither lead, entry nor continuation.
LogContent parseLogContent(std::span<const std::string_view> lines);

// The body with the finished entry line inserted after the Log's last
// non-blank line (before its trailing blank lines), or a new Log appended
// after a blank line when the body has none.
std::string appendLogEntry(std::string_view body, std::string_view entry);

// The author as a Log entry writes it: each C0 control character (tab, LF
// and CR included), DEL and C1 character becomes a space, and white space at
// both ends is trimmed, so an author can never add lines to the body.
std::string logAuthor(std::string_view author);

}  // namespace dornic::issue
