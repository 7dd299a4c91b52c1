#pragma once
// One Tree lock in the three output forms: the JSON record, the text line
// and the KEY=VALUE pairs, all built from one lock Status. The lock
// commands, start, finish and prime print locks through these, and a lock
// record that does not parse fails through corruptLockFailure.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lock/locks.h"
#include "output/error.h"
#include "output/result.h"

namespace dornic::cli {

// State words beyond the lock's own free, held and stale.
inline constexpr std::string_view lockAcquired = "acquired";
inline constexpr std::string_view lockResumed = "resumed";
inline constexpr std::string_view lockReleased = "released";

// The lock as printed. The holder fields, the times and the token are set
// only for a held status; the times are UTC with whole seconds.
struct lockData {
  std::string Lock;  // the state word
  std::string Worktree;
  std::string Holder;
  std::string Purpose;
  std::string Host;
  std::string User;
  std::string Branch;
  std::string Since;
  std::string Heartbeat;
  bool Stale = false;
  std::string Token;
  bool Orphaned = false;
};

// Members in declaration order; empty texts and a false "orphaned" left out,
// "stale" always written.
void to_json(nlohmann::ordered_json& j, const lockData& d);

// The data of status under the state word; token counts only for a held
// status.
lockData newLockData(std::string_view state, const lock::Status& status, const std::string& token);

// "KEY: STATE", " (orphaned record of a removed worktree)" for an orphan,
// the holder part " by HOLDER since SINCE (heartbeat HEARTBEAT): PURPOSE"
// unless released, a line feed, then "token TOKEN\n" when a token is set and
// the lock was not released. Line breaks in the holder and the purpose
// become blanks, so the lock stays on one line.
std::string lockText(const lockData& d);

// LOCK, HOLDER, PURPOSE, SINCE, HEARTBEAT and TOKEN, always all six.
std::vector<output::KVPair> lockPairs(const lockData& d);

// The failure of a lock record at path that does not parse: code invalid,
// "the lock record cannot be read: " and err's text without a leading
// "PATH: ", the path, and the hint to look and then break the lock.
output::Error corruptLockFailure(const std::string& path, const platform::Error& err);

// A lock time in UTC RFC 3339 with its fraction dropped.
std::string lockTime(lock::Time t);

}  // namespace dornic::cli
