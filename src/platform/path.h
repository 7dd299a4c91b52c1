#pragma once
// Lexical slash paths (no file system access), in the manner of Go's path
// and path/filepath on a POSIX system, and UTF-8 decoding.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::platform {

// The shortest equivalent path: "." for empty, runs of "/" folded, "." and
// inner ".." removed, "/.." at the root dropped; no trailing slash.
std::string Clean(std::string_view path);
// Join the elements with "/" and Clean; empty elements are skipped.
std::string JoinPath(std::initializer_list<std::string_view> elems);
// Everything before the last element, cleaned ("." when there is none).
std::string Dir(std::string_view path);
// The last element ("." for empty, "/" for the root).
std::string Base(std::string_view path);
// The extension of the last element, from its last dot (".md"), or "".
std::string Ext(std::string_view path);
bool IsAbs(std::string_view path);
// target relative to base, lexically; nullopt when it cannot be made (one is
// absolute and the other not, or base climbs above target with "..").
std::optional<std::string> Rel(std::string_view base, std::string_view target);
// Not empty, not absolute, and without ".." climbing out after cleaning.
bool IsLocal(std::string_view path);
// The elements of a slash-separated path, in order, empty ones included:
// "a//b/" gives "a", "", "b", "".
std::vector<std::string_view> SplitPath(std::string_view path);
// Whether every element of the relative path rel is a name: none is empty,
// "." or "..". The empty path has one empty element.
bool IsPlainRelative(std::string_view rel);
// Native separators to "/" and back; the identity on this system.
std::string ToSlash(std::string_view path);
std::string FromSlash(std::string_view path);

// One decoded code point and the bytes it took: U+FFFD with size 1 for each
// invalid byte (bad lead, truncated, overlong, surrogate, above U+10FFFF).
struct Rune {
  char32_t value;
  std::size_t size;
};
inline constexpr char32_t RuneError = 0xFFFD;
Rune DecodeRune(std::string_view s);
bool ValidUTF8(std::string_view s);
// Appends the UTF-8 encoding of r (U+FFFD for an invalid code point).
void AppendRune(std::string& out, char32_t r);

}  // namespace dornic::platform
