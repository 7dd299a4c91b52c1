/*
 * Formats texts and lists for messages. Quote walks its input one character at a time, copying
 * what prints and escaping the rest, while FormatList joins items with blanks and does not quote
 * them.
 */
#include "platform/format.h"

#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::platform {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, char32_t v, int digits) {
  // Goes from the highest digit down: 0x1B with 2 digits shifts by 4, then 0, giving "1b". Higher
  // bits are dropped, so the caller must pick a width that fits.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    Rune r = b < 0x80 ? Rune{b, 1} : DecodeRune(text.substr(i));
    // Size 1 marks a byte that does not decode; it is written by value, so 0xFF gives \xff.
    // RuneError with a larger size is a character of the text and is handled below.
    if (r.value == RuneError && r.size == 1) {
      out += "\\x";
      appendHex(out, b, 2);
      ++i;
      continue;
    }
    const char32_t c = r.value;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80 ? c >= 0x20 && c < 0x7F : IsPrint(c)) {
      // Copies the character's original bytes, all r.size of them, so nothing is encoded again.
      out.append(text, i, r.size);
    } else {
      switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (c < 0x80) {
            out += "\\x";
            appendHex(out, c, 2);
          } else if (c < 0x10000) {
            out += "\\u";
            appendHex(out, c, 4);
          } else {
            out += "\\U";
            appendHex(out, c, 8);
          }
      }
    }
    i += r.size;
  }
  out += '"';
  return out;
}

std::string FormatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The blank goes before every item but the first, so an empty list gives "[]".
    if (i > 0) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

}  // namespace dornic::platform
