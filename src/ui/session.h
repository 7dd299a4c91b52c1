#pragma once
// The one handle the UI keeps on the store and the index. Every background
// command that reads or writes through it holds the session's mutex for the
// whole access and names a purpose, which a waiting read can show and the
// trace records when a wait was long. The poll runs under it once a second:
// it reopens the store and the index when config.yaml changed, checks the
// index's schema, refreshes the index and reads the Tree lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/index.h"
#include "platform/error.h"
#include "store/store.h"
#include "tui/msg.h"
#include "ui/statusbar.h"
#include "ui/theme.h"
#include "ui/trace.h"

namespace dornic::ui {

// Why an access holds the session.
inline constexpr std::string_view purposeRead = "another read";
inline constexpr std::string_view purposeWrite = "a write";
inline constexpr std::string_view purposeEditorCheck = "the editor's check";
inline constexpr std::string_view purposePoll = "the index poll";

// What a stat of config.yaml gives; equal states mean an unchanged file.
struct configState {
  bool isPresent = false;
  int64_t modTime = 0;  // nanoseconds since the epoch
  int64_t size = 0;
  std::string problem;  // a stat failure other than a missing file
  bool operator==(const configState&) const = default;
};
configState statConfig(const std::string& path);

enum reloadOutcome : int { reloadNone = 0, reloadDone = 1, reloadFailed = 2 };

// The poll timer fired.
struct tickMsg {};

// The answer of a poll.
struct refreshedMsg {
  reloadOutcome reload = reloadNone;
  platform::Error reloadErr;  // reloadDone: closing the replaced index; reloadFailed: why
  bool isForeign = false;     // another program version owns the index's schema
  bool isChanged = false;     // the tabs must be reloaded
  platform::Error err;        // the schema check or the refresh
  std::string lockText;
  ui::lockBadge lockBadge = lockBadgeNone;
};

class session {
 public:
  using clock = std::function<std::chrono::system_clock::time_point()>;
  using access = std::function<platform::Error(const store::Store&, index::Index&)>;

  // A session over the handles the ui command opened; it never closes that
  // index.
  session(store::Store store, index::Index* index);
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Holds the session for purpose while access runs with the current
  // handles; released also when access fails.
  platform::Error doFor(std::string_view purpose, const access& fn);
  platform::Error read(const access& fn) { return doFor(purposeRead, fn); }

  // Takes the mutex, waiting while another access holds it; a wait of more
  // than 100 ms writes the trace event "wait".
  void acquire(std::string_view purpose);
  void release();

  struct holding {
    std::string purpose;
    std::chrono::system_clock::time_point since;
    bool isHeld = false;
  };
  // Who holds the session now; never waits for the mutex.
  holding holder() const;

  // Called as the UI quits, so that the quit never waits for another
  // writer: a write waiting for the store's write lock stops waiting and
  // writes nothing, and so does every write that reaches the lock from now
  // on. A write that holds the lock finishes first.
  void abandonWrites() { abandon_.request_stop(); }
  // What a write's wait for the write lock watches.
  std::stop_token abandoned() const { return abandon_.get_token(); }

  // Closes the index when the session opened it.
  platform::Error close();

  // Inside the poll, with the session held: reopens the store and the index
  // when config.yaml no longer looks as last seen.
  std::pair<reloadOutcome, platform::Error> reloadConfig();
  // The body of the poll command.
  refreshedMsg poll();

  // Set by Run; none when tracing is off.
  ui::tracer tracer;
  // The clock of the wait measure, of the holder's start and of the lock's
  // age.
  clock now = [] { return std::chrono::system_clock::now(); };

 private:
  std::mutex mu_;
  store::Store store_;
  index::Index* index_;
  std::unique_ptr<index::Index> owned_;  // the index a reload opened
  configState configSeen_;
  mutable std::mutex holderMu_;
  std::string heldFor_;
  std::chrono::system_clock::time_point heldSince_{};
  std::stop_source abandon_;
};

// The command of the first lock read: an answer lockMsg.
tui::Cmd readLock(const std::shared_ptr<session>& s);

// The timer command of the next poll, one second away.
tui::Cmd scheduleTick();

// The id to select in place of id that vanished after a reload: the parent
// when it is still present, else the nearest following sibling that is,
// else the nearest preceding one; empty when none is.
using presenceTest = std::function<bool(std::string_view)>;
std::string replacementID(std::string_view id, std::string_view parentID, const std::vector<std::string>& siblings,
                          const presenceTest& isPresent);

}  // namespace dornic::ui
