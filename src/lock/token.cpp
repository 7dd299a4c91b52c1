/*
 * Makes lock tokens, compares them with what a record stores, and reads the names and contents of
 * kept token files. Nothing here touches the disk or keeps state. Locks::Acquire draws a token and
 * stores its digest, and later calls go through tokenMatches.
 */
#include "lock/token.h"

#include "platform/digest.h"

namespace dornic::lock {

platform::Result<std::string> randomHex() {
  unsigned char bytes[16];
  if (auto drawn = platform::RandomBytes(bytes, sizeof bytes); !drawn) return platform::Fail(drawn.error());
  return platform::LowerHex(bytes, sizeof bytes);
}

platform::Result<std::string> newToken() {
  auto token = randomHex();
  if (!token) return platform::Fail(platform::Wrap(token.error(), "generating lock token"));
  return token;
}

std::string digestToken(std::string_view token) { return "sha256:" + platform::Sha256Hex(token); }

bool tokenMatches(std::string_view stored, std::string_view presented) {
  if (presented.empty()) return false;
  std::string digest;
  if (stored.size() >= 7 && stored.starts_with("sha256:")) {
    // A presented value is always digested for a digest record, so showing the stored digest
    // itself does not match.
    digest = digestToken(presented);
    presented = digest;
  }
  if (stored.size() != presented.size()) return false;
  unsigned char diff = 0;
  // Differences are collected without an early exit, so the time does not tell where the first one
  // is.
  for (std::size_t i = 0; i < stored.size(); ++i)
    diff |= static_cast<unsigned char>(stored[i] ^ presented[i]);
  return diff == 0;
}

std::optional<std::pair<std::string, std::string>> parseTokenFile(std::string_view data) {
  // "abc\nwork\n" gives "abc" and "work". Further line feeds inside the purpose are kept.
  std::size_t nl = data.find('\n');
  if (nl == std::string_view::npos || nl == 0) return std::nullopt;
  std::string_view purpose = data.substr(nl + 1);
  if (purpose.ends_with('\n')) purpose.remove_suffix(1);
  return std::pair{std::string(data.substr(0, nl)), std::string(purpose)};
}

bool isTokenFileOf(std::string_view name, std::string_view key) {
  constexpr std::string_view suffix = ".token";
  // For the key "wt-a" the length must be 4 + 1 + 64 + 6 = 75. This keeps out files of a longer
  // key such as "wt-a.b" and makes the index below valid.
  if (name.size() != key.size() + 1 + 64 + suffix.size()) return false;
  if (!name.starts_with(key) || name[key.size()] != '.' || !name.ends_with(suffix)) return false;
  for (char c : name.substr(key.size() + 1, 64))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace dornic::lock
