#pragma once
// Text made safe for a terminal. Titles, bodies, Log entries and branch names
// come from files anyone can edit; written raw, an escape character or a
// control sequence introducer in them could move the cursor, retitle the
// window or hide text. Escape shows such characters instead of sending them.

#include <string>
#include <string_view>

namespace dornic::termsafe {

// Character codes of the control classes.
inline constexpr char32_t firstPrintableRune = 32;  // below it: C0 controls
inline constexpr char32_t deleteRune = 127;
inline constexpr char32_t firstC1Rune = 128;
inline constexpr char32_t lastC1Rune = 159;

// True for the C0 controls except tab and line feed, for DEL and for the C1
// controls.
bool isTerminalControl(char32_t r);

// Returns text with every terminal control written as "\xNN" of its code
// (U+0085 gives "\x85", one escape) and every byte that does not begin a
// valid UTF-8 sequence written as "\xNN" of that byte (one escape per byte of
// an invalid sequence). Everything else, tab, line feed and a correctly
// encoded U+FFFD included, is copied unchanged. Never fails.
std::string Escape(std::string_view text);
// Appends Escape(text) to out. Texts escaped one after another give their
// concatenation's escape when each ends with a line feed or the next begins
// with an ASCII byte: a sequence cut at a text's end reads as invalid bytes
// either way.
void EscapeTo(std::string& out, std::string_view text);

// Returns text with each line break ("\r\n" as one, "\n", "\r") turned into
// one blank.
std::string JoinLines(std::string_view text);

// JoinLines, then Escape: a value of the store shown on one line, where a
// line break in it would start a line of its own and a control would reach
// the terminal.
std::string EscapeLine(std::string_view text);

}  // namespace dornic::termsafe
