#pragma once
// The five Issue writes of the UI (claim, status change, close, reopen, a
// Log entry) as actions that run against the operation layer, and the
// texts around them: the Tree-lock question asked before a write, the
// standing refusal, the notice with a failed index refresh added, and the
// fields that a file changed on disk differs in from the record the detail
// pane showed.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "index/index.h"
#include "issue/issue.h"
#include "lock/locks.h"
#include "ops/ops.h"
#include "platform/error.h"
#include "store/store.h"
#include "ui/detail.h"
#include "ui/tab.h"

namespace dornic::ui {

// What an action's run answers: the notice, used only without an error.
struct actionOutcome {
  std::string notice;
  platform::Error err;
};

// One write, ready to run against any Issue: name is what the questions
// call it; run performs it with the operation layer, the store's
// configuration, the Issue id and the etag the detail pane showed.
struct writeAction {
  std::string name;
  std::function<actionOutcome(const ops::Ops& ops, const config::Config& cfg, const std::string& id,
                              const std::string& etag)>
      run;
};

// A write bound to the Issue as the detail pane shows it: the etag it
// read is the write's precondition.
struct pendingWrite {
  writeAction action;
  std::string id;
  std::string etag;
  issue::Issue shown;
  std::string shownParentID;
  bool isLockConfirmed = false;  // the user agreed to write under the Tree lock
};

// The Issue the detail pane shows: no id when it shows none, no etag when
// its file does not parse.
struct shownIssue {
  std::string id;
  std::string etag;
  issue::Issue node;
  std::string parentID;
};

// The write of action bound to the shown Issue, when one can be made now:
// not in the Knowledge tab, not before the detail of the sidebar's
// selection has arrived (both without a notice), and not on a file that
// does not parse ("write: %s does not parse; fix its file first").
struct boundWrite {
  pendingWrite write;
  std::string notice;
  bool ok = false;
};
boundWrite shownWrite(Tab tab, const std::optional<std::string>& selected, const shownIssue& shown,
                      writeAction action);

// What a write did before a conflict is read again: stopped at the lock
// question (nothing written), succeeded with the action's notice, failed
// with err, or met an etag conflict (conflict holds the operation's
// error). The index is refreshed before the action, under the write lock,
// and after a success and a conflict.
struct landed {
  std::string question = {};
  std::string notice = {};
  platform::Error err = {};
  platform::Error conflict = {};
  platform::Error refreshErr = {};
  // The refresh before the action found the store changed: the tabs are
  // read again even when the write failed.
  bool isRefreshed = false;
};

// The body of a write, run while the caller holds the session for "a
// write": unless the lock was confirmed, this worktree's Tree lock is read
// and its question ends the write; then, under the store's write lock, the
// index is refreshed and the action runs through an operation layer over
// the store and the index; the index is brought up to date after. A stop
// requested on abandon while the write waits for the write lock, or
// before, ends it with nodestore::ErrWaitAbandoned in err, nothing written.
landed landWrite(const pendingWrite& w, const store::Store& st, index::Index& ix, std::stop_token abandon = {});

// What the re-read after an etag conflict learned: the conflict as the
// operation gave it, the file read again as a detail read, the fields it
// differs in from the shown record (only when it parses) and the failure
// of resolving or reading it.
struct conflictRead {
  platform::Error err;
  detailMsg detail;
  std::vector<std::string> fields;
  platform::Error readErr;
};

// The answer of a write: the write unchanged and what landWrite found,
// with the re-read of a conflict.
struct writtenMsg {
  pendingWrite write;
  std::string question;
  std::string notice;
  platform::Error err;
  std::shared_ptr<const conflictRead> conflict;
  platform::Error refreshErr;
  bool isRefreshed = false;
};

// Resolves the write's id in the refreshed index and reads its file as the
// detail pane does.
conflictRead readAgain(const pendingWrite& w, const store::Store& st, index::Index& ix, const platform::Error& conflict);

// landWrite with the re-read of a conflict, as the write's answer.
writtenMsg land(const pendingWrite& w, const store::Store& st, index::Index& ix, std::stop_token abandon = {});

// "claimed %s".
writeAction claimAction();
// "%s: status %s"; named "status " and the status on one line, while the
// operation gets the status as configured.
writeAction statusAction(const std::string& status);
// Closes with the first done status and the time cut to whole seconds:
// "closed %s", with "; now ready: %s" when the close made Issues Ready.
writeAction closeAction(const std::string& reason);
// Reopens with the first todo status and the commit author: "reopened %s".
writeAction reopenAction(const std::string& reason);
// "%s: log entry added", with the commit author.
writeAction logAction(const std::string& text);

// The notices on success and the errors the actions rewrite for the user.
std::string closedNotice(std::string_view id, const std::vector<std::string>& newlyReady);
platform::Error closeError(std::string_view id, const platform::Error& err);
platform::Error reopenError(std::string_view id, const platform::Error& err);
// The refusal of a standing Issue explained with the update that lifts it;
// any other error unchanged.
platform::Error standingRefusal(std::string_view id, const platform::Error& err);

// The question to ask before writing under this worktree's Tree lock:
// every held lock asks (stale or not, the user's own too), an unreadable
// one asks, a free lock or an orphaned record asks nothing ("").
std::string lockQuestion(const lock::Status& status, const platform::Error& readErr);

// notice with a failed index refresh added: " (refresh: %s)", or
// "refresh: %s" alone for an empty notice.
std::string withRefreshFailure(std::string_view notice, const platform::Error& refreshErr);

// "write: %s" of a failed write on one line.
std::string writeFailure(const platform::Error& err);
// The conflict's notice when the file could not be read again: "%s
// (reload: %s)".
std::string rereadFailure(const platform::Error& conflict, const platform::Error& readErr);
// "changed on disk: %s — run %s again? (y/n)" with the changed fields and
// the action's name.
std::string conflictQuestion(const std::vector<std::string>& fields, std::string_view name);

// The names of the fields the record on disk differs in, in a fixed order;
// "file" alone when none of them differs (formatting or ext values).
std::vector<std::string> changedFields(const issue::Issue& shown, std::string_view shownParentID,
                                       const issue::Issue& disk, std::string_view diskParentID);

}  // namespace dornic::ui
