/*
 * Computes hexadecimal digests and draws random bytes through one replaceable function object.
 * RandomBytes calls whatever that object holds, and SetRandomSource swaps it for the whole
 * process, without a lock.
 */
#include "platform/digest.h"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>

namespace dornic::platform {

std::string LowerHex(const unsigned char* data, std::size_t n) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The byte 0xAF gives "a" (10) from the high nibble, then "f" (15).
    out += hex[data[i] >> 4];
    out += hex[data[i] & 15];
  }
  return out;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return LowerHex(digest, sizeof digest);
}

namespace {

Result<> kernelRandomBytes(unsigned char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    // getrandom may fill less than was asked, so got tracks the progress and each round asks for
    // the rest.
    ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r > 0)
      got += static_cast<std::size_t>(r);
    else if (r < 0 && errno != EINTR)
      return Fail(Wrap(Errno(errno), "read random bytes"));
  }
  return {};
}

RandomSource& randomSource() {
  // Built on the first call, so it is ready even for code that runs during static initialisation.
  static RandomSource source = kernelRandomBytes;
  return source;
}

}  // namespace

Result<> RandomBytes(unsigned char* out, std::size_t n) { return randomSource()(out, n); }

RandomSource SetRandomSource(RandomSource source) {
  RandomSource former = std::move(randomSource());
  // Calling an empty std::function would throw, so the kernel's source takes its place.
  randomSource() = source ? std::move(source) : RandomSource(kernelRandomBytes);
  return former;
}

}  // namespace dornic::platform
