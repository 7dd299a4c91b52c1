#pragma once
// Closeness of names to a typed word, for did-you-mean proposals: the edit
// distance of the lower-cased texts, prefixes, and words shared between
// hyphen-separated names. Pure functions on text.

#include <string>
#include <string_view>
#include <vector>

namespace dornic::nearest {

// The largest edit distance at which a name counts as near.
inline constexpr int SuggestionDistance = 2;
// The most names Ranked returns.
inline constexpr std::size_t maxIDSuggestions = 3;
// The fewest letters a typed word needs to count as a shared word.
inline constexpr int minSharedWordLetters = 3;

// The Levenshtein distance (unit costs) between the full lower-case forms of
// the two texts, counted in code points: "Show" and "show" are 0 apart,
// "shwo" and "show" 2.
int EditDistance(std::string_view left, std::string_view right);

// Whether candidate is within SuggestionDistance of typed, or begins with it
// ignoring case. The empty typed text is near everything.
bool IsNear(std::string_view typed, std::string_view candidate);

// The candidate with the smallest EditDistance to word; the earliest wins a
// tie. candidates must not be empty.
std::string Closest(std::string_view word, const std::vector<std::string>& candidates);

// At most maxIDSuggestions names that are within SuggestionDistance of typed
// or share a hyphen-separated word of at least minSharedWordLetters letters
// with it: nearest first, then more shared words, then in byte order.
std::vector<std::string> Ranked(std::string_view typed, const std::vector<std::string>& names);

// The number of distinct words of typed (split at "-", lower-cased) with at
// least minSharedWordLetters letters that are also words of name.
int sharedWordCount(std::string_view typed, std::string_view name);
// The number of Unicode letters in word.
int letterCount(std::string_view word);

}  // namespace dornic::nearest
