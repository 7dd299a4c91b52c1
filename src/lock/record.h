#pragma once
// The lock record: the JSON object of a worktree's record file. It is
// written with two-space indentation, members in a fixed order, strings
// with "<", ">" and "&" escaped, and one final line feed; invalid UTF-8 is
// written as U+FFFD so that the record always reads back. Reading ignores
// unknown members and leaves missing ones empty; a member of the wrong type
// or a time that does not parse makes the record corrupt.

#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/rfc3339.h"

namespace dornic::lock {

using Time = platform::NanoTime;

// The holder process of a lock: "pid" and "started" (the creation time as
// decimal Unix nanoseconds).
struct HolderProcess {
  int PID = 0;
  std::string Started;
  bool operator==(const HolderProcess&) const = default;
};

struct Record {
  std::string Token;  // "sha256:" and the digest of the Lock token
  std::string Purpose;
  std::string Holder;
  std::string Host;
  std::string User;
  std::string Branch;  // empty on a detached head
  Time Since{};
  Time Heartbeat{};
  std::string Worktree = {};  // the worktree id of a linked worktree, else empty
  std::optional<HolderProcess> Process = {};
  bool operator==(const Record&) const = default;
};

// The record file's bytes, final line feed included.
std::string encodeRecord(const Record& record);

// The record in data. A failure names only the byte position or the member
// at fault, never the bytes of the record, which may hold a token.
platform::Result<Record> decodeRecord(std::string_view data);

}  // namespace dornic::lock
