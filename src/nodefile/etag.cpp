/*
 * Folds each byte into a 64-bit state by xor, then multiply, and writes that state out as
 * hexadecimal text.
 */
#include "nodefile/etag.h"

#include <cstdint>

namespace dornic::nodefile {

std::string ETag(std::string_view data) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char b : data) {
    h ^= b;
    h *= 0x100000001b3ULL;
  }
  std::string out(16, '0');
  constexpr char kHex[] = "0123456789abcdef";
  // Filled from the last digit backwards, so leading zeros stay.
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 0xF];
  return out;
}

}  // namespace dornic::nodefile
