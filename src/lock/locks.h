#pragma once
// The Tree lock: an advisory claim that one agent session holds on one
// working tree while it edits. Every worktree of a repository (the main one
// and each linked one) has one lock slot, a JSON record in the directory
// "dornic/locks" of the git common directory, so that every worktree sees
// every other worktree's lock. A record is changed only under the guard, an
// exclusive byte-range lock on the key's ".lck" file; reads for display take
// no guard and, since records are replaced by a rename, never see a
// half-written one.
//
// A lock is answered with a Lock token, a random secret that the holder
// presents to renew, check or release it. The record keeps only the token's
// SHA-256 digest; the clear token is kept, for a non-empty purpose, in a
// kept token file (mode 0600) so that a restarted session can resume its
// lock by naming the same purpose. The holder process, recorded with its
// creation time, lets later runs under that same process renew the lock
// without the token.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lock/record.h"
#include "platform/error.h"
#include "proc/ancestry.h"

namespace dornic::store {
struct Store;
}

namespace dornic::lock {

using platform::Result;
using Duration = std::chrono::nanoseconds;

inline const platform::Error ErrCorruptRecord = platform::New("invalid lock record");
inline const platform::Error ErrNotHeld = platform::New("no lock is held on this worktree");

// "free", "held" or "stale"; an Overview also knows "unreadable" and
// "invalid".
using State = std::string;
inline const State StateFree = "free";
inline const State StateHeld = "held";
inline const State StateStale = "stale";
inline const State StateUnreadable = "unreadable";
inline const State StateInvalid = "invalid";

// One lock as read. Free: no record, no flag. Held: IsHeld (and IsStale
// when its heartbeat is older, or further in the future, than the TTL: a
// stale lock is still held). Orphaned: the record of a removed linked
// worktree, IsOrphaned alone; it holds no lock. Corrupt: IsCorrupt alone,
// only from Break. A record's token is always in digest form here: a record
// that still holds a clear token is read as its digest.
struct Status {
  std::string Key;
  lock::Record Record = {};
  std::string Token = {};  // the clear Lock token, only in the result of Acquire
  bool IsHeld = false;
  bool IsStale = false;
  bool IsCorrupt = false;
  bool IsOrphaned = false;

  // "free" when not held (an orphaned record too), "stale", else "held".
  lock::State State() const;
  // Whether the record names a holder process that is in the chain (same
  // id, same creation time).
  bool HeldBy(const std::vector<proc::Process>& chain) const;
};

// A lock held by another session (or by a token that does not match). Its
// text is "PATH: " followed by Problem(). The status it carries has no
// token member.
class HeldError : public platform::ErrorValue {
 public:
  HeldError(std::string path, lock::Status status, Duration age, Duration heartbeatAge)
      : Path(std::move(path)), Status(std::move(status)), Age(age), HeartbeatAge(heartbeatAge) {}
  std::string Message() const override;
  // "locked by HOLDER (PURPOSE) for AGE, heartbeat AGE ago[, stale]", the
  // ages in whole seconds written as 1h2m3s, 5m0s, 42s.
  std::string Problem() const;

  std::string Path;
  lock::Status Status;
  Duration Age;           // now minus "since", at least 0
  Duration HeartbeatAge;  // now minus "heartbeat", at least 0
};

// "PATH: no lock is held on this worktree"; answers to ErrNotHeld. The
// status it carries is the one read, so an orphaned record keeps its mark.
class NotHeldError : public platform::ErrorValue {
 public:
  NotHeldError(std::string path, lock::Status status) : Path(std::move(path)), Status(std::move(status)) {}
  std::string Message() const override;
  std::vector<platform::Error> Unwrap() const override { return {ErrNotHeld}; }
  std::string Path;
  lock::Status Status;
};

// A failed heartbeat renewal of the write check; reads and answers as Err.
class RenewalError : public platform::ErrorValue {
 public:
  explicit RenewalError(platform::Error err) : Err(std::move(err)) {}
  std::string Message() const override { return Err.Message(); }
  std::vector<platform::Error> Unwrap() const override { return {Err}; }
  platform::Error Err;
};

// One record that an Overview could not read; reads and answers as Err.
struct RecordProblem : public platform::ErrorValue {
  RecordProblem(std::string key, std::string path, lock::State state, platform::Error err)
      : Key(std::move(key)), Path(std::move(path)), State(std::move(state)), Err(std::move(err)) {}
  std::string Message() const override { return Err.Message(); }
  std::vector<platform::Error> Unwrap() const override { return {Err}; }
  std::string Key;
  std::string Path;
  lock::State State;  // "unreadable" or "invalid"
  platform::Error Err;
};

// What an acquire records. CurrentClaim fills all but Process; the caller
// names the holder process, Anchor of its ancestry, or none.
struct Claim {
  std::string Purpose = {};
  std::string Holder = {};
  std::string Host = {};
  std::string User = {};
  std::string Branch = {};
  std::optional<proc::Process> Process = {};
};

// Every lock of the repository seen from one worktree.
struct Overview {
  std::vector<Status> Locks;    // held (fresh or stale), in key order
  std::vector<Status> Orphans;  // orphaned records, in key order
  std::string Key;              // the viewing worktree's key
  lock::State State = StateFree;
  Status Own;                             // only Key set when it has no record
  std::vector<RecordProblem> Problems;    // in key order
};

// The claim of this machine and user for worktreeRoot: the host name
// ("reading host name: CAUSE"), the current branch (git's failure as it
// is), the user from USER or else USERNAME (trimmed), and the holder:
// holder when given, else "USER@HOST", else the host.
Result<Claim> CurrentClaim(const std::string& worktreeRoot, const std::string& purpose, const std::string& holder);

// The lock store of one repository. The operations take the worktree key
// first; the lower-case ones are the steps they are built from.
struct Locks {
  std::string commonDir;
  std::string dir;  // commonDir/dornic/locks
  Duration ttl{};

  std::string RecordPath(const std::string& key) const;  // dir/KEY.json

  // Takes or resumes the lock. A held lock whose token matches the given
  // token is resumed (same token and "since", the rest of the claim
  // replaced); a free lock, an orphaned record, or a stale lock when
  // isTakeStale is set is taken with a new token; any other held lock fails
  // with a HeldError. The Status carries the clear token; the bool tells a
  // resume.
  Result<std::pair<Status, bool>> Acquire(const std::string& key, const Claim& claim, const std::string& token,
                                          bool isTakeStale) const;
  // Renews the heartbeat of a lock held with token (rewriting a clear
  // token in the record as its digest): NotHeldError, carrying the status
  // read, on a free lock or an orphaned record; HeldError when the token
  // does not match.
  Result<Status> Touch(const std::string& key, const std::string& token) const;
  // Renews the heartbeat of a lock whose holder process is in chain.
  Result<Status> TouchHolder(const std::string& key, const std::vector<proc::Process>& chain) const;
  // Frees a lock held with token and removes the kept token files holding
  // that token; a free lock succeeds. The status is the one before.
  Result<Status> Release(const std::string& key, const std::string& token) const;
  // Frees the lock whoever holds it, a corrupt record too, and removes
  // every kept token file of the key. The status is the one before.
  Result<Status> Break(const std::string& key) const;
  // The lock as it is now, without the guard.
  Result<Status> Read(const std::string& key) const;
  // Read, failing with a HeldError for a held lock whose token does not
  // match.
  Result<Status> Check(const std::string& key, const std::string& token) const;
  // Every lock of the repository; one bad record never fails it.
  Result<lock::Overview> Overview(const std::string& key) const;

  // The token a run presents: token when given or when the purpose is
  // empty, else the token kept for the purpose (empty when none).
  Result<std::string> SessionToken(const std::string& key, const std::string& token, const std::string& purpose) const;
  // The kept token that matches the lock current describes; empty when the
  // lock is not held or no kept file matches.
  Result<std::string> KeptToken(const Status& current) const;

  // The record of key classified at now: free, held (stale or not),
  // orphaned; a corrupt record fails answering to ErrCorruptRecord.
  Result<Status> read(const std::string& key, Time now) const;
  Result<> write(const std::string& key, const Record& record) const;
  Result<> remove(const std::string& key) const;
  // Runs body under the guard of key with the instant read after taking it.
  Result<> withGuard(const std::string& key, const std::function<Result<>(Time now)>& body) const;
  // The git directory of the linked worktree of key, when key names one.
  std::optional<std::string> linkedGitDir(const std::string& key) const;
  Result<bool> isOrphaned(const std::string& key, const Record& record) const;
  // A HeldError for current at now, and the NotHeldError of a current
  // status that is not held; neither carries the token or its digest.
  HeldError heldError(const Status& current, Time now) const;
  NotHeldError notHeldError(const Status& current) const;

  // Kept token files.
  std::string tokenPath(const std::string& key, const std::string& purpose) const;
  Result<> writeTokenFile(const std::string& key, const std::string& token, const std::string& purpose) const;
  Result<std::vector<std::string>> tokenFilePaths(const std::string& key) const;
  Result<> removeTokenFiles(const std::string& key, const std::string& token, const std::string& keptPath) const;
  Result<> removeAllTokenFiles(const std::string& key) const;
  Result<> keepToken(const std::string& key, const Status& current, const std::string& cleartext,
                     const std::string& purpose, bool isResume) const;

 private:
  Result<> renew(const std::string& key, const std::function<bool(const Status&)>& isHolder,
                 const std::string& token, Status& out) const;
};

std::shared_ptr<const Locks> Open(const std::string& gitCommonDir, Duration ttl);

// "_main" when the cleaned paths are equal, else "wt-" and the base name of
// gitDir.
std::string WorktreeKey(const std::string& gitDir, const std::string& gitCommonDir);

// The write groups of a run: each the Issue ids one write touched (a move
// gives the old and the new id; a Note or store write an empty group).
using WriteGroups = std::vector<std::vector<std::string>>;
using ChainFunc = std::function<std::vector<proc::Process>()>;

// The lock handle of one working tree.
struct Worktree {
  std::shared_ptr<const Locks> locks;
  std::string key;

  Result<std::pair<Status, bool>> Acquire(const Claim& claim, const std::string& token, bool isTakeStale) const;
  Result<Status> Touch(const std::string& token) const;
  Result<Status> TouchHolder(const std::vector<proc::Process>& chain) const;
  Result<Status> Release(const std::string& token) const;
  Result<Status> Break() const;
  Result<Status> Read() const;
  Result<Status> Check(const std::string& token) const;
  Result<lock::Overview> Overview() const;
  Result<std::string> SessionToken(const std::string& token, const std::string& purpose) const;
  Result<std::string> KeptToken(const Status& current) const;
  std::string RecordPath() const;

  // The write check after a run's writes: no lock or an orphaned record
  // warns nothing; a lock whose holder process is in the caller's chain
  // (asked of chain once, only when the record names a process) gets its
  // heartbeat renewed and warns nothing; any other held lock is the
  // warning unless every write group names the lock's purpose. An
  // unreadable record is the failure; a renewal that fails otherwise is a
  // RenewalError.
  Result<std::optional<HeldError>> CheckWrites(const ChainFunc& chain, const WriteGroups& writes) const;
};

Worktree ForWorktree(const store::Store& store);

// Staleness: the heartbeat lies more than ttl before or after now.
bool isStale(Time heartbeat, Time now, Duration ttl);

// The worktree id in gitDir/dornic/worktree-id, trimmed; empty when missing.
Result<std::string> readWorktreeID(const std::string& gitDir);

// A lock age for display: whole minutes below an hour ("0m", "59m"), else
// hours and minutes ("1h05m", "26h00m"); a negative age counts as 0.
std::string AgeText(Duration age);

// A duration rounded to whole seconds (halves away from zero) as
// "1h2m3s", "5m0s", "42s", "0s".
std::string secondsText(Duration d);

// The current instant, to the nanosecond, in UTC.
Time clockNow();

}  // namespace dornic::lock
