#include "config/format.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <array>

#include "config/config.h"
#include "config/reader.h"

namespace dornic::config {

using platform::Fail;
using platform::Result;
using platform::yaml::Node;

namespace {

const std::array<FormatAddition, 7>& formatAdditions() {
  static const std::array<FormatAddition, 7> rows = {{
      {FormatRelated, "issue files may link related issues (related)"},
      {FormatSupersession, "Notes may be retired or superseded (retired, superseded-by)"},
      {FormatAgents, "config.yaml may list agent guides (agents.guides)"},
      {FormatStanding, "issues may be standing, grouping their children (standing)"},
      {FormatBlockFile, "config.yaml may name the Managed block's file (agents.file)"},
      {FormatClosedDir, "closed issues live in .dornic/issues-closed/"},
      {FormatExt, "issue files may carry an ext map that dornic keeps for other programs (ext)"},
  }};
  return rows;
}

// The comment above "# format: 1" in the initial config.yaml of a store
// directory that existed before init, and the one that replaces it.
constexpr std::string_view oldFormatComment =
    "# The store format version; left as a comment, since a missing key means format 1.";
constexpr std::string_view newFormatComment =
    "# The store format version. dornic refuses a store whose format is newer than it reads.";

constexpr std::string_view cannotRaise =
    "format: cannot raise the store format; write the key as `format: <number>` at the start of a line of its own";

// A line that begins with the key format, plain or quoted, then a colon.
const RE2& realFormatLine() {
  static const RE2 re(R"re(^(?:format|"format"|'format')[ \t]*:)re");
  return re;
}
// A comment line that holds only a commented-out format key with a number.
const RE2& commentedFormatLine() {
  static const RE2 re(R"re(^#[ \t]*format:[ \t]*[0-9]+[ \t]*$)re");
  return re;
}
// The document start marker, alone or followed by blanks and a comment.
const RE2& documentStartLine() {
  static const RE2 re(R"re(^---(?:[ \t]+(?:#.*)?)?$)re");
  return re;
}

// A line without its line feed and then without its carriage return.
std::string_view trimLineEnding(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string_view lineEnding(std::string_view line, std::string_view fallback) {
  if (line.ends_with("\r\n")) return "\r\n";
  if (line.ends_with('\n')) return "\n";
  return fallback;
}

// Lines after each line feed, each keeping its ending; empty input is one
// empty line.
std::vector<std::string> splitLines(std::string_view data) {
  std::vector<std::string> lines;
  while (true) {
    std::size_t nl = data.find('\n');
    if (nl == std::string_view::npos) break;
    lines.emplace_back(data.substr(0, nl + 1));
    data.remove_prefix(nl + 1);
  }
  if (!data.empty() || lines.empty()) lines.emplace_back(data);
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

// Whether the key's whole line can be replaced by "format: N" without
// changing what the rest of the file means.
bool isPlaceable(const std::vector<std::string>& lines, const Node& root, const Node& key, const Node& value) {
  using platform::yaml::FlowStyle, platform::yaml::LiteralStyle, platform::yaml::FoldedStyle;
  if (root.style & FlowStyle) return false;
  if (key.column != 1) return false;
  if (value.line != key.line) return false;
  if (value.style & (LiteralStyle | FoldedStyle)) return false;
  if (key.line < 1 || static_cast<std::size_t>(key.line) > lines.size()) return false;
  return RE2::PartialMatch(lines[key.line - 1], realFormatLine());
}

// The index of the line that opens the document, or -1. Blank, comment and
// directive lines before it are passed over.
int documentStart(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view text = trimLineEnding(lines[i]);
    if (RE2::PartialMatch(text, documentStartLine())) return static_cast<int>(i);
    std::string_view trimmed = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
    if (!trimmed.empty() && !trimmed.starts_with('#') && !text.starts_with('%')) return -1;
  }
  return -1;
}

void insertLine(std::vector<std::string>& lines, std::size_t at, std::string_view text) {
  std::string& above = lines[at > 0 ? at - 1 : 0];
  std::string ending(lineEnding(above, "\n"));
  // The line above was the last line of the file and had no ending.
  if (at > 0 && lineEnding(above, "").empty()) above += ending;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(text) + ending);
}

struct RaisedLines {
  std::string data;
  // The line whose text was replaced, 1-based; 0 when a line was inserted.
  int line = 0;
};

Result<RaisedLines> raiseLines(std::string_view path, std::vector<std::string> lines,
                               const std::optional<Node>& root, int version) {
  std::string text = fmt::format("format: {}", version);
  if (root) {
    for (std::size_t i = 0; i + 1 < root->content.size(); i += 2) {
      const Node& key = root->content[i];
      if (key.value != "format") continue;
      if (!isPlaceable(lines, *root, key, root->content[i + 1]))
        return Fail(platform::Error::Make<Error>(std::string(path), key.line, std::string(cannotRaise)));
      std::string& line = lines[key.line - 1];
      line = text + std::string(lineEnding(line, ""));
      return RaisedLines{joinLines(lines), key.line};
    }
  }

  int start = documentStart(lines);
  std::size_t from = static_cast<std::size_t>(start + 1);
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (!RE2::PartialMatch(trimLineEnding(lines[i]), commentedFormatLine())) continue;
    lines[i] = text + std::string(lineEnding(lines[i], ""));
    if (i > 0 && trimLineEnding(lines[i - 1]) == oldFormatComment)
      lines[i - 1] = std::string(newFormatComment) + std::string(lineEnding(lines[i - 1], ""));
    return RaisedLines{joinLines(lines), static_cast<int>(i + 1)};
  }
  insertLine(lines, from, text);
  return RaisedLines{joinLines(lines), 0};
}

}  // namespace

std::vector<FormatAddition> FormatAdditions(int from, int to) {
  std::vector<FormatAddition> out;
  for (const FormatAddition& row : formatAdditions())
    if (row.Format > from && row.Format <= to) out.push_back(row);
  return out;
}

Result<Raised> RaiseFormat(std::string_view path, std::string_view data, int version) {
  if (version < MissingFormat || version > FormatVersion)
    return Fail(platform::Error::Make<Error>(
        std::string(path), 0,
        fmt::format("format: cannot raise the store format to {}; formats run from {} to {}", version,
                    MissingFormat, FormatVersion)));
  auto parsed = internal::parse(path, data);
  if (!parsed) return Fail(parsed.error());
  if (parsed->config.Format >= version) return Raised{std::string(data), false};

  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::string_view body = data;
  bool hasBOM = data.size() > 2 && data.starts_with(bom);
  if (hasBOM) body.remove_prefix(bom.size());

  auto raised = raiseLines(path, splitLines(body), parsed->root, version);
  if (!raised) return Fail(raised.error());
  std::string out = hasBOM ? std::string(bom) + raised->data : std::move(raised->data);

  // The new text must read back as the same configuration with the new
  // format; a commented format line inside a nested value, or a root written
  // in braces or indented, would otherwise leave config.yaml unreadable or
  // change its meaning.
  Config want = parsed->config;
  want.Format = version;
  auto reread = Parse(path, out);
  if (!reread || *reread != want)
    return Fail(platform::Error::Make<Error>(std::string(path), raised->line, std::string(cannotRaise)));
  return Raised{std::move(out), true};
}

}  // namespace dornic::config
