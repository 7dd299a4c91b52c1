#pragma once
// Lock tokens and the kept token file format. A token is 16 random bytes as
// 32 lowercase hexadecimal digits; a record holds only its digest,
// "sha256:" and 64 hexadecimal digits. A kept token file, named
// "KEY.<SHA-256 of the purpose>.token", holds the clear token, a line feed,
// the purpose and a line feed.

#include <string>
#include <string_view>
#include <optional>
#include <utility>

#include "platform/error.h"

namespace dornic::lock {

// 16 random bytes as 32 lowercase hexadecimal digits: Lock tokens and
// worktree ids; a failing random source is returned as it is.
platform::Result<std::string> randomHex();
// randomHex with its failure as "generating lock token: <cause>".
platform::Result<std::string> newToken();

// "sha256:" and the SHA-256 of the token as 64 lowercase hexadecimal digits.
std::string digestToken(std::string_view token);

// Whether presented is the token that stored holds: an empty presented
// token never matches; a stored "sha256:" digest is compared with the
// presented token's digest, any other stored value with the token itself;
// equal lengths, then a compare in constant time.
bool tokenMatches(std::string_view stored, std::string_view presented);

// The token and purpose of a kept token file: split at the first line feed,
// one final line feed dropped from the purpose. None without a line feed or
// with an empty token.
std::optional<std::pair<std::string, std::string>> parseTokenFile(std::string_view data);

// Whether name is "KEY." followed by exactly 64 lowercase hexadecimal
// digits and ".token".
bool isTokenFileOf(std::string_view name, std::string_view key);

}  // namespace dornic::lock
