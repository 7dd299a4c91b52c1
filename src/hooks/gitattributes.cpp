/*
 * Adds merge-driver lines to the text of an attributes file when no equal line is there. The
 * append functions work on strings alone and report whether they added something; that flag
 * becomes the Status by which installFile decides whether to write. Installing and inspecting pass
 * the same merge, while extending passes one that needs the open line to be present first.
 */
#include "hooks/gitattributes.h"

#include <vector>

namespace dornic::hooks {

using platform::Result;

namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (at < line.size()) {
    while (at < line.size() && space(line[at])) ++at;
    std::size_t start = at;
    while (at < line.size() && !space(line[at])) ++at;
    // White space at the end of the line leaves start at the end too, and this test keeps that
    // from adding an empty field.
    if (at > start) out.push_back(line.substr(start, at - start));
  }
  return out;
}

// A single CR LF decides for the whole text; empty content gets "\n".
std::string_view lineEnding(std::string_view content) {
  return content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace

bool hasAttribute(std::string_view content, std::string_view line) {
  auto want = fields(line);
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t nl = content.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    // Comparing fields makes extra spaces, tabs and a trailing CR irrelevant, but a line with one
    // more attribute counts as different. The last line is compared even without a line ending.
    if (fields(content.substr(at, next - at)) == want) return true;
    at = next;
  }
  return false;
}

Appended appendAttribute(std::string_view content, std::string_view line) {
  if (hasAttribute(content, line)) return {std::string(content), false};
  std::string_view ending = lineEnding(content);
  std::string out(content);
  // Without this the new line would be joined to an unfinished last line: "*.png binary" must
  // become a line of its own first.
  if (!out.empty() && !out.ends_with('\n')) out += ending;
  out += line;
  out += ending;
  return {std::move(out), true};
}

Appended AppendMergeAttribute(std::string_view content) {
  Appended open = appendAttribute(content, openMergeLine);
  // The second append works on the result of the first, so both additions end up in one text.
  Appended closed = appendAttribute(open.content, closedMergeLine);
  return {std::move(closed.content), open.isAdded || closed.isAdded};
}

Appended AppendClosedMergeAttribute(std::string_view content) {
  // Empty content lacks the open line, so a missing file comes out as Present and installFile does
  // not create it.
  if (!hasAttribute(content, openMergeLine)) return {std::string(content), false};
  return appendAttribute(content, closedMergeLine);
}

Result<Merged> mergeAttribute(std::string_view content) {
  Appended a = AppendMergeAttribute(content);
  return Merged{std::move(a.content), statusOf(a.isAdded)};
}

Result<Status> InstallMergeAttribute(const std::string& root) {
  return installFile(root, gitattributesPath, mergeAttribute);
}

Result<Status> InspectMergeAttribute(const std::string& root) {
  return inspectFile(root, gitattributesPath, mergeAttribute);
}

Result<bool> ExtendMergeAttribute(const std::string& root) {
  auto status = installFile(root, gitattributesPath, [](std::string_view content) -> Result<Merged> {
    Appended a = AppendClosedMergeAttribute(content);
    return Merged{std::move(a.content), statusOf(a.isAdded)};
  });
  if (!status) return platform::Fail(status.error());
  return *status == Status::Added;
}

}  // namespace dornic::hooks
