#pragma once
// Hashes and random bytes shared by the packages: the SHA-256 digest of a
// text as 64 lowercase hexadecimal digits, and bytes from the kernel's
// random source.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::platform {

// The n bytes at data as 2n lowercase hexadecimal digits, high nibble first.
std::string LowerHex(const unsigned char* data, std::size_t n);

// The SHA-256 digest of text as 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view text);

// Fills n bytes at out, or fails without a usable byte.
using RandomSource = std::function<Result<>(unsigned char* out, std::size_t n)>;

// Fills n bytes at out from the random source: by default getrandom,
// retried on EINTR, whose failure is "read random bytes: <cause>".
Result<> RandomBytes(unsigned char* out, std::size_t n);

// Puts source in place of the random source (an empty one brings the
// kernel's back) and returns the one it replaced, so tests can make the
// source fail. Not to be called while another thread draws random bytes.
RandomSource SetRandomSource(RandomSource source);

}  // namespace dornic::platform
