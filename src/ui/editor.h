#pragma once
// The external editor: the command the environment names, the request to
// edit the selected item's file, the Tree-lock question asked before the
// editor starts, and the store check with its notice after it exits. The
// editor runs through the terminal runtime without a shell: the command's
// words with the file's absolute path last.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/finding.h"
#include "index/index.h"
#include "platform/error.h"
#include "store/store.h"
#include "tui/msg.h"

namespace dornic::ui {

// An edit of one file: its working-tree-relative slash path as the index
// records it, the editor command's words, and the full command line.
struct editRequest {
  std::string path;
  std::vector<std::string> words;
  std::vector<std::string> argv;
  bool operator==(const editRequest&) const = default;
};

struct editPreparedMsg {
  editRequest edit;
  std::string question;  // empty: run the editor at once
};
struct editedMsg {
  editRequest edit;
  platform::Error err;
};
struct checkedMsg {
  std::string notice;
  platform::Error refreshErr;
};

inline constexpr std::string_view noEditorNotice = "editor: set $VISUAL or $EDITOR to edit files";

// The words of VISUAL, else of EDITOR, split at runs of white space; the
// first variable with a word wins. Empty: no editor (there is no default).
std::vector<std::string> editorWords(const std::function<std::string(const std::string&)>& getenv);

// The command that runs the request's command line through exec (the
// runtime's Exec: the terminal handed over, the first word looked up on
// PATH when it has no "/", no shell); its answer is an editedMsg.
using execFunc = std::function<tui::Cmd(std::vector<std::string>, std::function<tui::Msg(platform::Error)>)>;
tui::Cmd runEditor(const execFunc& exec, const editRequest& req);
// "editor: %s" of a failed editor on one line; empty when it succeeded.
std::string editedNotice(const platform::Error& err);

// The request's command line and the Tree-lock question, read from the
// store (the caller holds the session for another read).
editPreparedMsg prepareEditIn(const store::Store& st, editRequest req);

// The check after the editor: the whole store checked, the index refreshed
// also when the check failed, and the notice (the caller holds the session
// for the editor's check).
checkedMsg checkEditIn(const store::Store& st, index::Index& ix, const editRequest& req);

// "%s: check found no problems" without findings; else "check: %s
// (problems: %d)" with the first finding of the edited file, or of the
// store when the file has none, on one line.
std::string checkNotice(std::string_view path, const std::vector<diagnose::Finding>& findings);

}  // namespace dornic::ui
