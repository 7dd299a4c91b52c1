#pragma once
// A one-line text input: a prompt, the value with a cursor, a field of a
// given width that scrolls sideways to keep the cursor in view, and the
// usual editing keys: typing, backspace, delete, left and right, home and
// end, ctrl+a/e/b/f, alt+b/f (words), ctrl+w (the word before), ctrl+k (to
// the end), ctrl+u (to the start), and pasted text. Inserted text stays one
// line without control characters: tabs and line breaks become one blank,
// other C0 controls, DEL and C1 controls are dropped. The cursor is a block
// that does not blink.

#include <string>
#include <string_view>

#include "tui/msg.h"
#include "tui/style.h"

namespace dornic::tui {

struct TextInputStyles {
  Style text, placeholder, suggestion, prompt;
  Color cursor;  // the block cursor's colour; none: reverse video alone
};

class TextInput {
 public:
  std::string prompt;
  std::string placeholder;

  void SetValue(std::string_view value);  // cleaned; the cursor goes to the end
  std::string Value() const;
  // The width of the text field in cells (the prompt not included), at
  // least 1.
  void SetWidth(int width);
  int GetWidth() const { return width_; }
  void SetStyles(const TextInputStyles& styles) { styles_ = styles; }
  const TextInputStyles& Styles() const { return styles_; }
  void Focus() { focused_ = true; }
  void Blur() { focused_ = false; }
  bool Focused() const { return focused_; }
  // The cursor as a count of characters before it.
  std::size_t Cursor() const { return cursor_; }
  void SetCursor(std::size_t pos);

  // Handles a key or pasted text while focused; other messages are ignored.
  Cmd Update(const Msg& msg);
  // The prompt and the visible part of the field.
  std::string View() const;

  // Text as the input keeps it: one line, no control characters.
  static std::string Clean(std::string_view text);

 private:
  void insert(std::string_view text);
  void keepCursorInView();
  std::size_t wordStartBefore(std::size_t pos) const;
  std::size_t wordEndAfter(std::size_t pos) const;

  std::u32string value_;
  std::size_t cursor_ = 0;
  std::size_t offset_ = 0;  // the first character shown
  int width_ = 1;
  bool focused_ = false;
  TextInputStyles styles_;
};

}  // namespace dornic::tui
