#pragma once
// Small text helpers for reading git's output: trimming and splitting by
// fixed separators. Segments are views into the text they came from.

#include <string_view>
#include <vector>

namespace dornic::gitx {

// Without leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string_view trimSpace(std::string_view s);
// Without every trailing character that is in chars.
std::string_view trimRight(std::string_view s, std::string_view chars);
// The segments between each sep; "" gives one empty segment.
std::vector<std::string_view> split(std::string_view s, char sep);
// The non-empty runs between ASCII white space.
std::vector<std::string_view> fields(std::string_view s);
// Output of a -z listing: one NUL at the end removed, split at NUL, empty
// segments dropped.
std::vector<std::string_view> nulRecords(std::string_view s);

}  // namespace dornic::gitx
