/*
 * Carries one write on an Issue from the pane that shows it to a message with the result.
 * shownWrite ties an action to the id and etag on display; land runs it through landWrite and,
 * after an etag conflict, has readAgain compare the file on disk with the shown record. The action
 * factories return closures holding copies of their arguments, so an action can run long after it
 * was built. No state is kept here between calls: a question comes back as text, and the same
 * write passes it when run again with isLockConfirmed set.
 */
#include "ui/writes.h"

#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "issue/status.h"
#include "nodestore/errors.h"
#include "nodestore/recover.h"
#include "index/resolve.h"
#include "ops/indexcatalog.h"
#include "platform/rfc3339.h"
#include "ui/statusbar.h"

namespace dornic::ui {

using platform::Error;

namespace {

// The status of a category that a close or a reopen passes; empty when
// none is configured, which the operation then refuses.
std::string firstStatus(const config::Config& cfg, config::Category c) { return cfg.DefaultStatus(c).value_or(""); }

// The cause travels along with the new text instead of being replaced by it.
Error rewritten(std::string text, const Error& cause) { return platform::Wrapped(std::move(text), {cause}); }

// Callers build notice before the error is looked at, so on a failure it is simply dropped. A null
// rewrite passes the error through as it is, which logAction uses.
actionOutcome edited(const nodestore::Edited& e, std::string_view id, std::string notice,
                     Error (*rewrite)(std::string_view, const Error&)) {
  if (e.Err) return {"", rewrite ? rewrite(id, e.Err) : e.Err};
  return {std::move(notice), {}};
}

// Fractions of a second are cut, not rounded: 12:00:07.9 becomes 12:00:07.
platform::Time localNow() {
  return platform::LocalTime(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

}  // namespace

boundWrite shownWrite(Tab tab, const std::optional<std::string>& selected, const shownIssue& shown,
                      writeAction action) {
  // While the selection has moved to B and the pane still holds A, the ids differ and nothing is
  // bound; otherwise the write would hit an Issue the user has already left.
  if (tab == TabKnowledge || !selected || shown.id.empty() || *selected != shown.id) return {};
  if (shown.etag.empty()) return {{}, fmt::format("write: {} does not parse; fix its file first", shown.id), false};
  // The shown record and its parent are copied in because changedFields needs them after a
  // conflict, when the pane may show something else.
  return {{std::move(action), shown.id, shown.etag, shown.node, shown.parentID, false}, "", true};
}

landed landWrite(const pendingWrite& w, const store::Store& st, index::Index& ix, std::stop_token abandon) {
  // Asked before the write lock is taken, so no other writer is held up while the user thinks.
  if (!w.isLockConfirmed) {
    auto status = lock::ForWorktree(st).Read();
    std::string question = status ? lockQuestion(*status, {}) : lockQuestion({}, status.error());
    if (!question.empty()) return {.question = std::move(question)};
  }
  landed l;
  // The write decides from the store as it stands under the write lock:
  // the handle is refreshed there first, so an Issue another writer moved,
  // removed or changed meanwhile is met as it is now.
  auto lock = nodestore::LockWrites(nodestore::SiteOf(st), std::move(abandon));
  // A wait ended through abandon leaves here too, before the action has run.
  if (!lock) {
    l.err = lock.error();
    return l;
  }
  auto refreshed = ix.Refresh();
  if (!refreshed) {
    l.err = refreshed.error();
    return l;
  }
  // Set before the action runs, so the failure return below still reports that the store had
  // changed.
  l.isRefreshed = *refreshed;
  auto o = ops::New(st, std::make_shared<ops::IndexCatalog>(ix));
  // The etag is the one from the pane, not one from the refresh above; that is how a change made
  // in between shows up as a conflict.
  actionOutcome out = w.action.run(o, st.Config, w.id, w.etag);
  *lock = nodestore::writeLock();
  // An empty writeLock has replaced the held one by now, so the rest runs outside it. Errors other
  // than a conflict end here without the second refresh.
  if (out.err && !platform::As<nodestore::ConflictError>(out.err)) {
    l.err = out.err;
    return l;
  }
  // A conflict is kept apart from err because it goes on: readAgain looks the id up in the index
  // refreshed below.
  if (out.err) l.conflict = out.err;
  else l.notice = std::move(out.notice);
  // Kept beside the result rather than in err, since a successful write stays written even when
  // the index could not follow.
  if (auto r = ix.Refresh(); !r) l.refreshErr = r.error();
  return l;
}

conflictRead readAgain(const pendingWrite& w, const store::Store& st, index::Index& ix, const Error& conflict) {
  conflictRead out;
  out.err = conflict;
  auto found = index::Resolve(ix, w.id);
  if (!found) {
    // The id may no longer resolve, for instance when the Issue was removed; err still holds the
    // conflict, while detail and fields stay empty.
    out.readErr = found.error();
    return out;
  }
  auto [detail, err] = readIssueDetail(st, ix, *found);
  out.detail = std::move(detail);
  out.readErr = err;
  // Without an etag the file did not parse, and comparing against a blank record would name fields
  // nobody changed.
  if (!err && !out.detail.etag.empty())
    out.fields = changedFields(w.shown, w.shownParentID, out.detail.node, out.detail.parentID);
  return out;
}

writtenMsg land(const pendingWrite& w, const store::Store& st, index::Index& ix, std::stop_token abandon) {
  landed l = landWrite(w, st, ix, std::move(abandon));
  // The values follow the member order of writtenMsg, with nullptr in the place of conflict.
  // l.conflict is not moved from, as the next step reads it.
  writtenMsg out{w,       std::move(l.question),  std::move(l.notice), std::move(l.err),
                 nullptr, std::move(l.refreshErr), l.isRefreshed};
  if (l.conflict) out.conflict = std::make_shared<const conflictRead>(readAgain(w, st, ix, l.conflict));
  return out;
}

// For "a1" with "b2" and "c3" made ready this gives "closed a1; now ready: b2, c3".
std::string closedNotice(std::string_view id, const std::vector<std::string>& newlyReady) {
  std::string notice = fmt::format("closed {}", id);
  if (newlyReady.empty()) return notice;
  return fmt::format("{}; now ready: {}", notice, fmt::join(newlyReady, ", "));
}

// Claim and status changes use this directly, a close by way of closeError.
Error standingRefusal(std::string_view id, const Error& err) {
  if (!platform::Is(err, issue::ErrStanding)) return err;
  return rewritten(fmt::format("{} is standing: it only groups its children and is never claimed or closed; "
                               "run dornic update {} --no-standing first",
                               id, id),
                   err);
}

// The already closed case is tested first; what is left goes through the standing check, which
// hands unrelated errors back unchanged.
Error closeError(std::string_view id, const Error& err) {
  if (platform::Is(err, issue::ErrAlreadyClosed)) return rewritten(fmt::format("{} is already closed", id), err);
  return standingRefusal(id, err);
}

Error reopenError(std::string_view id, const Error& err) {
  if (platform::Is(err, issue::ErrNotClosed))
    return rewritten(fmt::format("{} is not closed; only a closed issue can be reopened", id), err);
  return err;
}

writeAction claimAction() {
  return {"claim", [](const ops::Ops& o, const config::Config&, const std::string& id, const std::string& etag) {
            auto e = o.Claim(id, etag);
            return edited(e, id, fmt::format("claimed {}", e.Written.ID), standingRefusal);
          }};
}

writeAction statusAction(const std::string& status) {
  return {"status " + oneLine(status),
          [status](const ops::Ops& o, const config::Config&, const std::string& id, const std::string& etag) {
            auto e = o.SetStatus(id, etag, status);
            return edited(e, id, fmt::format("{}: status {}", e.Written.ID, status), standingRefusal);
          }};
}

writeAction closeAction(const std::string& reason) {
  return {"close", [reason](const ops::Ops& o, const config::Config& cfg, const std::string& id,
                            const std::string& etag) -> actionOutcome {
            // The time is taken when the action runs, not when it is built, so a question answered
            // in between does not date the close too early.
            auto at = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
            auto a = o.Close(id, etag, firstStatus(cfg, config::Category::Done), reason, at);
            if (a.Err) return {"", closeError(id, a.Err)};
            return {closedNotice(a.Value.Written.ID, a.Value.NewlyReady), {}};
          }};
}

writeAction reopenAction(const std::string& reason) {
  return {"reopen",
          [reason](const ops::Ops& o, const config::Config& cfg, const std::string& id, const std::string& etag) {
            auto e = o.Reopen(id, etag, firstStatus(cfg, config::Category::Todo), reason, "", localNow());
            return edited(e, id, fmt::format("reopened {}", e.Written.ID), reopenError);
          }};
}

writeAction logAction(const std::string& text) {
  return {"log", [text](const ops::Ops& o, const config::Config&, const std::string& id, const std::string& etag) {
            auto e = o.AppendLog(id, etag, text, "", localNow());
            return edited(e, id, fmt::format("{}: log entry added", e.Written.ID), nullptr);
          }};
}

// A read error is tested first because status is then only a default value, which says nothing
// about the lock.
std::string lockQuestion(const lock::Status& status, const Error& readErr) {
  if (readErr) return fmt::format("lock unreadable: {}, write anyway? (y/n)", oneLine(readErr.Message()));
  if (!status.IsHeld) return "";
  return fmt::format("locked by {}, write anyway? (y/n)", oneLine(status.Record.Purpose));
}

// "closed a1" with the error "disk full" becomes "closed a1 (refresh: disk full)".
std::string withRefreshFailure(std::string_view notice, const Error& refreshErr) {
  if (!refreshErr) return std::string(notice);
  std::string err = oneLine(refreshErr.Message());
  if (notice.empty()) return "refresh: " + err;
  return fmt::format("{} (refresh: {})", notice, err);
}

std::string writeFailure(const Error& err) { return "write: " + oneLine(err.Message()); }

std::string rereadFailure(const Error& conflict, const Error& readErr) {
  return fmt::format("{} (reload: {})", writeFailure(conflict), oneLine(readErr.Message()));
}

// Fields "title" and "log" with the name "close" give "changed on disk: title, log — run close
// again? (y/n)".
std::string conflictQuestion(const std::vector<std::string>& fields, std::string_view name) {
  return fmt::format("changed on disk: {} \u2014 run {} again? (y/n)", fmt::join(fields, ", "), name);
}

std::vector<std::string> changedFields(const issue::Issue& shown, std::string_view shownParentID,
                                       const issue::Issue& disk, std::string_view diskParentID) {
  // Splitting the Log from the rest lets an added entry count as "log" alone and not as a changed
  // body too.
  issue::SplitBody a = shown.SplitLog(), b = disk.SplitLog();
  // The order of this table is the order in which the user reads the names. A new Issue field
  // needs a row here, or a change to it is reported only as "file".
  const std::pair<std::string_view, bool> fields[] = {
      {"title", shown.Title != disk.Title},
      {"status", shown.Status != disk.Status},
      {"type", shown.Type != disk.Type},
      {"priority", shown.Priority != disk.Priority},
      {"labels", shown.Labels != disk.Labels},
      {"parent", shownParentID != diskParentID},
      {"deps", shown.Deps != disk.Deps},
      {"related", shown.Related != disk.Related},
      {"plan", shown.Plan != disk.Plan},
      {"standing", shown.IsStanding != disk.IsStanding},
      {"aliases", shown.Aliases != disk.Aliases},
      {"created", shown.Created != disk.Created},
      {"closed", shown.Closed != disk.Closed},
      {"reason", shown.Reason != disk.Reason},
      {"body", a.rest != b.rest},
      {"log", a.log != b.log},
  };
  std::vector<std::string> names;
  for (auto [name, isChanged] : fields)
    if (isChanged) names.emplace_back(name);
  // Keeps the result from being empty, so conflictQuestion has something to name.
  if (names.empty()) names.emplace_back("file");
  return names;
}

}  // namespace dornic::ui
