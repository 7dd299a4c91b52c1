/*
 * Keeps the edited line as code points, with the cursor and the scroll offset as indexes into
 * them, so a step or a deletion takes a whole code point and never part of a UTF-8 sequence. Text
 * enters through Clean and decode, whether set, typed or pasted, and leaves through encode.
 * Changes to the value, the cursor or the width end in keepCursorInView, which picks the first
 * character shown. View only reads that state, so it relies on the scroll position being settled
 * beforehand.
 */
#include "tui/textinput.h"

#include <algorithm>

#include "platform/path.h"
#include "tui/events.h"

namespace dornic::tui {
namespace {

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [r, size] = platform::DecodeRune(text.substr(i));
    out += r;
    i += size;
  }
  return out;
}

std::string encode(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size());
  for (char32_t r : runes) platform::AppendRune(out, r);
  return out;
}

int runesWidth(std::u32string_view runes) {
  int w = 0;
  for (char32_t r : runes) w += RuneWidth(r);
  return w;
}

bool isBlank(char32_t r) { return r == ' '; }

}  // namespace

std::string TextInput::Clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [r, size] = platform::DecodeRune(text.substr(i));
    i += size;
    if (r == '\r' && i < text.size() && text[i] == '\n') continue;  // CR LF is one line break
    if (r == '\t' || r == '\n' || r == '\r') {
      out += ' ';
    } else if (r < 0x20 || (r >= 0x7f && r < 0xa0)) {
      continue;
    } else {
      platform::AppendRune(out, r);
    }
  }
  return out;
}

void TextInput::SetValue(std::string_view value) {
  value_ = decode(Clean(value));
  cursor_ = value_.size();
  // Starting again from 0 makes the scroll position depend on the new value alone, not on where
  // the old one had been scrolled to.
  offset_ = 0;
  keepCursorInView();
}

std::string TextInput::Value() const { return encode(value_); }

void TextInput::SetWidth(int width) {
  width_ = std::max(width, 1);
  keepCursorInView();
}

void TextInput::SetCursor(std::size_t pos) {
  cursor_ = std::min(pos, value_.size());
  keepCursorInView();
}

// Leaves the scroll position alone, so the caller has to run keepCursorInView afterwards, as
// Update does.
void TextInput::insert(std::string_view text) {
  const std::u32string runes = decode(Clean(text));
  value_.insert(cursor_, runes);
  cursor_ += runes.size();
}

// From the end of "ab cd " (6) the first loop skips the blank to 5 and the second stops at 3, the
// start of "cd". With nothing but blanks before pos the result is 0.
std::size_t TextInput::wordStartBefore(std::size_t pos) const {
  while (pos > 0 && isBlank(value_[pos - 1])) --pos;
  while (pos > 0 && !isBlank(value_[pos - 1])) --pos;
  return pos;
}

std::size_t TextInput::wordEndAfter(std::size_t pos) const {
  while (pos < value_.size() && isBlank(value_[pos])) ++pos;
  while (pos < value_.size() && !isBlank(value_[pos])) ++pos;
  return pos;
}

// The field shows the characters from offset_ on; the cursor's cell (the
// character under it, or one blank at the end) must fit in the width.
void TextInput::keepCursorInView() {
  if (offset_ > cursor_) offset_ = cursor_;
  // A zero-width character under the cursor, such as a combining mark, still counts as one cell
  // here, and View counts it the same way.
  auto cursorCell = [&] { return cursor_ < value_.size() ? std::max(RuneWidth(value_[cursor_]), 1) : 1; };
  // With width 5, eight ASCII letters and the cursor at 8, offset_ climbs from 0 to 4: four
  // letters and the blank cursor cell fill the field. It stops at the cursor at the latest, even
  // if a two-cell character there is wider than the field.
  while (offset_ < cursor_ &&
         runesWidth(std::u32string_view(value_).substr(offset_, cursor_ - offset_)) + cursorCell() > width_)
    ++offset_;
  // After a deletion, scroll back while the text to the end still fits.
  const int endCell = cursor_ == value_.size() ? 1 : 0;
  while (offset_ > 0 && runesWidth(std::u32string_view(value_).substr(offset_ - 1)) + endCell <= width_) --offset_;
}

Cmd TextInput::Update(const Msg& msg) {
  if (!focused_) return {};
  if (auto* paste = msg.As<PasteMsg>()) {
    insert(paste->text);
    keepCursorInView();
    return {};
  }
  auto* key = msg.As<KeyMsg>();
  if (!key) return {};
  const std::string name = key->String();
  const std::size_t n = value_.size();
  if (name == "backspace" || name == "ctrl+h") {
    if (cursor_ > 0) value_.erase(--cursor_, 1);
  } else if (name == "delete" || name == "ctrl+d") {
    if (cursor_ < n) value_.erase(cursor_, 1);
  } else if (name == "left" || name == "ctrl+b") {
    if (cursor_ > 0) --cursor_;
  } else if (name == "right" || name == "ctrl+f") {
    if (cursor_ < n) ++cursor_;
  } else if (name == "home" || name == "ctrl+a") {
    cursor_ = 0;
  } else if (name == "end" || name == "ctrl+e") {
    cursor_ = n;
  } else if (name == "alt+b" || name == "alt+left" || name == "ctrl+left") {
    cursor_ = wordStartBefore(cursor_);
  } else if (name == "alt+f" || name == "alt+right" || name == "ctrl+right") {
    cursor_ = wordEndAfter(cursor_);
  } else if (name == "ctrl+w" || name == "alt+backspace") {
    const std::size_t start = wordStartBefore(cursor_);
    value_.erase(start, cursor_ - start);
    cursor_ = start;
  } else if (name == "ctrl+k") {
    // At the end of the value this erases nothing: a start equal to the size is valid for erase.
    value_.erase(cursor_);
  } else if (name == "ctrl+u") {
    value_.erase(0, cursor_);
    cursor_ = 0;
  } else if (!key->text.empty() && (key->mods & (ModCtrl | ModAlt | ModMeta)) == 0) {
    // Shift is not in the mask, so shifted letters are typed. A ctrl, alt or meta combination that
    // no branch above names changes nothing.
    insert(key->text);
  }
  keepCursorInView();
  return {};
}

std::string TextInput::View() const {
  std::string out = styles_.prompt.Render(prompt);
  Style cursorStyle;
  cursorStyle.Reverse();
  if (!styles_.cursor.IsNone()) cursorStyle.Foreground(styles_.cursor);
  if (value_.empty() && !placeholder.empty()) {
    const std::u32string ph = decode(placeholder);
    std::u32string shown;
    int w = 0;
    for (char32_t r : ph) {
      if (w + RuneWidth(r) > width_) break;
      shown += r;
      w += RuneWidth(r);
    }
    if (focused_ && !shown.empty()) {
      // The cursor lies over the first placeholder character instead of taking a cell of its own,
      // so focus does not shift the text.
      out += cursorStyle.Render(encode(shown.substr(0, 1)));
      out += styles_.placeholder.Render(encode(shown.substr(1)));
    } else {
      out += styles_.placeholder.Render(encode(shown));
    }
    return out;
  }
  int w = 0;
  std::u32string before, after;
  std::string under;
  std::size_t i = offset_;
  for (; i < cursor_ && i < value_.size(); ++i) {
    w += RuneWidth(value_[i]);
    before += value_[i];
  }
  if (cursor_ < value_.size()) {
    platform::AppendRune(under, value_[cursor_]);
    w += std::max(RuneWidth(value_[cursor_]), 1);
    i = cursor_ + 1;
  } else {
    under.push_back(' ');
    w += 1;
  }
  // A two-cell character with only one cell left is not drawn, so the field can end one cell
  // short.
  for (; i < value_.size() && w + RuneWidth(value_[i]) <= width_; ++i) {
    w += RuneWidth(value_[i]);
    after += value_[i];
  }
  out += styles_.text.Render(encode(before));
  if (focused_) {
    out += cursorStyle.Render(under);
  } else if (cursor_ < value_.size()) {
    // Without focus the character under the cursor is ordinary text, and the blank cell at the end
    // is not drawn.
    out += styles_.text.Render(under);
  }
  out += styles_.text.Render(encode(after));
  return out;
}

}  // namespace dornic::tui
