/*
 * Takes the pane from request to answer to drawing: pend numbers a read, apply takes or drops its
 * answer, and render turns the taken source into lines. The struct holds references, so each
 * change lands directly in the model's fields. The slow-read timer carries the number of the read
 * it follows, and its chain stops once that number is no longer pending.
 */
#include "ui/detail_pane.h"

#include "ui/keys.h"

namespace dornic::ui {

namespace {

bool isBeingRead(const issueDetail& shown, const pendingDetail& pending) {
  return pending.isPending() && !shown.id.empty() && shown.id == pending.id && shown.isNote == pending.isNote;
}

}  // namespace

bool detailFields::wantsDetail(std::string_view id, bool isNote) {
  if (pending.isPending() && pending.id == id && pending.isNote == isNote) return false;
  if (issue.id != id || issue.isOutdated) return true;
  // The selection is back on the shown node: with A shown and B being read, choosing A drops B's
  // read and needs no new one.
  clearPending();
  return false;
}

int64_t detailFields::pend(std::string_view id, bool isNote, const tracer& trace) {
  // Must come before pending is overwritten, since it compares the shown node with the old read.
  if (isBeingRead(issue, pending)) issue.isOutdated = true;
  pending = {std::string(id), isNote, ++seq};
  notice.clear();
  trace.write("requested", {{"id", id}, {"note", isNote}, {"seq", seq}});
  return seq;
}

void detailFields::clearPending() {
  // The abandoned read was meant to renew the shown node; the mark makes wantsDetail ask for it
  // again.
  if (isBeingRead(issue, pending)) issue.isOutdated = true;
  // Nothing shown: the lines held the loading line.
  if (pending.isPending() && issue.id.empty()) lines.clear();
  pending = pendingDetail{};
  notice.clear();
}

void detailFields::clear() {
  issue = issueDetail{};
  lines.clear();
  offset = 0;
  clearPending();
}

detailFields::applied detailFields::apply(const detailMsg& msg, const std::optional<std::string>& selected, Tab tab,
                                      const tracer& trace) {
  // Taken before clearPending, which resets pending.seq to 0. A numbered answer ends its read even
  // if it then proves stale.
  bool isPendingRead = msg.seq != 0 && msg.seq == pending.seq;
  if (isPendingRead) clearPending();
  std::string reason = staleReason(msg, isPendingRead, selected, tab);
  if (!reason.empty()) {
    trace.write("stale", {{"id", msg.id}, {"note", msg.isNote}, {"seq", msg.seq}, {"reason", reason}});
    return {};
  }
  trace.write("applied", {{"id", msg.id}, {"note", msg.isNote}, {"seq", msg.seq}});
  bool isNewNode = issue.id != msg.id;
  // The fresh value also resets the outdated mark and renderedWidth, so the next render does not
  // reuse old lines.
  issue = issueDetail{};
  issue.id = msg.id;
  issue.isNote = msg.isNote;
  issue.source = msg.source;
  issue.etag = msg.etag;
  issue.ids = msg.ids;
  issue.node = msg.node;
  issue.parentID = msg.parentID;
  // A reread of the same node keeps the scroll position.
  if (isNewNode) offset = 0;
  return {true, isNewNode};
}

bool detailFields::render(int width, int paneRows, const markdown::Theme& mt, const theme& th, const tracer& trace) {
  if (width <= 0) return false;
  if (issue.id.empty()) {
    // The loading line appears only while nothing is shown; otherwise the old node stays until the
    // answer is taken.
    if (!pending.isPending()) return false;
    lines = {loadingLine(pending.id, width, th, mt.Measure)};
    offset = 0;
    return false;
  }
  bool fresh = renderShown(issue, mt, th, width);
  if (fresh)
    trace.write("rendered", {{"id", issue.id}, {"lines", int(issue.rendered.Lines.size())}, {"width", width}});
  lines = issue.rendered.Lines;
  // A step of 0 only brings the offset back into range, as the line count may have shrunk.
  offset = scrolledOffset(offset, 0, int(lines.size()), paneRows);
  return fresh;
}

tui::Cmd detailFields::watch(tui::Duration delay, std::chrono::system_clock::time_point requested,
                           const timerFunc& tick) const {
  detailWatchMsg msg{pending.seq, requested};
  return tick(delay, [msg](tui::Clock::time_point) -> tui::Msg { return msg; });
}

tui::Cmd detailFields::applyWatch(const detailWatchMsg& msg, std::chrono::system_clock::time_point now,
                                const holderFunc& holder, const tracer& trace, const timerFunc& tick) {
  if (!pending.isPending() || msg.seq != pending.seq) return {};
  notice = watchNotice(pending.id, msg.requested, now, holder ? holder() : std::nullopt);
  trace.write("watch", {{"id", pending.id}, {"notice", notice}});
  // Passes on the original request time, so the notice counts the whole wait and not the time
  // since the last tick.
  return watch(detailWatchInterval, msg.requested, tick);
}

}  // namespace dornic::ui
