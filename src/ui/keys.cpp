/*
 * Turns key names into tabs, scroll steps and cursor moves, and wraps the text input behind a
 * small verdict. The cursor does not know its list, so callers pass the row count each time and
 * the methods clamp to it. The verdicts tell the caller whether a key was used up or is still free
 * for another rule.
 */
#include "ui/keys.h"

#include <algorithm>

#include "tui/width.h"

namespace dornic::ui {

bool isClosedInertKey(std::string_view key) { return key == "a" || key == "c" || key == "s" || key == "L"; }

std::optional<Tab> tabForKey(std::string_view key) {
  // The size check comes first, so key[0] is never read from an empty name. "2" gives
  // screenOrder[1].
  if (key.size() != 1 || key[0] < '1' || key[0] > '4') return std::nullopt;
  return screenOrder[size_t(key[0] - '1')];
}

Tab nextTab(Tab t) {
  auto at = std::find(screenOrder.begin(), screenOrder.end(), t) - screenOrder.begin();
  return screenOrder[size_t((at + 1) % tabCount)];
}

int scrolledOffset(int offset, int rows, int lines, int paneRows) {
  // Offset 10 moved by 5 over 20 lines in a pane of 8 gives 12, the last offset that still fills
  // the pane. Text shorter than the pane stays at 0.
  return std::min(std::max(offset + rows, 0), std::max(lines - paneRows, 0));
}

std::optional<scrollStep> scrollStepFor(std::string_view key, int paneRows) {
  // At least one row, so the half-page keys still move in a pane of one row; a pane of 9 rows
  // gives 4.
  int half = std::max(paneRows / 2, 1);
  if (key == "j" || key == "down") return scrollStep{1, true};
  if (key == "k" || key == "up") return scrollStep{-1, true};
  if (key == "pgdown") return scrollStep{paneRows, false};
  if (key == "pgup") return scrollStep{-paneRows, false};
  if (key == "ctrl+d") return scrollStep{half, false};
  if (key == "ctrl+u") return scrollStep{-half, false};
  return std::nullopt;
}

void listCursor::clampSelection(int n) {
  if (n <= 0) selected = 0;
  else selected = std::clamp(selected, 0, n - 1);
}

listVerdict listCursor::key(const tui::KeyMsg& k, int n) {
  // A selection left over from a longer list is pulled in before it moves: row 9 in a list of 5
  // becomes 4, and "up" then gives 3.
  clampSelection(n);
  std::string name = k.String();
  int delta = name == "down" || name == "j" ? 1 : name == "up" || name == "k" ? -1 : 0;
  if (delta == 0) return listUnclaimed;
  if (n > 0) selected = std::clamp(selected + delta, 0, n - 1);
  // The move keys are swallowed even at the ends and in an empty list, so they do not fall through
  // to another use.
  return listSwallowed;
}

void listCursor::wheel(const tui::MouseMsg& m, int n) {
  if (n <= 0) return;
  if (m.button == tui::MouseButton::WheelUp) selected = std::clamp(selected - 1, 0, n - 1);
  else if (m.button == tui::MouseButton::WheelDown) selected = std::clamp(selected + 1, 0, n - 1);
}

int listCursor::highlight(int n) const { return n <= 0 ? -1 : std::clamp(selected, 0, n - 1); }

void listCursor::seat(int row, int count) {
  if (count > 0) selected = std::clamp(row, 0, count - 1);
}

void lineInput::setWidth(int width) {
  // One column is kept back besides the prompt: a width of 40 with a prompt 8 wide leaves 31. The
  // field never gets less than 1.
  input.SetWidth(std::max(width - tui::Width(input.prompt, tui::Method::Grapheme) - 1, 1));
}

void lineInput::setStyles(const tui::TextInputStyles& styles) { input.SetStyles(styles); }

std::pair<tui::Cmd, lineVerdict> lineInput::key(const tui::KeyMsg& k) {
  std::string name = k.String();
  if (name == "esc") return {{}, lineCancelled};
  if (name == "enter") return {{}, lineSubmitted};
  return {input.Update(k), lineEditing};
}

lineInput newLineInput(std::string_view prompt, std::string_view value, int width, const tui::TextInputStyles& styles) {
  lineInput l;
  // The prompt must be set before setWidth, which measures it.
  l.input.prompt = std::string(prompt);
  l.setStyles(styles);
  l.setWidth(width);
  l.input.SetValue(value);
  l.input.Focus();
  return l;
}

}  // namespace dornic::ui
