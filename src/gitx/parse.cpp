/*
 * Cuts text into views without copying it, so the text must outlive the results. The nulRecords
 * function builds on split and filters out its empty segments; fields skips runs of white space
 * directly.
 */
#include "gitx/parse.h"

namespace dornic::gitx {

namespace {
constexpr std::string_view kSpace = " \t\n\v\f\r";
}

std::string_view trimSpace(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  // The last search cannot fail, since b has already found a character to keep.
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

std::string_view trimRight(std::string_view s, std::string_view chars) {
  std::size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    std::size_t i = s.find(sep);
    // Without a further separator i is npos and the rest becomes the last segment: "a,b," at ','
    // gives "a", "b" and "".
    out.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return out;
    s.remove_prefix(i + 1);
  }
}

std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = s.find_first_not_of(kSpace); i != std::string_view::npos; i = s.find_first_not_of(kSpace, i)) {
    std::size_t e = s.find_first_of(kSpace, i);
    out.push_back(s.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
    // When the last field reaches the end, i becomes npos, the next search finds nothing and the
    // loop ends.
    i = e;
  }
  return out;
}

std::vector<std::string_view> nulRecords(std::string_view s) {
  if (s.ends_with('\0')) s.remove_suffix(1);
  std::vector<std::string_view> out;
  for (std::string_view p : split(s, '\0'))
    if (!p.empty()) out.push_back(p);
  return out;
}

}  // namespace dornic::gitx
