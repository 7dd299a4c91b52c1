// The operations on a worktree's lock: take, resume, renew, release, break,
// read, check, the overview of every worktree, and the write check.

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "gitx/history.h"
#include "gitx/parse.h"
#include "lock/locks.h"
#include "lock/paths.h"
#include "lock/token.h"
#include "nodefile/atomic_write.h"
#include "nodefile/fileinfo.h"
#include "platform/path.h"

namespace dornic::lock {

namespace {

using platform::Error;
using platform::Fail;

// Packs the typed HeldError into the general Error that a Result carries. CheckWrites gets it back
// out with platform::As<HeldError>.
Error heldFailure(const Locks& locks, const Status& current, Time now) {
  return Error::Make<HeldError>(locks.heldError(current, now));
}

// The worktree id of a linked worktree, made on its first acquire; empty for
// the main worktree.
Result<std::string> ensureWorktreeID(const Locks& locks, const std::string& key) {
  auto gitDir = locks.linkedGitDir(key);
  if (!gitDir) return std::string();
  auto id = readWorktreeID(*gitDir);
  // Both a failed read and an id that already exists return here. An existing id must not be
  // replaced: isOrphaned compares it with the id in the record, so a new value would orphan a lock
  // that is still held.
  if (!id || !id->empty()) return id;
  auto fresh = randomHex();
  if (!fresh) return Fail(platform::Wrap(fresh.error(), "generating worktree id"));
  std::string dornicDir = *gitDir + "/dornic";
  // The directory may be there without a usable id file, so EEXIST counts as success.
  if (::mkdir(dornicDir.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail(platform::Wrap(platform::Errno(errno), dornicDir));
  if (auto w = nodefile::WriteFileAtomic(dornicDir + "/worktree-id", *fresh + "\n"); !w) return Fail(w.error());
  return fresh;
}

// Whether every write group names the purpose; no groups at all warn nothing.
bool writesOnly(const WriteGroups& writes, const std::string& purpose) {
  // For the groups {a, b} and {a}, purpose "a" gives true and "b" fails on the second group. An
  // empty group names no purpose and gives false.
  for (const auto& group : writes) {
    bool found = false;
    for (const auto& id : group) found = found || id == purpose;
    if (!found) return false;
  }
  return true;
}

}  // namespace

// Reading, deciding and writing happen in one withGuard call, so that two callers cannot both find
// the key free and both take it. The returned Status carries the clear token next to a record that
// holds only its digest; the bool tells a resume from a new take.
Result<std::pair<Status, bool>> Locks::Acquire(const std::string& key, const Claim& claim, const std::string& token,
                                               bool isTakeStale) const {
  Status result;
  bool resumed = false;
  auto done = withGuard(key, [&](Time now) -> Result<> {
    auto current = read(key, now);
    if (!current) return Fail(current.error());
    std::string tok;
    // The token is compared before staleness matters, so a holder resumes its own stale lock
    // without isTakeStale. An orphaned record has IsHeld false and is taken like a free key by the
    // next branch.
    if (current->IsHeld && tokenMatches(current->Record.Token, token)) {
      tok = token;
      resumed = true;
    } else if (!current->IsHeld || (current->IsStale && isTakeStale)) {
      auto fresh = newToken();
      if (!fresh) return Fail(fresh.error());
      tok = std::move(*fresh);
    } else {
      return Fail(heldFailure(*this, *current, now));
    }
    auto id = ensureWorktreeID(*this, key);
    if (!id) return Fail(id.error());
    Record rec;
    rec.Token = digestToken(tok);
    rec.Purpose = claim.Purpose;
    rec.Holder = claim.Holder;
    rec.Host = claim.Host;
    rec.User = claim.User;
    rec.Branch = claim.Branch;
    // A lock taken at 10:00 and resumed at 10:30 keeps Since 10:00 and gets Heartbeat 10:30. A new
    // take, also one over a stale lock, starts at now. The other claim fields are replaced even on
    // a resume.
    rec.Since = resumed ? current->Record.Since : now;
    rec.Heartbeat = now;
    rec.Worktree = *id;
    if (claim.Process) rec.Process = HolderProcess{claim.Process->PID, claim.Process->Started};
    // Comes before the write, so that a failure here leaves the record file as it was.
    if (auto k = keepToken(key, *current, tok, claim.Purpose, resumed); !k) return k;
    if (auto w = write(key, rec); !w) return w;
    result = Status{.Key = key, .Record = rec, .Token = tok, .IsHeld = true};
    return {};
  });
  if (!done) return Fail(done.error());
  return std::pair{result, resumed};
}

// The common part of Touch and TouchHolder, which differ in how isHolder recognises the caller.
// Staleness is not tested: a holder whose heartbeat has lapsed can still renew while its record
// stands. out is set only after the write succeeded.
Result<> Locks::renew(const std::string& key, const std::function<bool(const Status&)>& isHolder,
                      const std::string& token, Status& out) const {
  return withGuard(key, [&](Time now) -> Result<> {
    auto current = read(key, now);
    if (!current) return Fail(current.error());
    if (!current->IsHeld) return Fail(Error::Make<NotHeldError>(notHeldError(*current)));
    if (!isHolder(*current)) return Fail(heldFailure(*this, *current, now));
    Record rec = current->Record;
    // TouchHolder passes an empty token, and the digest from the record is then kept. Digesting
    // the empty token instead would shut out the holder's real one.
    if (!token.empty()) rec.Token = digestToken(token);
    rec.Heartbeat = now;
    if (auto w = write(key, rec); !w) return w;
    out = Status{.Key = key, .Record = rec, .IsHeld = true};
    return {};
  });
}

Result<Status> Locks::Touch(const std::string& key, const std::string& token) const {
  Status out;
  auto isHolder = [&](const Status& s) { return tokenMatches(s.Record.Token, token); };
  if (auto r = renew(key, isHolder, token, out); !r) return Fail(r.error());
  return out;
}

Result<Status> Locks::TouchHolder(const std::string& key, const std::vector<proc::Process>& chain) const {
  Status out;
  auto isHolder = [&](const Status& s) { return s.HeldBy(chain); };
  if (auto r = renew(key, isHolder, std::string(), out); !r) return Fail(r.error());
  return out;
}

Result<Status> Locks::Release(const std::string& key, const std::string& token) const {
  Status out;
  auto done = withGuard(key, [&](Time now) -> Result<> {
    auto current = read(key, now);
    if (!current) return Fail(current.error());
    // A key that is not held skips the token test, so releasing it is not refused.
    if (current->IsHeld && !tokenMatches(current->Record.Token, token)) return Fail(heldFailure(*this, *current, now));
    // Copied before the removal, so the caller learns which lock was there.
    out = *current;
    // An orphaned record is not held and stays on disk here; Break does remove it.
    if (current->IsHeld)
      if (auto r = remove(key); !r) return r;
    return removeTokenFiles(key, token, std::string());
  });
  if (!done) return Fail(done.error());
  return out;
}

Result<Status> Locks::Break(const std::string& key) const {
  Status out;
  auto done = withGuard(key, [&](Time now) -> Result<> {
    auto current = read(key, now);
    // Break asks for no token and must also clear a record that cannot be decoded, so corruption
    // is let through and reported as IsCorrupt. Other read failures still stop it before anything
    // is removed.
    if (!current && !platform::Is(current.error(), ErrCorruptRecord)) return Fail(current.error());
    out = current ? *current : Status{.Key = key, .IsCorrupt = true};
    if (auto r = remove(key); !r) return r;
    return removeAllTokenFiles(key);
  });
  if (!done) return Fail(done.error());
  return out;
}

Result<Status> Locks::Read(const std::string& key) const { return read(key, clockNow()); }

// Takes no guard and writes nothing, so the answer may be out of date when the caller acts on it.
// Another holder's stale lock still fails as held.
Result<Status> Locks::Check(const std::string& key, const std::string& token) const {
  Time now = clockNow();
  auto current = read(key, now);
  if (!current) return current;
  if (current->IsHeld && !tokenMatches(current->Record.Token, token)) return Fail(heldFailure(*this, *current, now));
  return current;
}

Result<lock::Overview> Locks::Overview(const std::string& key) const {
  auto entries = nodefile::ReadDir(dir);
  std::vector<std::string> keys;
  if (!entries) {
    // The directory is made by the first guarded operation. Until then the key list stays empty
    // and the overview shows no locks.
    if (!platform::Is(entries.error(), platform::ErrNotExist)) return Fail(pathFailure(dir, entries.error()));
  } else {
    for (const auto& e : *entries) {
      std::string_view name = e.name;
      // "wt-feat.json" yields the key "wt-feat". The guard files end in ".lck" and drop out by
      // their suffix.
      if (name.size() < 5 || !name.ends_with(".json") || name.starts_with(".")) continue;
      std::string k(name.substr(0, name.size() - 5));
      // A directory in the place of the own record shows as unreadable.
      if (e.IsDir() && k != key) continue;
      keys.push_back(std::move(k));
    }
  }
  // Directory order is not fixed; sorting gives the result lists a stable order by key.
  std::sort(keys.begin(), keys.end());
  lock::Overview ov;
  ov.Key = key;
  ov.Own = Status{.Key = key};
  for (const auto& k : keys) {
    bool own = k == key;
    // A bad record becomes an entry in Problems instead of failing the whole overview. A record
    // removed since the listing reads as free and lands in no list.
    auto st = Read(k);
    if (!st) {
      State state = platform::Is(st.error(), ErrCorruptRecord) ? StateInvalid : StateUnreadable;
      ov.Problems.emplace_back(k, RecordPath(k), state, st.error());
      if (own) ov.State = state;
    } else if (st->IsOrphaned) {
      ov.Orphans.push_back(*st);
      if (own) ov.Own = *st;
    } else if (st->IsHeld) {
      ov.Locks.push_back(*st);
      if (own) {
        ov.Own = *st;
        ov.State = st->State();
      }
    }
  }
  return ov;
}

Result<Claim> CurrentClaim(const std::string& worktreeRoot, const std::string& purpose, const std::string& holder) {
  // The array starts zeroed and gethostname is given one byte less than its size, so the name is
  // terminated even when it is cut.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0)
    return Fail(platform::Wrap(platform::Errno(errno), "reading host name"));
  auto branch = gitx::CurrentBranch(worktreeRoot);
  if (!branch) return Fail(branch.error());
  Claim c;
  c.Purpose = purpose;
  c.Host = host;
  c.Branch = *branch;
  for (const char* name : {"USER", "USERNAME"}) {
    const char* v = std::getenv(name);
    // A variable that is unset or blank is passed over, so USERNAME counts only when USER gives
    // nothing.
    std::string_view user = gitx::trimSpace(v ? v : "");
    if (!user.empty()) {
      c.User = std::string(user);
      break;
    }
  }
  // User "ann" on host "box" gives "ann@box"; without a user the host stands alone.
  c.Holder = !holder.empty() ? holder : !c.User.empty() ? c.User + "@" + c.Host : c.Host;
  return c;
}

Result<std::optional<HeldError>> Worktree::CheckWrites(const ChainFunc& chain, const WriteGroups& writes) const {
  // The empty token matches no record, so success means that nobody holds the key, and the
  // caller's own lock also arrives as a HeldError.
  auto st = locks->Check(key, std::string());
  if (st) return std::nullopt;
  auto* held = platform::As<HeldError>(st.error());
  if (!held) return Fail(st.error());
  HeldError warning = *held;
  // chain is called only when the record names a process to compare with.
  if (held->Status.Record.Process) {
    std::vector<proc::Process> c = chain();
    if (held->Status.HeldBy(c)) {
      auto renewed = locks->TouchHolder(key, c);
      // The lock can change between the unguarded Check and the guarded renewal. Renewed or gone
      // means no warning; a lock now held by someone else is warned about with its new holder.
      if (renewed || platform::As<NotHeldError>(renewed.error())) return std::nullopt;
      auto* changed = platform::As<HeldError>(renewed.error());
      if (!changed) return Fail(Error::Make<RenewalError>(renewed.error()));
      warning = *changed;
    }
  }
  // Uses the purpose of the lock in warning, which may be the one found during the renewal.
  if (writesOnly(writes, warning.Status.Record.Purpose)) return std::nullopt;
  return warning;
}

// This and the methods below pass on to Locks with this worktree's own key.
Result<std::pair<Status, bool>> Worktree::Acquire(const Claim& claim, const std::string& token,
                                                  bool isTakeStale) const {
  return locks->Acquire(key, claim, token, isTakeStale);
}
Result<Status> Worktree::Touch(const std::string& token) const { return locks->Touch(key, token); }
Result<Status> Worktree::TouchHolder(const std::vector<proc::Process>& chain) const {
  return locks->TouchHolder(key, chain);
}
Result<Status> Worktree::Release(const std::string& token) const { return locks->Release(key, token); }
Result<Status> Worktree::Break() const { return locks->Break(key); }
Result<Status> Worktree::Read() const { return locks->Read(key); }
Result<Status> Worktree::Check(const std::string& token) const { return locks->Check(key, token); }
Result<lock::Overview> Worktree::Overview() const { return locks->Overview(key); }
Result<std::string> Worktree::SessionToken(const std::string& token, const std::string& purpose) const {
  return locks->SessionToken(key, token, purpose);
}
Result<std::string> Worktree::KeptToken(const Status& current) const { return locks->KeptToken(current); }
std::string Worktree::RecordPath() const { return locks->RecordPath(key); }

}  // namespace dornic::lock
