#pragma once
// The width engine: how many terminal cells a styled text takes, and the
// cuts and wraps that keep escape sequences, UTF-8 sequences and (with the
// grapheme method) grapheme clusters whole.
//
// Escape sequences take no cells: control sequences (ESC "[" up to a final
// byte 0x40 to 0x7E), the string sequences OSC, DCS, APC, PM and SOS (up to
// BEL or ST, ESC "\") and the other ESC sequences (ESC, intermediate bytes
// 0x20 to 0x2F, one final byte). A sequence that is not finished takes the
// rest of the text.

#include <cstddef>
#include <string>
#include <string_view>

namespace dornic::tui {

enum class Method {
  // Each code point on its own: East Asian Wide and Fullwidth take 2 cells;
  // nonspacing and enclosing marks, format characters, variation selectors
  // and controls none; everything else 1.
  WideChar,
  // Each extended grapheme cluster as one unit, the way a terminal that
  // clusters graphemes draws it: the width of its first code point that
  // takes cells, and 2 when it holds U+FE0F, an emoji presentation
  // character or a pair of regional indicators.
  Grapheme,
};

// The cells one code point takes by the wide-character method.
int RuneWidth(char32_t r);

// The length in bytes of the escape sequence that starts at s[0] (which is
// ESC); 1 for an ESC at the end of the text.
std::size_t EscapeLength(std::string_view s);

// The cells s takes; line feeds take none (they are controls).
int Width(std::string_view s, Method method);

// s with every escape sequence removed.
std::string Strip(std::string_view s);

// s when it takes at most length cells; otherwise the visible text that fits
// in length less the tail's width, the tail, then the escape sequences of the
// part cut off (so styles still end and links still close). A tail wider
// than length is left out.
std::string Truncate(std::string_view s, int length, std::string_view tail, Method method);

// s without its first n cells; the escape sequences of the part cut off are
// kept. A wide character that straddles the cut is dropped with it.
std::string TruncateLeft(std::string_view s, int n, Method method);

// The cells from left up to (not including) right.
std::string Cut(std::string_view s, int left, int right, Method method);

// Word wrap at limit cells with lines joined by line feeds: breaks at spaces
// and after hyphens and the characters of breakpoints; the spaces at a break
// are dropped. Wrap breaks a word longer than the limit; Wordwrap never
// breaks a word. A limit below 1 leaves s unchanged.
std::string Wrap(std::string_view s, int limit, std::string_view breakpoints, Method method);
std::string Wordwrap(std::string_view s, int limit, std::string_view breakpoints, Method method);

// Lines of at most limit cells, broken anywhere; with preserveSpace false the
// spaces at the start of a continued line are dropped.
std::string Hardwrap(std::string_view s, int limit, bool preserveSpace, Method method);

}  // namespace dornic::tui
