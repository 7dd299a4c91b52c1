// Where the lock files live, how a record is read and classified, written
// and removed, the guard around every change, and the error texts.

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <fmt/format.h>

#include "gitx/parse.h"
#include "lock/locks.h"
#include "lock/paths.h"
#include "lock/token.h"
#include "nodefile/atomic_write.h"
#include "nodefile/filelock.h"
#include "nodefile/read.h"
#include "nodefile/sys.h"
#include "platform/path.h"
#include "store/store.h"

namespace dornic::lock {

using platform::Error;
using platform::Fail;

// A PathError already names its path, so only its cause is wrapped; other errors are wrapped
// whole.
Error pathFailure(const std::string& path, const Error& err) {
  auto* p = platform::As<platform::PathError>(err);
  return platform::Wrap(p ? p->cause : err, path);
}

// Only sets up the paths and the ttl, without touching the disk. The directory lies under the
// common git directory, so all worktrees of a repository share it and can see each other's locks.
std::shared_ptr<const Locks> Open(const std::string& gitCommonDir, Duration ttl) {
  auto l = std::make_shared<Locks>();
  l->commonDir = gitCommonDir;
  l->dir = platform::JoinPath({gitCommonDir, "dornic", "locks"});
  l->ttl = ttl;
  return l;
}

// With the common directory "/r/.git", the git directory "/r/.git/worktrees/feat" gives "wt-feat"
// and "/r/.git" itself gives "_main". Both paths are cleaned first, so that a different spelling
// of the same path does not make the main worktree look linked. linkedGitDir reverses this
// mapping.
std::string WorktreeKey(const std::string& gitDir, const std::string& gitCommonDir) {
  std::string a = platform::Clean(gitDir);
  if (a == platform::Clean(gitCommonDir)) return "_main";
  return "wt-" + platform::Base(a);
}

Worktree ForWorktree(const store::Store& st) {
  return Worktree{Open(st.GitCommonDir, st.Config.Lock.TTL), WorktreeKey(st.GitDir, st.GitCommonDir)};
}

std::string Locks::RecordPath(const std::string& key) const { return dir + "/" + key + ".json"; }

Time clockNow() {
  // The wall clock is needed because times are stored in files and compared by other processes,
  // also after a restart.
  struct timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return Time(Duration(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
}

// Works in both directions: with a ttl of 10 minutes, a heartbeat 11 minutes old is stale, and so
// is one 11 minutes in the future, which a clock set back can leave behind. Exactly 10 minutes is
// not stale.
bool isStale(Time heartbeat, Time now, Duration ttl) { return now - heartbeat > ttl || heartbeat - now > ttl; }

State Status::State() const {
  // An orphaned or corrupt status has IsHeld false and therefore also counts as free here.
  if (!IsHeld) return StateFree;
  return IsStale ? StateStale : StateHeld;
}

bool Status::HeldBy(const std::vector<proc::Process>& chain) const {
  if (!Record.Process) return false;
  // The pid alone is not enough, since the system reuses pids; the start time tells a later
  // process with the same number apart.
  for (const auto& p : chain)
    if (p.PID == Record.Process->PID && p.Started == Record.Process->Started) return true;
  return false;
}

std::string secondsText(Duration d) {
  // Rounded before it is split, so 59.6 seconds gives "1m0s" and not "60s". 3725.4 seconds gives
  // "1h2m5s".
  double secs = std::round(std::chrono::duration<double>(d).count());
  auto total = static_cast<long long>(secs);
  bool negative = total < 0;
  if (negative) total = -total;
  long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  std::string out = negative ? "-" : "";
  if (h > 0) return out + fmt::format("{}h{}m{}s", h, m, s);
  if (m > 0) return out + fmt::format("{}m{}s", m, s);
  return out + fmt::format("{}s", s);
}

std::string AgeText(Duration age) {
  // Cuts off seconds instead of rounding: 59m59s gives "59m" and 125 minutes give "2h05m". A
  // negative age shows as "0m".
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
  if (minutes < 0) minutes = 0;
  if (minutes < 60) return fmt::format("{}m", minutes);
  return fmt::format("{}h{:02}m", minutes / 60, minutes % 60);
}

std::string HeldError::Problem() const {
  return fmt::format("locked by {} ({}) for {}, heartbeat {} ago{}", Status.Record.Holder, Status.Record.Purpose,
                     secondsText(Age), secondsText(HeartbeatAge), Status.IsStale ? ", stale" : "");
}

std::string HeldError::Message() const { return Path + ": " + Problem(); }

std::string NotHeldError::Message() const { return Path + ": " + ErrNotHeld.Message(); }

namespace {

// Errors travel to other sessions and into logs: not even the digest of the
// token goes with them.
Status withoutToken(Status st) {
  st.Record.Token.clear();
  st.Token.clear();
  return st;
}

}  // namespace

// Ages are held at zero or above, so a record dated slightly ahead of this clock does not show a
// negative age. The copy in the error has lost its token, but its process remains, which
// CheckWrites needs for HeldBy.
HeldError Locks::heldError(const Status& current, Time now) const {
  return HeldError(RecordPath(current.Key), withoutToken(current),
                   std::max(Duration(0), now - current.Record.Since),
                   std::max(Duration(0), now - current.Record.Heartbeat));
}

NotHeldError Locks::notHeldError(const Status& current) const {
  return NotHeldError(RecordPath(current.Key), withoutToken(current));
}

std::optional<std::string> Locks::linkedGitDir(const std::string& key) const {
  if (!key.starts_with("wt-")) return std::nullopt;
  // The first three characters are the "wt-" that WorktreeKey put in front.
  return platform::JoinPath({commonDir, "worktrees", std::string_view(key).substr(3)});
}

Result<std::string> readWorktreeID(const std::string& gitDir) {
  std::string path = platform::JoinPath({gitDir, "dornic", "worktree-id"});
  auto data = nodefile::ReadRegularFile(path);
  if (!data) {
    // A missing file is an ordinary case and gives an empty id, which makes ensureWorktreeID
    // create one.
    if (platform::Is(data.error(), platform::ErrNotExist)) return std::string();
    return Fail(pathFailure(path, data.error()));
  }
  return std::string(gitx::trimSpace(*data));
}

// Tells whether the worktree that took the lock is gone. The directory name alone does not settle
// it, since a worktree can be removed and another made under the same name; the new one then has a
// different id, or none yet.
Result<bool> Locks::isOrphaned(const std::string& key, const Record& record) const {
  auto gitDir = linkedGitDir(key);
  if (!gitDir) return false;
  struct stat st{};
  if (::stat(gitDir->c_str(), &st) != 0) {
    // Only a missing directory proves the worktree gone. Other failures are returned, so that an
    // unreadable directory does not free a lock.
    if (errno == ENOENT) return true;
    return Fail(platform::Wrap(platform::Errno(errno), *gitDir));
  }
  // A record without an id has nothing to compare and stays valid while the directory exists.
  if (record.Worktree.empty()) return false;
  auto id = readWorktreeID(*gitDir);
  if (!id) return Fail(id.error());
  return *id != record.Worktree;
}

// Takes no guard itself; operations that change the lock call it from inside withGuard. A missing
// file is a free key and not an error.
Result<Status> Locks::read(const std::string& key, Time now) const {
  std::string path = RecordPath(key);
  auto data = nodefile::ReadRegularFile(path);
  if (!data) {
    if (platform::Is(data.error(), platform::ErrNotExist)) return Status{.Key = key};
    return Fail(pathFailure(path, data.error()));
  }
  auto rec = decodeRecord(*data);
  // This failure and the next carry ErrCorruptRecord, by which Break and Overview tell a damaged
  // record from one that could not be read.
  if (!rec)
    return Fail(platform::Wrapped(fmt::format("{}: {}: {}", path, ErrCorruptRecord.Message(), rec.error().Message()),
                                  {ErrCorruptRecord, rec.error()}));
  if (rec->Token.empty())
    return Fail(platform::Wrapped(fmt::format("{}: {}: no token", path, ErrCorruptRecord.Message()), {ErrCorruptRecord}));
  // A record written before tokens were kept as digests holds the clear
  // token. It is held as its digest from here on, which compares the same
  // way, so that no status, error or rewrite of the record carries it.
  if (!rec->Token.starts_with("sha256:")) rec->Token = digestToken(rec->Token);
  // Decided before staleness, so an orphaned lock is reported with both IsHeld and IsStale false,
  // however fresh its heartbeat.
  auto orphaned = isOrphaned(key, *rec);
  if (!orphaned) return Fail(orphaned.error());
  if (*orphaned) return Status{.Key = key, .Record = *rec, .IsOrphaned = true};
  return Status{.Key = key, .Record = *rec, .IsHeld = true, .IsStale = isStale(rec->Heartbeat, now, ttl)};
}

Result<> Locks::write(const std::string& key, const Record& record) const {
  return nodefile::WriteFileAtomic(RecordPath(key), encodeRecord(record));
}

Result<> Locks::remove(const std::string& key) const {
  std::string path = RecordPath(key);
  // A record that is already gone counts as removed, so Break also works on a free key.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(platform::Wrap(platform::Errno(errno), path));
  return {};
}

// Runs body while the lock file of this key is held; other keys have their own file and do not
// wait. Bodies use read, write and remove, which do not take the guard again.
Result<> Locks::withGuard(const std::string& key, const std::function<Result<>(Time now)>& body) const {
  if (auto made = nodefile::makeDirs(dir); !made) return Fail(pathFailure(dir, made.error()));
  std::string guard = dir + "/" + key + ".lck";
  auto fd = nodefile::openLockFile(guard);
  if (!fd) return Fail(platform::Wrap(fd.error(), guard));
  if (auto locked = nodefile::lockFile(*fd); !locked) {
    Error closeErr = ::close(*fd) != 0 ? platform::Errno(errno) : Error();
    return Fail(platform::Wrap(platform::Join({locked.error(), closeErr}), guard + ": locking"));
  }
  // The time is taken after the lock was obtained, so that waiting for it does not make heartbeats
  // and ages out of date.
  auto result = body(clockNow());
  Error unlockErr = platform::ErrorOf(nodefile::unlockFile(*fd));
  Error closeErr = ::close(*fd) != 0 ? platform::Errno(errno) : Error();
  // The body's error goes first. If only unlocking fails, the call fails although the body's
  // change is already on disk.
  if (!result) return result;
  if (unlockErr || closeErr) return Fail(platform::Wrap(platform::Join({unlockErr, closeErr}), guard + ": unlocking"));
  return {};
}

}  // namespace dornic::lock
