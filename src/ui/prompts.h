#pragma once
// The three small modal inputs in front of the writes: the yes/no prompt
// with the command parked behind "yes", the one-line text prompt of a close
// reason, a reopen reason or a Log entry, and the status picker over the
// configured open statuses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "tui/msg.h"
#include "tui/style.h"
#include "ui/keys.h"
#include "ui/writes.h"

namespace dornic::ui {

// The yes/no question; yes runs when the user answers yes.
struct confirmPrompt {
  bool isOpen = false;
  std::string text;
  tui::Cmd yes;
};

// What a key does to the yes/no prompt: "y" or "enter" answer yes, "n" or
// "esc" no, "ctrl+c" quits; every other key (an upper-case Y too) is
// ignored.
enum confirmAnswer : int { confirmIgnored = 0, confirmYes = 1, confirmNo = 2, confirmQuit = 3 };
confirmAnswer answerOf(std::string_view key);

// The recipe of one text-driven write: the prompt (a format of the Issue
// id), the reason a blank text is refused, and the action the text makes.
struct textWrite {
  std::string promptFormat;
  std::string blankNotice;
  writeAction (*action)(const std::string& text) = nullptr;

  std::string prompt(std::string_view id) const;
};
textWrite closeWrite();
textWrite reopenWrite();
textWrite logWrite();

// What a submitted text prompt does with text: blank text (after
// trimming) gives the notice "write: " and the recipe's reason; a prompt
// opened for another Issue than the shown one does nothing; otherwise the
// action of the untrimmed text.
struct textSubmission {
  std::string notice;
  std::optional<writeAction> action;
};
textSubmission submitText(const textWrite& recipe, std::string_view text, std::string_view promptID,
                          std::string_view shownID);

struct textPrompt {
  bool isOpen = false;
  textWrite write;
  std::string id;  // the Issue the prompt was opened for
  lineInput input;  // the one-line input, its prompt the recipe's format with the id
};

// The answer of the status load.
struct statusesMsg {
  std::string id;
  std::vector<std::string> statuses;
  platform::Error err;
};

// The names of the configured statuses outside the done and dropped
// categories, in configuration order.
std::vector<std::string> openStatuses(const config::Config& cfg);

struct statusPicker {
  bool isOpen = false;
  std::string id;  // the Issue the picker was opened for
  std::vector<std::string> statuses;
  listCursor cursor;

  // The picker over statuses with the cursor on current when it is among
  // them, else on the first row.
  static statusPicker opened(std::string id, std::vector<std::string> statuses, std::string_view current);
  // The highlighted row; -1 for an empty list.
  int highlight() const { return cursor.highlight(int(statuses.size())); }
  // "status of %s:", then each name after two blanks on one line, the
  // highlighted line in the selected style.
  std::vector<std::string> lines(const tui::Style& selected) const;
};

}  // namespace dornic::ui
