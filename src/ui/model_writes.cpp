// The writes in the model: binding an action to the shown Issue, the
// background write under the session, its answer (notice, lock question,
// conflict question), and the text prompt and status picker in front of
// them.

#include "ui/model.h"
#include "ui/statusbar.h"

namespace dornic::ui {

// A shown Note yields the empty value, so the id comparisons that guard the text prompt and the
// picker treat it as a different Issue.
shownIssue model::shown() const {
  if (issue.isNote) return {};
  return {issue.id, issue.etag, issue.node, issue.parentID};
}

// The id, etag and node are taken from the detail pane at this moment, so showing another Issue
// later does not redirect the write. The binding's notice replaces the old one whether or not the
// binding succeeded.
tui::Cmd model::startWrite(writeAction action) {
  boundWrite b = shownWrite(tab, sidebarSelection(), shown(), std::move(action));
  writeNotice = b.notice;
  if (!b.ok) return {};
  return runWrite(std::move(b.write));
}

tui::Cmd model::runWrite(pendingWrite w) const {
  // The command holds its own copies of the session handle and the write and does not touch the
  // model, whose state may change before the command runs.
  return [s = session, w = std::move(w)]() -> tui::Msg {
    writtenMsg out{w, "", "", {}, nullptr, {}};
    // land reports its outcome inside out and the callback itself returns no error, so an error
    // here comes from the session and replaces what out.err held.
    if (auto err = s->doFor(purposeWrite, [&](const store::Store& st, index::Index& ix) {
          out = land(w, st, ix, s->abandoned());
          return platform::Error();
        }))
      out.err = err;
    return out;
  };
}

tui::Cmd model::applyWritten(const writtenMsg& msg) {
  if (!msg.question.empty()) {
    pendingWrite again = msg.write;
    // Only this flag changes: the repeated write keeps the id, etag and node it was bound with,
    // even if another Issue is shown when the user answers.
    again.isLockConfirmed = true;
    openPrompt(msg.question, runWrite(std::move(again)));
    return {};
  }
  if (msg.conflict) return applyConflict(msg);
  if (msg.err) {
    writeNotice = writeFailure(msg.err);
    // The failure was met on the store as the refresh under the lock found
    // it, which the tabs show too.
    if (msg.isRefreshed) return reloadTabs();
    return {};
  }
  writeNotice = withRefreshFailure(msg.notice, msg.refreshErr);
  return reloadTabs();
}

tui::Cmd model::applyConflict(const writtenMsg& msg) {
  const conflictRead& c = *msg.conflict;
  if (c.readErr) {
    writeNotice = rereadFailure(c.err, c.readErr);
    return reloadTabs();
  }
  applyDetail(c.detail);
  paintDeps();
  // Without an etag there is nothing to bind a retry to, so the first error becomes the notice and
  // no question opens.
  if (c.detail.etag.empty()) {
    writeNotice = withRefreshFailure(writeFailure(c.err), msg.refreshErr);
    return reloadTabs();
  }
  // The retry keeps the action but takes the etag, node and parent just reread, since the old etag
  // would conflict again. A lock already confirmed stays confirmed.
  pendingWrite again{msg.write.action, msg.write.id, c.detail.etag, c.detail.node, c.detail.parentID,
                     msg.write.isLockConfirmed};
  openPrompt(conflictQuestion(c.fields, again.action.name), runWrite(again));
  writeNotice = withRefreshFailure("", msg.refreshErr);
  return reloadTabs();
}

tui::Cmd model::startClaim() { return startWrite(claimAction()); }
tui::Cmd model::openClosePrompt() {
  openTextPrompt(closeWrite());
  return {};
}
tui::Cmd model::openReopenPrompt() {
  openTextPrompt(reopenWrite());
  return {};
}
tui::Cmd model::openLogPrompt() {
  openTextPrompt(logWrite());
  return {};
}

void model::openTextPrompt(const textWrite& recipe) {
  // The empty action is a placeholder: this call serves for its checks and the Issue id, and the
  // real action is bound after the text is submitted.
  boundWrite b = shownWrite(tab, sidebarSelection(), shown(), {});
  writeNotice = b.notice;
  if (!b.ok) return;
  textPrompt = {true, recipe, b.write.id, newLineInput(recipe.prompt(b.write.id), "", width, theme.input)};
}

tui::Cmd model::textPromptKey(const tui::KeyMsg& k) {
  if (k.String() == "ctrl+c") return quit();
  auto [cmd, verdict] = textPrompt.input.key(k);
  if (verdict == lineEditing) return cmd;
  // The prompt closes before the text is judged, so blank text closes it too and the user has to
  // open it again.
  ui::textPrompt closed = std::move(textPrompt);
  textPrompt = {};
  if (verdict == lineCancelled) return {};
  textSubmission sub = submitText(closed.write, closed.input.value(), closed.id, shown().id);
  if (!sub.notice.empty()) writeNotice = sub.notice;
  if (!sub.action) return {};
  return startWrite(std::move(*sub.action));
}

tui::Cmd model::openStatusPicker() {
  boundWrite b = shownWrite(tab, sidebarSelection(), shown(), {});
  writeNotice = b.notice;
  if (!b.ok) return {};
  return [s = session, id = b.write.id]() -> tui::Msg {
    statusesMsg out{id, {}, {}};
    out.err = s->read([&](const store::Store& st, index::Index&) {
      out.statuses = openStatuses(st.Config);
      return platform::Error();
    });
    return out;
  };
}

void model::applyStatuses(const statusesMsg& msg) {
  // The statuses were read in the background; if the user has moved to another Issue since, the
  // answer is dropped without a notice.
  if (msg.id != shown().id) return;
  if (msg.err) {
    writeNotice = "status: " + oneLine(msg.err.Message());
    return;
  }
  picker = statusPicker::opened(msg.id, msg.statuses, issue.node.Status);
}

tui::Cmd model::pickerKey(const tui::KeyMsg& k) {
  const std::string key = k.String();
  if (key == "ctrl+c") return quit();
  if (key == "esc") {
    picker = {};
    return {};
  }
  if (key != "enter") {
    (void)picker.cursor.key(k, int(picker.statuses.size()));
    return {};
  }
  statusPicker closed = std::move(picker);
  picker = {};
  int row = closed.highlight();
  // An empty status list gives row -1, so enter then just closes the picker.
  if (row < 0 || closed.id != shown().id) return {};
  return startWrite(statusAction(closed.statuses[size_t(row)]));
}

}  // namespace dornic::ui
