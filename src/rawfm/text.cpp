#include "rawfm/text.h"

#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::rawfm {
namespace {

// Whether s starts with a white space character; its size in *n.
bool leadingSpace(std::string_view s, std::size_t* n) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    *n = 1;
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  platform::Rune r = platform::DecodeRune(s);
  *n = r.size;
  return r.size > 1 && platform::IsSpace(r.value);
}

// The size of the white space character that ends s, or 0.
std::size_t trailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  auto c = static_cast<unsigned char>(s.back());
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
  // A multi-byte character starts at most four bytes back, at a lead byte.
  for (std::size_t k = 2; k <= 4 && k <= s.size(); ++k) {
    auto b = static_cast<unsigned char>(s[s.size() - k]);
    if ((b & 0xC0) == 0x80) continue;
    platform::Rune r = platform::DecodeRune(s.substr(s.size() - k));
    return r.size == k && platform::IsSpace(r.value) ? k : 0;
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  std::size_t n = 0;
  while (leadingSpace(s, &n)) s.remove_prefix(n);
  while (std::size_t k = trailingSpace(s)) s.remove_suffix(k);
  return s;
}

}  // namespace dornic::rawfm
