/*
 * Copies one lock Status into a flat lockData and renders that as JSON members, a text line or
 * KEY=VALUE pairs. Only newLockData looks at the Status; the renderers work from the copied
 * strings, and an empty string means there is nothing to show. corruptLockFailure stands apart: it
 * serves a record that did not parse, for which there is no Status to copy.
 */
#include "cli/lock_output.h"

#include <chrono>

#include "output/render.h"
#include "platform/rfc3339.h"

namespace dornic::cli {

std::string lockTime(lock::Time t) {
  // Dropped, not rounded: a lock taken at 09:30:00.9 was not taken at 09:30:01.
  return platform::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(t));
}

void to_json(nlohmann::ordered_json& j, const lockData& d) {
  j = nlohmann::ordered_json::object();
  j["lock"] = d.Lock;
  j["worktree"] = d.Worktree;
  auto optional = [&j](const char* key, const std::string& value) {
    if (!value.empty()) j[key] = value;
  };
  optional("holder", d.Holder);
  optional("purpose", d.Purpose);
  optional("host", d.Host);
  optional("user", d.User);
  optional("branch", d.Branch);
  optional("since", d.Since);
  optional("heartbeat", d.Heartbeat);
  j["stale"] = d.Stale;
  optional("token", d.Token);
  if (d.Orphaned) j["orphaned"] = true;
}

lockData newLockData(std::string_view state, const lock::Status& status, const std::string& token) {
  lockData d;
  d.Lock = std::string(state);
  d.Worktree = status.Key;
  d.Stale = status.IsStale;
  d.Orphaned = status.IsOrphaned;
  // Stopping here keeps both times empty. lockTime gives non-empty text even for an unset time, so
  // to_json would otherwise write "since" and "heartbeat" for a lock nobody holds.
  if (!status.IsHeld) return d;
  const lock::Record& r = status.Record;
  d.Holder = r.Holder;
  d.Purpose = r.Purpose;
  d.Host = r.Host;
  d.User = r.User;
  d.Branch = r.Branch;
  d.Since = lockTime(r.Since);
  d.Heartbeat = lockTime(r.Heartbeat);
  d.Token = token;
  return d;
}

std::string lockText(const lockData& d) {
  std::string out = d.Worktree + ": " + d.Lock;
  if (d.Orphaned) out += " (orphaned record of a removed worktree)";
  // The state word decides, not the fields: data built from a held status under "released" still
  // carries its holder and token.
  const bool isReleased = d.Lock == lockReleased;
  if (!d.Holder.empty() && !isReleased)
    out += fmt::format(" by {} since {} (heartbeat {}): {}", output::KVLineBreaks(d.Holder), d.Since, d.Heartbeat,
                       output::KVLineBreaks(d.Purpose));
  out += "\n";
  if (!d.Token.empty() && !isReleased) out += "token " + d.Token + "\n";
  return out;
}

std::vector<output::KVPair> lockPairs(const lockData& d) {
  return {{"LOCK", d.Lock},       {"HOLDER", d.Holder},       {"PURPOSE", d.Purpose},
          {"SINCE", d.Since},     {"HEARTBEAT", d.Heartbeat}, {"TOKEN", d.Token}};
}

output::Error corruptLockFailure(const std::string& path, const platform::Error& err) {
  std::string reason = err.Message();
  // With path "a/lock", the message "a/lock: bad time" becomes "bad time"; a message without that
  // prefix stays whole.
  if (const std::string prefix = path + ": "; reason.starts_with(prefix)) reason.erase(0, prefix.size());
  output::Error failure = output::Errorf(output::CodeInvalid, "the lock record cannot be read: {}", reason);
  failure.Path = path;
  failure.Hint = "dornic lock status, then dornic lock break";
  return failure;
}

}  // namespace dornic::cli
