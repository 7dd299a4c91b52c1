#pragma once
// Unicode services over UTF-8 text, backed by ICU. Invalid bytes decode as
// U+FFFD (see DecodeRune) and are written back as U+FFFD.

#include <string>
#include <string_view>

namespace dornic::platform {

// Simple case folding of every code point (u_foldCase, default mapping):
// "Straße" stays "straße", "STRASSE" becomes "strasse".
std::string SimpleFold(std::string_view text);
// Simple lower case of every code point (u_tolower).
std::string SimpleLower(std::string_view text);
// Unicode white space: tab, LF, VT, FF, CR, space, U+0085, U+00A0 and the
// space separators (category Z).
bool IsSpace(char32_t r);
// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);
bool IsLetter(char32_t r);
bool IsUpper(char32_t r);
// Unicode normalisation forms C and D.
std::string NFC(std::string_view text);
std::string NFD(std::string_view text);

}  // namespace dornic::platform
