/*
 * Turns text into a form a terminal shows rather than obeys, in one forward pass that appends to
 * the caller's string. Runs of plain ASCII are copied whole, and other bytes are decoded one
 * sequence at a time. The single-line form first replaces line breaks with blanks.
 */
#include "termsafe/escape.h"

#include "platform/path.h"

namespace dornic::termsafe {

namespace {

void appendHexEscape(std::string& out, unsigned code) {
  static constexpr char digits[] = "0123456789abcdef";
  out += '\\';
  out += 'x';
  out += digits[(code >> 4) & 0xF];
  out += digits[code & 0xF];
}

}  // namespace

bool isTerminalControl(char32_t r) {
  if (r < firstPrintableRune) return r != '\t' && r != '\n';
  return r == deleteRune || (r >= firstC1Rune && r <= lastC1Rune);
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  EscapeTo(out, text);
  return out;
}

void EscapeTo(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (isTerminalControl(b)) {
        appendHexEscape(out, b);
        ++i;
        continue;
      }
      // ASCII needs no decoding: a run of plain bytes is copied in one go.
      std::size_t j = i + 1;
      while (j < text.size()) {
        const auto c = static_cast<unsigned char>(text[j]);
        if (c >= 0x80 || isTerminalControl(c)) break;
        ++j;
      }
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    const platform::Rune r = platform::DecodeRune(text.substr(i));
    // The size tells a decoding failure from a real U+FFFD, which takes three bytes and is copied.
    // A failure advances one byte, so each bad byte gets its own escape.
    if (r.value == platform::RuneError && r.size == 1) {
      appendHexEscape(out, b);
    } else if (isTerminalControl(r.value)) {
      appendHexEscape(out, static_cast<unsigned>(r.value));
    } else {
      out.append(text, i, r.size);
    }
    i += r.size;
  }
}

std::string JoinLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Skipping the line feed here makes "a\r\nb" give "a b" with one blank.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else if (text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Joining must come first: Escape would turn a carriage return into the text "\x0d", which
// JoinLines no longer recognises.
std::string EscapeLine(std::string_view text) { return Escape(JoinLines(text)); }

}  // namespace dornic::termsafe
