/*
 * Builds new text from old, normalising the line ends of what AppendBody and ReplaceBody put in
 * but never those of the body. AppendBody passes its text through NormalizeNewlines and
 * WithFinalNewline before AppendBlock joins it on. TrimSpace and SplitAfterLF return views, so the
 * text given to them must outlive the result.
 */
#include "edit/edit.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/format.h"
#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::edit {

std::string NormalizeNewlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips just the CR that stands directly before an LF, so "\r\r\n" becomes "\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string WithFinalNewline(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// Gives at least one segment, "" for an empty text, and the segments joined in order give the text
// back.
std::vector<std::string_view> SplitAfterLF(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    segments.push_back(text.substr(start, nl + 1 - start));
    start = nl + 1;
  }
  segments.push_back(text.substr(start));
  return segments;
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto r = platform::DecodeRune(text.substr(start));
    if (!platform::IsSpace(r.value)) break;
    start += r.size;
  }
  // Runes are decoded from the front, so the end is found by moving it past each rune that is not
  // white space. If there is none, end stays at start and the view is empty.
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    auto r = platform::DecodeRune(text.substr(i));
    i += r.size;
    if (!platform::IsSpace(r.value)) end = i;
  }
  return text.substr(start, end - start);
}

bool IsBlank(std::string_view text) { return TrimSpace(text).empty(); }

std::vector<std::string> List(const std::vector<std::string>& current, const std::vector<std::string>& add,
                              const std::vector<std::string>& remove) {
  std::vector<std::string> out = current;
  for (const std::string& v : add)
    if (!v.empty() && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  // Runs after the additions, so a value in both add and remove ends up absent.
  std::erase_if(out, [&](const std::string& e) { return std::find(remove.begin(), remove.end(), e) != remove.end(); });
  return out;
}

std::string AppendBlock(std::string_view body, std::string_view block) {
  std::string out;
  if (IsBlank(body)) {
    out.reserve(block.size() + 1);
    out += '\n';
    out += block;
    return out;
  }
  out.reserve(body.size() + block.size() + 2);
  out += body;
  // The two checks build on each other: a body ending "a" gets two line feeds, "a\n" gets one and
  // "a\n\n" none.
  if (!out.ends_with('\n')) out += '\n';
  if (!out.ends_with("\n\n")) out += '\n';
  out += block;
  return out;
}

std::string AppendBody(std::string_view body, std::string_view text) {
  return AppendBlock(body, WithFinalNewline(NormalizeNewlines(text)));
}

platform::Result<std::string> ReplaceBody(std::string_view body, std::string_view old, std::string_view replacement) {
  std::string target = NormalizeNewlines(old);
  // An empty target would match at every position and the search below would never advance.
  if (target.empty())
    return platform::Fail(
        platform::Wrapped(ErrReplaceMatch.Message() + "; the text to replace is empty", {ErrReplaceMatch}));
  int count = 0;
  std::size_t first = std::string_view::npos;
  // The search goes on after the first match because the error message gives the full count.
  for (std::size_t at = body.find(target); at != std::string_view::npos; at = body.find(target, at + target.size())) {
    if (count++ == 0) first = at;
  }
  if (count != 1)
    return platform::Fail(platform::Wrapped(
        fmt::format("{}; {} occurs {} times", ErrReplaceMatch.Message(), platform::Quote(target), count),
        {ErrReplaceMatch}));
  std::string out;
  std::string with = NormalizeNewlines(replacement);
  out.reserve(body.size() - target.size() + with.size());
  out.append(body.substr(0, first)).append(with).append(body.substr(first + target.size()));
  return out;
}

}  // namespace dornic::edit
