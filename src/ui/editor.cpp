/*
 * Carries an edit through a chain of commands and messages: the selected path and the editor's
 * words form a request, a session read adds the command line and the lock question, and the editor
 * then runs at once or behind a prompt. A successful exit leads to a check of the store and a
 * reload of the tabs. The commands capture what they need by value and report through messages,
 * which the model's apply methods turn into the next step.
 */
#include "ui/editor.h"

#include <algorithm>

#include <fmt/format.h>

#include "check/run.h"
#include "index/query.h"
#include "lock/locks.h"
#include "platform/path.h"
#include "ui/model.h"
#include "ui/statusbar.h"
#include "ui/writes.h"

namespace dornic::ui {

std::vector<std::string> editorWords(const std::function<std::string(const std::string&)>& getenv) {
  // A variable holding only white space yields no words, so a blank VISUAL falls through to
  // EDITOR.
  for (const char* name : {"VISUAL", "EDITOR"})
    if (auto words = index::splitWords(getenv(name)); !words.empty()) return words;
  return {};
}

tui::Cmd runEditor(const execFunc& exec, const editRequest& req) {
  // The request is copied into the callback because that runs after this function has returned.
  return exec(req.argv, [req](platform::Error err) -> tui::Msg { return editedMsg{req, std::move(err)}; });
}

std::string editedNotice(const platform::Error& err) { return err ? "editor: " + oneLine(err.Message()) : ""; }

editPreparedMsg prepareEditIn(const store::Store& st, editRequest req) {
  req.argv = req.words;
  // The path is added as one argument after splitting, so blanks in it do not break it apart.
  req.argv.push_back(st.WorktreeRoot + "/" + platform::FromSlash(req.path));
  auto status = lock::ForWorktree(st).Read();
  std::string question = status ? lockQuestion(*status, {}) : lockQuestion({}, status.error());
  return {std::move(req), std::move(question)};
}

checkedMsg checkEditIn(const store::Store& st, index::Index& ix, const editRequest& req) {
  auto findings = check::Run(st);
  // Runs whatever the check returned, since the edit may have changed what the index holds. Its
  // error is kept apart from the notice until applyChecked joins them.
  auto refreshed = ix.Refresh();
  checkedMsg out;
  if (!refreshed) out.refreshErr = refreshed.error();
  out.notice = findings ? checkNotice(req.path, *findings) : "check: " + oneLine(findings.error().Message());
  return out;
}

std::string checkNotice(std::string_view path, const std::vector<diagnose::Finding>& findings) {
  if (findings.empty()) return fmt::format("{}: check found no problems", path);
  // The count covers the whole store: with three findings, the second in the edited file, the
  // notice shows the second and "problems: 3".
  auto own = std::ranges::find_if(findings, [&](const diagnose::Finding& f) { return f.Path == path; });
  const diagnose::Finding& shown = own != findings.end() ? *own : findings.front();
  return fmt::format("check: {} (problems: {})", oneLine(shown.String()), findings.size());
}

std::optional<std::string> model::selectedPath() const {
  switch (tab) {
    case TabReady:
    case TabClosed: {
      const auto* e = (tab == TabReady ? ready.list : closed.list).selection();
      if (!e) return std::nullopt;
      return e->Path;
    }
    case TabIssues: {
      const auto* r = issues.tree.selection();
      if (!r) return std::nullopt;
      return r->Row.Entry.Path;
    }
    // The knowledge tab is handled after the switch, which also gives the function a return on
    // every path.
    case TabKnowledge: break;
  }
  const auto* r = knowledge.tree.selection();
  if (!r) return std::nullopt;
  return r->Row.Entry.Path;
}

tui::Cmd model::startEdit() {
  auto path = selectedPath();
  if (!path) return {};
  auto words = editorWords([](const std::string& name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* v = std::getenv(name.c_str());
    return std::string(v ? v : "");
  });
  if (words.empty()) {
    writeNotice = std::string(noEditorNotice);
    return {};
  }
  writeNotice.clear();
  return [s = session, req = editRequest{*path, std::move(words), {}}]() -> tui::Msg {
    editPreparedMsg out{req, ""};
    (void)s->read([&](const store::Store& st, index::Index&) {
      out = prepareEditIn(st, req);
      return platform::Error();
    });
    return out;
  };
}

tui::Cmd model::applyEditPrepared(const editPreparedMsg& msg) {
  // This only builds the command; it starts when returned here or, with a question, is left to the
  // prompt.
  tui::Cmd run = runEditor(execFn, msg.edit);
  if (msg.question.empty()) return run;
  openPrompt(msg.question, std::move(run));
  return {};
}

tui::Cmd model::applyEdited(const editedMsg& msg) {
  if (msg.err) {
    writeNotice = editedNotice(msg.err);
    // The editor had the terminal, so the screen is cleared after a failure too; no check follows
    // in that case.
    return tui::ClearScreen();
  }
  return tui::Batch({tui::ClearScreen(), [s = session, req = msg.edit]() -> tui::Msg {
                       checkedMsg out;
                       (void)s->doFor(purposeEditorCheck, [&](const store::Store& st, index::Index& ix) {
                         out = checkEditIn(st, ix, req);
                         return platform::Error();
                       });
                       return out;
                     }});
}

tui::Cmd model::applyChecked(const checkedMsg& msg) {
  writeNotice = withRefreshFailure(msg.notice, msg.refreshErr);
  // Reloads even when the refresh failed; that failure is already part of the notice.
  return reloadTabs();
}

}  // namespace dornic::ui
