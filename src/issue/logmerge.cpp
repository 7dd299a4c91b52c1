/*
 * Merges three versions of a file by handling their Logs apart from the rest of the text.
 * MergeFile parses each Log, swaps it for a placeholder line, passes the swapped texts to the
 * caller's merge, and writes the result of mergeLogs where the one remaining placeholder stands.
 * When conflicts remain, placeholderOutOfHunks first moves the placeholder out of the conflict
 * hunks. Any state that would lose or double the Log falls back to merging the three original
 * texts.
 */
#include "issue/logmerge.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "edit/edit.h"
#include "rawfm/conflict.h"

namespace dornic::issue {

namespace {

// The segments of text cut after each line feed, line feeds kept; a text
// ending in a line feed has no empty last segment.
std::vector<std::string_view> cutLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Every byte lands in exactly one segment, so joining all segments gives the text back. Segment
  // i is line i + 1 in the numbering hunkLines uses.
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool isPlaceholderLine(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line == logMergePlaceholder;
}

std::string_view entryDate(std::string_view entry) {
  // The min keeps substr from throwing on an entry shorter than two bytes. "- 2024-05-01 ann: x"
  // gives "2024-05-01", and dates in this form sort by time when compared as bytes.
  return entry.substr(std::min(entry.size(), logEntryDateStart), logEntryDateEnd - logEntryDateStart);
}

}  // namespace

std::string withPlaceholder(const LogSection& log, std::string_view data) {
  std::string out;
  // The offsets in log must come from parseLog on this same data. The line break after the Log's
  // last line is kept, so the placeholder stands on a line of its own.
  out.reserve(data.size() - (log.end - log.start) + logMergePlaceholder.size());
  out.append(data.substr(0, log.start));
  out.append(logMergePlaceholder);
  out.append(data.substr(log.end));
  return out;
}

bool equalsLog(const LogSection& a, const LogSection& b) {
  // Presence is compared as well, so adding or removing a Log without entries counts as a change.
  return a.isPresent == b.isPresent && a.entries == b.entries;
}

std::vector<std::string> mergeEntries(const std::vector<std::string>& base, const std::vector<std::string>& ours,
                                      const std::vector<std::string>& theirs) {
  const std::unordered_set<std::string_view> inBase(base.begin(), base.end());
  const std::unordered_set<std::string_view> inOurs(ours.begin(), ours.end());
  const std::unordered_set<std::string_view> inTheirs(theirs.begin(), theirs.end());
  // With base {A, B}, ours {A, C} and theirs {B, D}, A goes because theirs removed it and B
  // because ours did; C is kept and D added. An entry edited on one side counts as one removed and
  // one added. Entries repeated within a side stay repeated.
  std::vector<std::string_view> kept, added;
  for (const std::string& e : ours)
    if (!inBase.contains(e) || inTheirs.contains(e)) kept.push_back(e);
  for (const std::string& e : theirs)
    if (!inBase.contains(e) && !inOurs.contains(e)) added.push_back(e);

  std::vector<std::string> out;
  out.reserve(kept.size() + added.size());
  std::size_t k = 0, a = 0;
  // This interleaves and does not sort: entries of one side that are out of date order stay so.
  // Once added is used up, the rest of kept follows unchanged.
  while (a < added.size()) {
    if (k < kept.size() && entryDate(kept[k]) <= entryDate(added[a]))
      out.emplace_back(kept[k++]);
    else
      out.emplace_back(added[a++]);
  }
  while (k < kept.size()) out.emplace_back(kept[k++]);
  return out;
}

LogSection mergeLogs(const LogSection& base, const LogSection& ours, const LogSection& theirs) {
  if (equalsLog(base, ours)) return theirs;
  if (equalsLog(base, theirs)) return ours;
  // With base {A}, no Log in ours and {A, B} in theirs, the result takes the heading and lead of
  // theirs and holds only B. If both sides removed the Log, the copy of theirs is absent too.
  const bool fromTheirs = !ours.isPresent || (ours.entries.empty() && !theirs.entries.empty());
  LogSection out = fromTheirs ? theirs : ours;
  out.entries = mergeEntries(base.entries, ours.entries, theirs.entries);
  return out;
}

HunkLines hunkLines(std::string_view merged, std::size_t count) {
  HunkLines h{std::vector<bool>(count, false), std::vector<bool>(count, false)};
  int open = 0;  // 1-based line of the open hunk's first marker, 0 for none
  for (const rawfm::ConflictMarker& m : rawfm::ConflictMarkers(merged)) {
    if (m.text.starts_with("<<<<<<< ")) {
      open = m.line;
    } else if (m.text.starts_with(">>>>>>> ") && open > 0) {
      for (int line = open; line <= m.line; ++line)
        if (std::size_t(line - 1) < count) h.inHunk[line - 1] = true;
      if (std::size_t(m.line - 1) < count) h.closes[m.line - 1] = true;
      open = 0;
    }
  }
  return h;
}

std::string placeholderOutOfHunks(std::string_view merged, std::string_view newline) {
  const std::vector<std::string_view> lines = cutLines(merged);
  const HunkLines hunks = hunkLines(merged, lines.size());
  // Needs its own pass, because a placeholder outside the hunks may come after a hunk that also
  // holds one; that hunk's copy is then only removed.
  bool outside = false;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!hunks.inHunk[i] && isPlaceholderLine(lines[i])) outside = true;

  std::vector<std::string_view> kept;
  kept.reserve(lines.size());
  bool pending = false, placed = outside;
  std::string placement;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The blank lines kept just before the placeholder go with it. The hunk's opening marker is
    // not blank, so the removal stops there at the latest.
    if (hunks.inHunk[i] && isPlaceholderLine(line)) {
      while (!kept.empty() && edit::IsBlank(kept.back())) kept.pop_back();
      if (!placed) pending = true;
      continue;
    }
    kept.push_back(line);
    if (pending && hunks.closes[i]) {
      // A closing marker that ends the text without a line feed needs a break first, so that the
      // empty line and the placeholder do not join the marker's line.
      if (!line.ends_with('\n')) placement += newline;
      placement += newline;
      placement += logMergePlaceholder;
      placement += newline;
      // kept holds a view of placement, so the string must not change from here on; placed
      // prevents a second write.
      kept.push_back(placement);  // placement lives until the join below
      pending = false;
      placed = true;
    }
  }
  std::string out;
  out.reserve(merged.size() + placement.size());
  for (std::string_view l : kept) out.append(l);
  return out;
}

platform::Result<MergedText> MergeFile(std::string_view base, std::string_view ours, std::string_view theirs,
                                       const TextMerge& textMerge) {
  const std::array<std::string_view, 3> versions{base, ours, theirs};
  std::array<LogSection, 3> logs;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    ParsedLog parsed = parseLog(versions[i]);
    if (!parsed.isEntryOnly || versions[i].find(logMergePlaceholder) != std::string_view::npos)
      return textMerge(base, ours, theirs);
    logs[i] = std::move(parsed.section);
  }

  std::array<std::string, 3> swapped;
  for (std::size_t i = 0; i < versions.size(); ++i)
    swapped[i] = logs[i].isPresent ? withPlaceholder(logs[i], versions[i]) : std::string(versions[i]);
  auto merged = textMerge(swapped[0], swapped[1], swapped[2]);
  if (!merged) return merged;

  LogSection log = mergeLogs(logs[0], logs[1], logs[2]);
  const bool holdsPlaceholder = merged->content.find(logMergePlaceholder) != std::string::npos;
  // If ours removed the Log while theirs added an entry, mergeLogs gives a present Log, but a text
  // merge that takes the removal leaves no place for it.
  if (log.isPresent != holdsPlaceholder) return textMerge(base, ours, theirs);

  const std::string_view newline = ours.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // A conflict hunk may hold the placeholder on both of its sides, and each
  // would become a copy of the Log; so placeholders leave every hunk.
  std::string text = merged->conflicts ? placeholderOutOfHunks(merged->content, newline) : std::move(merged->content);
  // Two sides that each added a Log in a different place leave two
  // placeholders; filling both would copy every entry.
  const std::size_t at = text.find(logMergePlaceholder);
  if (at == std::string::npos) return MergedText{std::move(text), merged->conflicts};
  if (text.find(logMergePlaceholder, at + 1) != std::string::npos) return textMerge(base, ours, theirs);
  // render ends without a line break; the one that followed the placeholder now ends the Log's
  // last line.
  text.replace(at, logMergePlaceholder.size(), log.render(newline));
  return MergedText{std::move(text), merged->conflicts};
}

}  // namespace dornic::issue
