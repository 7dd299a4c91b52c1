/*
 * Serialises access to one store and one index behind a mutex, which held takes and gives back by
 * scope. Reads, the poll and close all pass through held, while a second, briefly held mutex
 * guards the holder's name, so it can be read during a long access. A poll first swaps the handles
 * if the configuration changed, then refreshes the index and reads the lock through whichever
 * handles are current. The mutex is not recursive, so code running inside an access must not start
 * another one.
 */
#include "ui/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "lock/locks.h"
#include "ui/statusbar.h"

namespace dornic::ui {

namespace {

constexpr auto longWait = std::chrono::milliseconds(100);

// Holds the session from construction to the end of the scope.
class held {
 public:
  held(session& s, std::string_view purpose) : s_(s) { s_.acquire(purpose); }
  ~held() { s_.release(); }
  held(const held&) = delete;
  held& operator=(const held&) = delete;

 private:
  session& s_;
};

// A failed read passes a default Overview along with the error; lockText and lockBadgeOf both test
// the error before they look at the overview.
std::pair<std::string, ui::lockBadge> readLockOf(const store::Store& st, lock::Time now) {
  auto overview = lock::ForWorktree(st).Overview();
  platform::Error err = overview ? platform::Error() : overview.error();
  lock::Overview ov = overview ? *overview : lock::Overview{};
  return {lockText(ov, err, now), lockBadgeOf(ov, err)};
}

lock::Time lockTime(std::chrono::system_clock::time_point t) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(t);
}

}  // namespace

// A missing file is a normal state with no problem text. Any other failure is kept as text, so
// that its appearing, changing or going away also makes two states differ. A time of 5 s and 7 ns
// becomes 5000000007.
configState statConfig(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {false, 0, 0, platform::MakePathError("stat", path, platform::Errno(errno)).Message()};
  }
  return {true, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, int64_t(st.st_size), ""};
}

session::session(store::Store store, index::Index* index)
    : store_(std::move(store)), index_(index), configSeen_(statConfig(store_.ConfigPath())) {}

platform::Error session::doFor(std::string_view purpose, const access& fn) {
  held h(*this, purpose);
  return fn(store_, *index_);
}

void session::acquire(std::string_view purpose) {
  // Read before locking, because the trace has to name whoever held the session when the wait
  // began; afterwards that name is gone.
  std::string before = holder().purpose;
  auto start = now();
  mu_.lock();
  auto waited = now() - start;
  if (waited > longWait)
    tracer.write("wait", {{"purpose", purpose},
                          {"waited", std::chrono::nanoseconds(std::chrono::round<std::chrono::milliseconds>(waited))},
                          {"holder", before}});
  std::lock_guard lock(holderMu_);
  heldFor_ = std::string(purpose);
  heldSince_ = now();
}

void session::release() {
  {
    // The holder is cleared while mu_ is still locked. After the unlock, the next access could
    // already have written its purpose, which this would then erase.
    std::lock_guard lock(holderMu_);
    heldFor_.clear();
    heldSince_ = {};
  }
  mu_.unlock();
}

session::holding session::holder() const {
  std::lock_guard lock(holderMu_);
  return {heldFor_, heldSince_, !heldFor_.empty()};
}

platform::Error session::close() {
  held h(*this, purposeRead);
  // An index handed in by the constructor stays open and usable. After an owned one is closed
  // index_ is null, so no access may follow.
  if (!owned_) return {};
  auto closed = owned_->Close();
  owned_.reset();
  index_ = nullptr;
  return closed ? platform::Error() : closed.error();
}

std::pair<reloadOutcome, platform::Error> session::reloadConfig() {
  // The stat comes before the reopening, so a file changed while it is being opened differs from
  // configSeen_ at the next poll and is read again.
  configState seen = statConfig(store_.ConfigPath());
  if (seen == configSeen_) return {reloadNone, {}};
  // Taken also when the reopening fails: a broken file is not tried again
  // until it changes once more.
  configSeen_ = seen;
  auto reopened = store::Open(store_.WorktreeRoot);
  if (!reopened) return {reloadFailed, reopened.error()};
  auto ix = index::Open(*reopened, index::ModeRefresh);
  if (!ix) return {reloadFailed, ix.error()};
  // Both new handles are open by now; the earlier failures return with the old store and index
  // still in place. An error in closing the old index is reported, but does not stop the swap.
  platform::Error closeErr;
  if (owned_)
    if (auto closed = owned_->Close(); !closed) closeErr = closed.error();
  store_ = std::move(*reopened);
  owned_ = std::move(*ix);
  index_ = owned_.get();
  return {reloadDone, closeErr};
}

refreshedMsg session::poll() {
  held h(*this, purposePoll);
  refreshedMsg out;
  // A failed reload does not end the poll: the remaining steps go on with the old handles. A
  // completed one sets isChanged even when the refresh finds nothing new.
  std::tie(out.reload, out.reloadErr) = reloadConfig();
  out.isChanged = out.reload == reloadDone;
  auto foreign = index_->IsSchemaForeign();
  if (!foreign) {
    out.err = foreign.error();
  } else if (*foreign) {
    // An index with a foreign schema is left unrefreshed, but the Tree lock is still read below.
    out.isForeign = true;
  } else if (auto changed = index_->Refresh(); !changed) {
    out.err = changed.error();
  } else if (*changed) {
    out.isChanged = true;
  }
  std::tie(out.lockText, out.lockBadge) = readLockOf(store_, lockTime(now()));
  return out;
}

tui::Cmd readLock(const std::shared_ptr<session>& s) {
  // The command owns a share of the session, which keeps it alive until the command has run. poll
  // calls readLockOf directly instead, as it already holds the mutex.
  return [s]() -> tui::Msg {
    lockMsg m;
    s->read([&](const store::Store& st, index::Index&) {
      std::tie(m.text, m.badge) = readLockOf(st, lockTime(s->now()));
      return platform::Error();
    });
    return m;
  };
}

tui::Cmd scheduleTick() {
  return tui::Timer(std::chrono::seconds(1), [](tui::Clock::time_point) -> tui::Msg { return tickMsg{}; });
}

std::string replacementID(std::string_view id, std::string_view parentID, const std::vector<std::string>& siblings,
                          const presenceTest& isPresent) {
  if (!parentID.empty() && isPresent(parentID)) return std::string(parentID);
  auto at = std::find(siblings.begin(), siblings.end(), id);
  if (at == siblings.end()) return "";
  for (auto it = at + 1; it != siblings.end(); ++it)
    if (isPresent(*it)) return *it;
  // The decrement comes before the test, so the walk starts at the sibling before id and still
  // reaches the first. With a, b, c, d, the id c and only a present, the answer is a.
  for (auto it = at; it != siblings.begin();)
    if (isPresent(*--it)) return *it;
  return "";
}

}  // namespace dornic::ui
