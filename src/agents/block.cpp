/*
 * Keeps one generated block of Markdown, fenced by two marker comments, up to date inside a guide
 * file that otherwise belongs to its owner. Sync drives it: it reads the top Notes and the guide,
 * findBlock locates the old block, render builds the wanted text, statusOf compares the two, and
 * splice puts the new text in when writes allows it for the mode. The wanted text is built with
 * plain line feeds; carriage returns are ignored when comparing and added back only when splicing.
 * A file whose markers are ambiguous is reported as an error and left as it was.
 */
#include "agents/block.h"

#include <fmt/format.h>

#include "agents/guidefile.h"
#include "config/config.h"
#include "nodefile/atomic_write.h"
#include "store/store.h"

namespace dornic::agents {

using platform::Fail;
using platform::Result;

// A current block is never rewritten. ModeWrite writes in every other state, so it also adds a
// block to a file without one, while ModeRefresh only replaces a stale block.
bool writes(Mode mode, State state) {
  if (state == StateCurrent) return false;
  if (mode == ModeWrite) return true;
  return mode == ModeRefresh && state == StateStale;
}

// DoingStatus stays empty when the configuration has no default status of the Doing category;
// render then leaves out the lines about starting an issue.
Shape ShapeOf(const store::Store& st) {
  Shape shape;
  shape.DoingStatus = st.Config.DefaultStatus(config::Category::Doing).value_or("");
  shape.IsClosedRootInUse = st.ClosedRootInUse();
  return shape;
}

// Keeps a Note's title on its one list line. A break left in would split the item, and a carriage
// return left in would make the block stale forever, since statusOf drops those from the file's
// side only.
std::string flatten(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    char c = title[i];
    // Steps over the line feed of a pair, so "a\r\nb" becomes "a b" with one space, not two.
    if (c == '\r' && i + 1 < title.size() && title[i + 1] == '\n') ++i;
    out += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

namespace {

// findBlock recognises existing blocks by these exact texts. If one changes, blocks already in
// files are no longer matched as pairs, and an update fails or appends a second block.
constexpr std::string_view beginMarker = "<!-- BEGIN DORNIC -->";
constexpr std::string_view endMarker = "<!-- END DORNIC -->";

// Lines of the block's prose stay below this many columns.
constexpr std::size_t wrapWidth = 100;

// The words of text as lines of fewer than wrapWidth columns, each ended by
// a line feed. A code span in backticks is one word, so it never breaks.
std::string wrap(std::string_view text) {
  std::vector<std::string_view> words;
  bool inCode = false;
  std::size_t start = 0;
  // Runs one step past the last character so that the final word is stored too. Runs of spaces
  // give no empty words, and a backtick without a partner makes the rest of the text one word.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '`') inCode = !inCode;
    if (i == text.size() || (text[i] == ' ' && !inCode)) {
      if (i > start) words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string out, line;
  for (std::string_view word : words) {
    // The 1 is the joining space: a line of 60 takes a word of 38 (99) but not one of 39 (100). A
    // word longer than the limit gets a line of its own, uncut. Sizes are bytes, which equal
    // columns for ASCII text.
    if (!line.empty() && line.size() + 1 + word.size() >= wrapWidth) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

struct command {
  std::string_view name, text;
  bool needsDoing = false;
};

// Printed in this order, one unwrapped list item each. The name is set in backticks by render, so
// it must hold none itself. Any edit here makes the blocks already written stale.
constexpr command commands[] = {
    {"dornic next", "the most urgent ready issue, in full"},
    {"dornic ready", "the issues ready to work on, most urgent first"},
    {"dornic show <id>", "one issue in full, with what blocks it; `dornic show <id> --section acceptance` reads one section"},
    {"dornic context <id>", "the issue with its deps, plan and the Notes that apply; run it before you start"},
    {"dornic start <id>", "claim it and take the Tree lock before you start", true},
    {"dornic log <id> <text>", "note progress as work lands"},
    {"dornic close <id> --reason <text>", "close an issue; it names the issues this made ready"},
    {"dornic finish <id> --reason <text>", "close it and free the Tree lock; it names the issue to work on next"},
    {"dornic reopen <id> --reason <text>", "undo a close"},
    {"dornic create --id <slug> --title <title> [--dep <id>]", "file a new issue"},
    {"dornic apply <file>", "file a linked set of issues in one call, all or none"},
    {"dornic dep add <id> <dep-id>", "make an issue wait for another; `dornic dep list <id>` shows both sides"},
    {"dornic list <id>...", "the status of several issues in one call; `not found` means the id is free"},
    {"dornic list --tree --depth 2", "the outline of the issues"},
    {"dornic search <word>... --excerpt", "find issues by words in the id, title or body"},
    {"dornic know tree", "the outline of the Knowledge tree; `dornic know show <id>...` reads one Note or several in one call"},
    {"dornic know search <word>... --excerpt", "find Notes by words in the id, title or body"},
};

constexpr std::string_view registerLines =
    "`dornic` is the issue register of record for this repository: Issues and Knowledge Notes are\n"
    "markdown files under `.dornic/`, versioned with the code. Work is tracked there and nowhere else.\n";

// Texts passed to wrap are written as one long line: it splits at spaces only and would count a
// line feed as part of a word.
constexpr std::string_view bodyGuidance =
    "An issue's body says what is wrong or wanted, why, and how to tell it is done (an `## Acceptance` "
    "section), and reads on its own without the conversation that led to it; a plan says how, and in what order.";

constexpr std::string_view whereOpenOnly =
    "Where things are: an issue is `.dornic/issues/<id>.md`, with its children in the directory "
    "`.dornic/issues/<id>/` beside it; Notes follow the same shape under `.dornic/knowledge/`.";

constexpr std::string_view whereWithClosed =
    "Where things are: an open issue is `.dornic/issues/<id>.md`, with its children in the directory "
    "`.dornic/issues/<id>/` beside it; a closed one sits at the same path under `.dornic/issues-closed/`, and "
    "close and reopen move it. Notes follow the same shape under `.dornic/knowledge/`.";

constexpr std::string_view preferCommands =
    "Prefer `dornic` commands to editing these files by hand: a `dornic` write is already validated, so "
    "`dornic check` is for after a hand edit or a merge.";

// Printed without wrapping, so it has to stay below wrapWidth by itself; it is 98 columns now.
constexpr std::string_view standingLine =
    "A standing issue (`standing: true` in its file) only groups its children: never claim or close it.";

constexpr std::string_view lockOpening =
    "Tree lock: before a change that spans several files or commits, claiming this worktree with "
    "`dornic lock acquire --purpose <text>` is recommended. `dornic` keeps the Lock token for the session, so "
    "running the same acquire again resumes the lock after a restart or compaction and prints the token again "
    "(or pass `--token <token>`).";

// Stands on its own line between two separately wrapped texts, so leaving it out does not reflow
// its neighbours.
constexpr std::string_view lockStartLine =
    "`dornic start <id>` takes the lock for an issue, and running the same start again resumes it too.";

constexpr std::string_view lockRest =
    "Every `dornic` write made under the lock renews it, so `dornic lock touch` is needed only when work "
    "outlasts the lock's TTL (two hours by default) without a write; run `dornic lock release` when done. The "
    "session that holds the lock needs no token. When `dornic lock check` exits 3, another session holds this "
    "worktree: ask the user before editing it. The lock is signalled, not enforced: a `dornic` write is never "
    "refused, and your own writes under your own lock are silent; a write that warns, naming the holder, means "
    "another session holds this worktree, so ask the user before writing more.";

std::string blockGuidance(bool isClosedRootInUse) {
  std::string out = wrap(bodyGuidance);
  out += "\n";
  // Joined before wrapping, so that both sentences flow as one paragraph.
  out += wrap(fmt::format("{} {}", isClosedRootInUse ? whereWithClosed : whereOpenOnly, preferCommands));
  out += "\n";
  out += fmt::format("{}\n\n", standingLine);
  return out;
}

}  // namespace

// The result depends on nothing but the Notes and the shape. That lets statusOf compare bytes, and
// a second run with the same input finds the block current.
std::string render(const std::vector<Note>& notes, const Shape& shape) {
  bool hasDoing = !shape.DoingStatus.empty();
  std::string out = fmt::format("{}\n", beginMarker);
  out += "<!-- Managed by dornic: run \"dornic agents\" to refresh. Edits inside these markers are overwritten. -->\n";
  out += "## Issues and knowledge: dornic\n\n";
  out += registerLines;
  out += fmt::format("\n{}\n\n", InstallLine);
  for (const auto& c : commands)
    if (!c.needsDoing || hasDoing) out += fmt::format("- `{}`: {}\n", c.name, c.text);
  out += "\nEach command's flags are in `dornic <cmd> --help`.\n\n";
  out += blockGuidance(shape.IsClosedRootInUse);
  out += wrap(lockOpening);
  if (hasDoing) out += fmt::format("{}\n", lockStartLine);
  out += wrap(lockRest);
  out += "\n";
  if (notes.empty()) {
    out += "Knowledge tree, top level: no Notes yet.\n";
  } else {
    out += "Knowledge tree, top level:\n\n";
    for (const auto& n : notes) out += fmt::format("- `{}`: {}\n", n.ID, flatten(n.Title));
  }
  // No line feed follows the end marker: the span findBlock returns stops right after it, so an
  // extra byte here would never compare equal.
  out += endMarker;
  return out;
}

namespace {

std::string_view trimSpace(std::string_view s) {
  // The carriage return is in the set so that markers match in files with CR LF endings.
  constexpr std::string_view space = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(space);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(space) - b + 1);
}

platform::Error markerError(std::string_view name, int line, std::string message) {
  return MakeError(slashPath(name), line, std::move(message));
}

}  // namespace

// Accepts either no markers or one begin marker followed by one end marker; anything else is an
// error with its line, counted from 1. A marker counts only when it is alone on its line, spaces
// aside, so a sentence that mentions one is ignored.
Result<blockSpan> findBlock(std::string_view name, std::string_view content) {
  blockSpan span;
  bool hasBegin = false, hasEnd = false;
  int line = 0;
  for (std::size_t at = 0; at < content.size();) {
    ++line;
    std::size_t nl = content.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    std::string_view text = content.substr(at, next - at);
    std::string_view marker = trimSpace(text);
    // An empty marker is a view that does not point into text, so the subtraction is made only
    // when something was left after trimming.
    std::size_t markerAt = at + (marker.empty() ? 0 : static_cast<std::size_t>(marker.data() - text.data()));
    if (marker == beginMarker) {
      if (hasBegin) return Fail(markerError(name, line, fmt::format("a second {}; keep one dornic block", beginMarker)));
      hasBegin = true;
      span.start = markerAt;
      span.line = line;
    } else if (marker == endMarker) {
      if (hasEnd) return Fail(markerError(name, line, fmt::format("a second {}; keep one dornic block", endMarker)));
      if (!hasBegin)
        return Fail(markerError(name, line, fmt::format("{} without a {} before it", endMarker, beginMarker)));
      hasEnd = true;
      // The end excludes whatever follows the marker, so the line's own ending survives a splice.
      // In "a\n" plus the two marker lines, the span is 2 to 43 and the last line feed, at 43,
      // stays.
      span.end = markerAt + endMarker.size();
    }
    at = next;
  }
  // Reported at the begin marker's line, since the end of the file would not show which block is
  // open.
  if (hasBegin && !hasEnd)
    return Fail(markerError(name, span.line, fmt::format("{} is never closed by {}", beginMarker, endMarker)));
  span.isFound = hasBegin;
  if (!span.isFound) span = {};
  return span;
}

Status statusOf(std::string_view content, const blockSpan& span, std::string_view rendered) {
  if (!span.isFound) return {};
  std::string bytes;
  // Without this a block in a CR LF file would look stale on every run.
  for (char c : content.substr(span.start, span.end - span.start))
    if (c != '\r') bytes += c;
  return {bytes == rendered ? StateCurrent : StateStale, span.line, false};
}

std::string splice(std::string_view content, const blockSpan& span, std::string_view text) {
  // One CR LF anywhere makes the inserted text use CR LF throughout; the bytes outside the block
  // are not converted.
  bool crlf = content.find("\r\n") != std::string_view::npos;
  std::string_view ending = crlf ? "\r\n" : "\n";
  std::string insert;
  for (char c : text) {
    if (c == '\n') insert += ending;
    else insert += c;
  }
  if (span.isFound)
    return fmt::format("{}{}{}", content.substr(0, span.start), insert, content.substr(span.end));
  // Without a block the text goes at the end, after one blank line: "abc" gets two endings before
  // it, "abc\n" one more, and an empty file none.
  std::string out(content);
  if (!out.empty()) {
    if (!out.ends_with('\n')) out += ending;
    out += ending;
  }
  out += insert;
  out += ending;
  return out;
}

// Every read and check comes before the one write, so an earlier failure leaves the guide
// untouched. The returned Status is what was found before writing: a block just refreshed is still
// reported as stale.
Result<Status> Sync(const std::string& root, std::string_view blockFile, const std::string& knowledgeDir,
                    const Shape& shape, Mode mode, const GitDirs& git) {
  auto notes = topNotes(knowledgeDir);
  if (!notes) return Fail(notes.error());
  std::string name = slashPath(blockFile);
  auto file = resolveBlockFile(root, name, mode, git);
  if (!file) return Fail(file.error());
  // Returns before the content is read, so nothing is known of a block in such a file.
  if (file->isOutside) return Status{StateAbsent, 0, true};
  auto content = readGuide(*file);
  if (!content) return Fail(content.error());
  auto span = findBlock(name, *content);
  if (!span) return Fail(span.error());
  std::string rendered = render(*notes, shape);
  Status found = statusOf(*content, *span, rendered);
  if (!writes(mode, found.State)) return found;
  auto written = nodefile::WriteFileAtomicVerbatim(file->path, splice(*content, *span, rendered), file->perm);
  // The error carries the found status along, so a caller can still tell what state the block was
  // in when the write failed.
  if (!written)
    return Fail(platform::Error::Make<WriteError>(found, platform::Wrap(written.error(), name)));
  return found;
}

}  // namespace dornic::agents
