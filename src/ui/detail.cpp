/*
 * Turns an index entry and the reading of its file into one markdown string, a header followed by
 * a body, and renders that string for a given width. The load functions collect the known ids
 * first, then read the file and let issueSource or noteSource choose between the parsed record and
 * a fallback text. The etag is left empty for the fallback. renderShown later works on the pane's
 * copy of the source and hands an Issue's lines to paintHeaderPriority, which depends on the line
 * order issueHeader writes.
 */
#include "ui/detail.h"

#include <fmt/format.h>

#include "index/entries.h"
#include "tui/width.h"
#include "ui/layout.h"
#include "ui/statusbar.h"

namespace dornic::ui {

namespace {

std::string joinList(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

// An empty value drops the whole line, so callers pass an empty string for an unset field instead
// of testing it first.
void addLine(std::string& out, std::string_view key, std::string_view value) {
  if (!value.empty()) out += fmt::format("{}: {}\n", key, value);
}

// The empty line after the title is what paintHeaderPriority searches for to find the status line.
std::string titleLines(std::string_view title) { return fmt::format("# {}\n\n", oneLine(title)); }

std::string failureText(std::string_view path, const platform::Error& err) {
  return fmt::format("{}: {}", path, err.Message());
}

// The source of a reading whose record did not parse or was never read,
// by the cases the two kinds share; nullopt when the record parsed.
template <class R>
std::optional<std::string> unusableText(std::string_view path, const R& reading, const platform::Error& readErr) {
  // The read error must be tested first: on a failed read the callers pass a default reading,
  // which says nothing about the file. Only the first refusal or parse finding becomes text.
  if (readErr) return failureText(path, readErr);
  if (!reading.Refusal.empty()) return reading.Refusal.front().String();
  if (!reading.Parse.empty()) return reading.Parse.front().String();
  return std::nullopt;
}

// Tests the text without its styling, so a line of painted blanks counts as blank, as does an
// empty one.
bool isBlank(std::string_view line) {
  std::string plain = tui::Strip(line);
  return plain.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// True also when at is at or past the end, which lets callers test the tail without a length
// check.
bool onlySpaceFrom(std::string_view s, size_t at) {
  return s.find_first_not_of(" \t\r\n\f\v", at) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> issueDetail::linkAt(int line, int col) const {
  // The column range is half open: a link at Col 4 with Width 3 covers columns 4, 5 and 6.
  for (const auto& l : rendered.Links)
    if (l.Line == line && l.Col <= col && col < l.Col + l.Width) return l.Target;
  return std::nullopt;
}

// Issue and Note ids share one set. If either listing fails there is no set at all, so a partial
// one is never taken for the full list.
platform::Result<idSet> indexIDs(index::Index& ix) {
  index::Filter every;
  every.IsClosedIncluded = true;
  auto issues = index::ListIDs(ix, every);
  if (!issues) return platform::Fail(issues.error());
  auto notes = index::Notes(ix, true);
  if (!notes) return platform::Fail(notes.error());
  auto ids = std::make_shared<std::set<std::string>>(issues->begin(), issues->end());
  for (const auto& n : *notes) ids->insert(n.ID);
  return idSet(std::move(ids));
}

std::string headerTime(const issue::Timestamp& t) {
  if (!t) return {};
  // floor rounds to the earlier day even before 1970, so the time of day is never negative.
  // Seconds are dropped: 09:41:59 shows as 09:41.
  auto day = std::chrono::floor<std::chrono::days>(*t);
  std::chrono::year_month_day d{day};
  std::chrono::hh_mm_ss tod{*t - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()),
                     tod.hours().count(), tod.minutes().count());
}

std::string idSpans(const std::vector<std::string>& ids) {
  std::vector<std::string> quoted;
  for (const auto& id : ids) quoted.push_back("`" + id + "`");
  return joinList(quoted);
}

std::string issueHeader(const index::Entry& e) {
  std::string out = titleLines(e.Title);
  // Written for every Issue, directly below the title's empty line, as in "status: open · P2 ·
  // bug". paintHeaderPriority parses this form, so the prefix and the separator must change in
  // both places.
  out += fmt::format("status: {} · P{}", e.Status, e.Priority);
  if (!e.Type.empty()) out += " · " + e.Type;
  out += "\n";
  addLine(out, "labels", joinList(e.Labels));
  addLine(out, "parent", e.ParentID.empty() ? "" : idSpans({e.ParentID}));
  addLine(out, "deps", idSpans(e.Deps));
  addLine(out, "related", idSpans(e.Related));
  addLine(out, "plan", e.Plan);
  addLine(out, "standing", e.IsStanding ? "yes" : "");
  addLine(out, "aliases", joinList(e.Aliases));
  addLine(out, "created", headerTime(e.Created));
  addLine(out, "closed", headerTime(e.Closed));
  addLine(out, "reason", oneLine(e.Reason));
  // Unlike addLine, this keeps a key whose value is empty.
  for (const auto& [key, value] : e.Ext) out += fmt::format("ext.{}: {}\n", key, oneLine(value));
  out += "\n";
  return out;
}

std::string noteHeader(const index::NoteEntry& n) {
  std::string out = titleLines(n.Title);
  addLine(out, "labels", joinList(n.Labels));
  addLine(out, "refs", idSpans(n.Refs));
  addLine(out, "retired", n.IsRetired ? "true" : "");
  addLine(out, "superseded-by", idSpans(n.SupersededBy));
  addLine(out, "aliases", joinList(n.Aliases));
  out += "\n";
  return out;
}

std::pair<std::string, std::string> issueSource(const index::Entry& e, const nodestore::IssueReading& reading,
                                                const platform::Error& readErr) {
  if (auto text = unusableText(e.Path, reading, readErr)) return {issueHeader(e) + *text, ""};
  const issue::Issue& rec = reading.Node;
  // The file's fields over the index's place of it; the category stays the
  // index's, which knows the configured statuses.
  index::Entry shown = index::EntryOf(e.Path, e.ID, e.ParentID, rec, config::Config{});
  shown.Category = e.Category;
  shown.Ext = rec.Ext;
  return {issueHeader(shown) + rec.Body, reading.ETag};
}

std::pair<std::string, std::string> noteSource(const index::NoteEntry& n, const nodestore::NoteReading& reading,
                                               const platform::Error& readErr) {
  if (auto text = unusableText(n.Path, reading, readErr)) return {noteHeader(n) + *text, ""};
  const knowledge::Note& rec = reading.Node;
  // The copy keeps the index's id and path; each field noteHeader prints is then replaced from the
  // file, so an edit the index has not seen yet is shown.
  index::NoteEntry shown = n;
  shown.Title = rec.Title;
  shown.Labels = rec.Labels;
  shown.Refs = rec.Refs;
  shown.IsRetired = rec.IsRetired;
  shown.SupersededBy = rec.SupersededBy;
  shown.Aliases = rec.Aliases;
  return {noteHeader(shown) + rec.Body, reading.ETag};
}

std::pair<detailMsg, platform::Error> readIssueDetail(const store::Store& st, index::Index& ix,
                                                      const index::Entry& e) {
  detailMsg msg;
  msg.id = e.ID;
  msg.parentID = e.ParentID;
  auto ids = indexIDs(ix);
  // The message already carries its id here, so the caller can add an error text and the answer
  // can still be matched to the selection.
  if (!ids) return {std::move(msg), ids.error()};
  msg.ids = *ids;
  auto reading = nodestore::IssueReader(st.Config).Read(st.WorktreeRoot + "/" + e.Path, e.Path);
  auto [source, etag] = issueSource(e, reading ? *reading : nodestore::IssueReading{},
                                    reading ? platform::Error() : reading.error());
  msg.source = std::move(source);
  msg.etag = std::move(etag);
  // issueSource gives an etag only for a reading that succeeded, so the dereference is valid here.
  if (!msg.etag.empty()) msg.node = reading->Node;
  return {std::move(msg), {}};
}

detailMsg loadIssueDetail(const store::Store& st, index::Index& ix, const index::Entry& e, int64_t seq) {
  auto [msg, err] = readIssueDetail(st, ix, e);
  if (err) msg.source = issueHeader(e) + failureText(e.Path, err);
  msg.seq = seq;
  // msg is a structured binding, which a plain return would copy, hence the explicit move.
  return std::move(msg);
}

detailMsg loadNoteDetail(const store::Store& st, index::Index& ix, const index::NoteEntry& n, int64_t seq) {
  detailMsg msg;
  msg.isNote = true;
  msg.id = n.ID;
  msg.seq = seq;
  auto ids = indexIDs(ix);
  // The number and id are set before this early return, so the error answer still ends its pending
  // read. The file is not read in this case.
  if (!ids) {
    msg.source = noteHeader(n) + failureText(n.Path, ids.error());
    return msg;
  }
  msg.ids = *ids;
  auto reading = nodestore::NoteReader().Read(st.WorktreeRoot + "/" + n.Path, n.Path);
  auto [source, etag] =
      noteSource(n, reading ? *reading : nodestore::NoteReading{}, reading ? platform::Error() : reading.error());
  msg.source = std::move(source);
  msg.etag = std::move(etag);
  return msg;
}

std::vector<std::string> paintHeaderPriority(std::vector<std::string> lines, const theme& th) {
  size_t blank = 1;
  while (blank < lines.size() && !isBlank(lines[blank])) ++blank;
  if (blank + 1 >= lines.size()) return lines;
  std::string& status = lines[blank + 1];
  if (!status.starts_with("status: ")) return lines;
  static constexpr std::string_view separator = " · ";
  // Tries each separator in turn, since the status text might contain one itself. In "status: open
  // · P2 · bug" the first is at byte 12 and takes 4 bytes, so p is 16 and rest is 18.
  for (size_t at = status.find(separator); at != std::string::npos; at = status.find(separator, at + 1)) {
    size_t p = at + separator.size();
    if (p + 1 >= status.size() || status[p] != 'P' || status[p + 1] < '0' || status[p + 1] > '9') continue;
    size_t rest = p + 2;
    // The digit must end the field, so "P12" is not painted as P1. The last case accepts a
    // separator left at the end of a wrapped line; " ·" is 3 bytes in UTF-8, hence rest + 3.
    bool ends = std::string_view(status).substr(rest).starts_with(separator) || onlySpaceFrom(status, rest) ||
                (std::string_view(status).substr(rest).starts_with(" ·") && onlySpaceFrom(status, rest + 3));
    if (!ends) continue;
    int n = status[p + 1] - '0';
    // The inserted styling shifts the later bytes, and only one field is the priority, so the
    // search stops after this.
    status.replace(p, 2, th.priority(n).Render(status.substr(p, 2)));
    break;
  }
  return lines;
}

std::string staleReason(const detailMsg& msg, bool isPendingRead, const std::optional<std::string>& selected,
                        Tab tab) {
  // The first reason that applies is returned. Selection and tab are checked before the number, so
  // a read with seq 0 must still match both.
  if (!selected) return "deselected";
  if (*selected != msg.id) return "selection-moved";
  if (msg.isNote != (tab == TabKnowledge)) return "other-tab";
  if (msg.seq == 0 || isPendingRead) return {};
  return "superseded";
}

int detailTextWidth(int screenWidth, int detailLeft) {
  // Zero on a screen too narrow for the pane; detailFields::render draws nothing for that width.
  return std::max(screenWidth - detailLeft - scrollbarColumns, 0);
}

std::string loadingLine(std::string_view id, int width, const theme& th, const markdown::Measure& measure) {
  return th.mutedRow.Render(fit(fmt::format("loading {}…", id), width, measure));
}

bool renderShown(issueDetail& d, const markdown::Theme& mt, const theme& th, int width) {
  // Source and width together are the cache key, so repeated paints of an unchanged pane cost no
  // markdown work.
  if (d.renderedSource == d.source && d.renderedWidth == width) return false;
  markdown::Options opts;
  opts.IsID = [&d](std::string_view text) { return d.isID(text); };
  d.rendered = markdown::Render(mt, d.source, width, opts);
  // Note headers have no status line to paint.
  if (!d.isNote) d.rendered.Lines = paintHeaderPriority(std::move(d.rendered.Lines), th);
  d.renderedSource = d.source;
  d.renderedWidth = width;
  return true;
}

std::string watchNotice(std::string_view id, std::chrono::system_clock::time_point requested,
                        std::chrono::system_clock::time_point now, const std::optional<std::string>& holder) {
  // Rounded down, so a wait of 2.9 seconds reads as 2s.
  auto waited = std::chrono::floor<std::chrono::seconds>(now - requested).count();
  std::string notice = fmt::format("reading {}: waiting {}s", id, waited);
  if (holder) notice += " on " + *holder;
  return notice;
}

}  // namespace dornic::ui
