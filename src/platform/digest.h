#pragma once
// Hashes and random bytes shared by the packages: the SHA-256 digest of a
// text as 64 lowercase hexadecimal digits, and bytes from the kernel's
// random source.

#include <cstddef>
#include <string>
#include <string_view>

namespace dornic::platform {

// The n bytes at data as 2n lowercase hexadecimal digits, high nibble first.
std::string LowerHex(const unsigned char* data, std::size_t n);

// The SHA-256 digest of text as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view text);

// Fills n bytes at out from getrandom, retried on EINTR; a kernel without
// getrandom falls back to the library's device source.
void RandomBytes(unsigned char* out, std::size_t n);

}  // namespace dornic::platform
