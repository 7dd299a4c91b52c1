#pragma once
// The keyboard helpers every part of the UI shares: the help text, the tab
// keys, the keys the Closed tab ignores, scrolling of the detail pane, the
// selection cursor of every list and the one-line text input of the filter
// line and the text prompt. Key names are compared exactly, as the
// terminal runtime names them (KeyMsg::String).

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tui/events.h"
#include "tui/msg.h"
#include "tui/textinput.h"
#include "ui/tab.h"

namespace dornic::ui {

// The help text shown in the body while the help is open.
inline constexpr std::array<std::string_view, 20> helpLines = {
    "  Keys",
    "",
    "  move     ↑↓←→  j k h l",
    "  expand   → / l    collapse ← / h",
    "  tabs     Tab  1 Issues  2 Ready  3 Knowledge  4 Closed",
    "  open     Enter    back     Esc",
    "  scroll   PgUp PgDn  ctrl+u ctrl+d",
    "  resize   < >      drag the divider, double-click resets",
    "  layout   v        copy     drag over the detail text",
    "  filter   /        deps     d",
    "  status   s        claim    a",
    "  close    c        reopen   R",
    "  log      L        editor   e",
    "  help     ?        quit     q",
    "  repaint  ctrl+l",
    "",
    "  The scroll keys move the detail pane from anywhere; in the narrow",
    "  detail view the arrows and j k scroll it too.",
    "  Prompts take Enter to submit and Esc to cancel.",
    "  ? or Esc closes this help.",
};

// Claim, close, status and Log do nothing on the Closed tab.
bool isClosedInertKey(std::string_view key);

// "1" to "4": the tab at that position of the screen order.
std::optional<Tab> tabForKey(std::string_view key);
// The tab after t in screen order, the last followed by the first.
Tab nextTab(Tab t);

// The detail offset after scrolling by rows, kept within the lines that a
// pane of paneRows rows can show; rows 0 only clamps.
int scrolledOffset(int offset, int rows, int lines, int paneRows);

// How far a scroll key moves the detail pane: one row (only in the single
// pane's detail view), a page or half a page; nullopt for other keys.
struct scrollStep {
  int rows = 0;
  bool isNarrowOnly = false;  // the one-row keys
};
std::optional<scrollStep> scrollStepFor(std::string_view key, int paneRows);

enum listVerdict : int { listSwallowed = 0, listUnclaimed = 1 };

// The selected row of a list of n rows; the owner keeps n.
struct listCursor {
  int selected = 0;

  void clampSelection(int n);
  listVerdict key(const tui::KeyMsg& k, int n);
  void wheel(const tui::MouseMsg& m, int n);
  // The row painted as selected: -1 for an empty list.
  int highlight(int n) const;
  void seat(int row, int count);
};

enum lineVerdict : int { lineEditing = 0, lineSubmitted = 1, lineCancelled = 2 };

// The one-line text input of the filter line and the text prompt.
struct lineInput {
  tui::TextInput input;

  // width is the room of the whole line, the prompt included.
  void setWidth(int width);
  void setStyles(const tui::TextInputStyles& styles);
  // "esc" cancels and "enter" submits, both leaving the text as it is;
  // every other key edits.
  std::pair<tui::Cmd, lineVerdict> key(const tui::KeyMsg& k);
  std::string value() const { return input.Value(); }
  std::string view() const { return input.View(); }
};

lineInput newLineInput(std::string_view prompt, std::string_view value, int width, const tui::TextInputStyles& styles);

}  // namespace dornic::ui
