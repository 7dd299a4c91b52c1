#pragma once
// What the UI remembers between runs: loading the user configuration and
// the two state files into notices the status bar shows, the coalescing
// savers of the two state files, and the tracking that decides when the
// worktree state (the tab and the selection of each tab) is saved: a tab
// change at once, a selection change after one second of quiet, and what is
// still owed when the UI quits.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/error.h"
#include "store/store.h"
#include "tui/msg.h"
#include "ui/tab.h"
#include "userconfig/config.h"
#include "userconfig/state.h"

namespace dornic::ui {

// The answer of a user state write: the save request it wrote.
struct stateSavedMsg {
  int64_t request = 0;
  platform::Error err;
};
// The end of the quiet second after a selection change.
struct selectionSaveMsg {
  int64_t sequence = 0;
};
struct worktreeStateSavedMsg {
  platform::Error err;
};

// Writes the user state; made with std::make_shared. Saves are recorded under the mutex and written by
// commands that hold it for the whole write, so only the newest layout is
// written and two writes never overlap.
class stateSaver : public std::enable_shared_from_this<stateSaver> {
 public:
  stateSaver(std::string path, platform::Error pathErr) : path_(std::move(path)), pathErr_(std::move(pathErr)) {}
  // Records layout as the newest and gives the command that writes it.
  tui::Cmd save(const userconfig::UIState& layout);
  // Writes the newest layout when a write is owed: a stateSavedMsg, or no
  // message when an earlier write already wrote it.
  tui::Msg write();

 private:
  std::string path_;
  platform::Error pathErr_;  // the user directory could not be located; every save reports it
  std::mutex mu_;
  userconfig::UIState layout_;
  int64_t asked_ = 0, written_ = 0;
};

// Writes the worktree UI state, in the same scheme as stateSaver.
class worktreeStateSaver : public std::enable_shared_from_this<worktreeStateSaver> {
 public:
  explicit worktreeStateSaver(std::string path) : path_(std::move(path)) {}
  tui::Cmd save(const userconfig::WorktreeState& state);
  // A worktreeStateSavedMsg, or no message when nothing is owed.
  tui::Msg write();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mu_;
  userconfig::WorktreeState state_;
  int64_t asked_ = 0, written_ = 0;
};

struct loadedConfig {
  userconfig::Config config;
  std::string notice;
};
// The user configuration at path (empty: the default location), created
// from its template when missing; a problem becomes the notice.
loadedConfig loadUserConfig(const std::string& path);

struct loadedUserState {
  userconfig::UIState layout;
  std::shared_ptr<stateSaver> saver;
  std::string notice;
};
loadedUserState loadUserState(const std::string& path);

struct loadedWorktreeState {
  userconfig::WorktreeState state;
  std::shared_ptr<worktreeStateSaver> saver;
  std::string notice;
};
// The worktree state at path; empty: "ui-state.yaml" in the index's
// directory of the store.
loadedWorktreeState loadWorktreeState(const std::string& path, const store::Store& store);

// The worktree state of the tab shown and the four tracked selections.
using worktreeSnapshot = userconfig::WorktreeState;

// One tab's id field of a snapshot.
std::string& selectedOf(worktreeSnapshot& s, Tab t);
const std::string& selectedOf(const worktreeSnapshot& s, Tab t);

// The remembered ids and when they are saved; the model's field worktree.
struct worktreeTracking {
  std::shared_ptr<worktreeStateSaver> saver;
  std::array<bool, tabCount> isInitialReadIn{};  // the first, non-reload read of the tab answered
  std::array<bool, tabCount> isRead{};           // read without error since then
  int64_t sequence = 0;
  bool isSavePending = false;
  bool isFailureReported = false;

  // A tab read answered: the reads that count for isRead start with the
  // first read that is not a reload.
  void markTabRead(Tab t, bool isReload, bool hasError);
  // The selection a snapshot holds for t: the remembered id until the tab
  // has been read, then the highlighted row's id.
  std::string trackedSelection(Tab t, const std::array<std::string, tabCount>& storedIDs,
                               const std::string& highlighted) const;
  // After every message: a changed tab saves at once, a changed selection
  // after one second of quiet (a timer answering selectionSaveMsg).
  tui::Cmd track(const worktreeSnapshot& before, const worktreeSnapshot& after, tui::Cmd cmd);
  // The quiet second ended: saves now unless a later change restarted it.
  tui::Cmd applySelectionSave(const selectionSaveMsg& msg, const worktreeSnapshot& now);
  // The first failed save sets the notice; later outcomes change nothing.
  void applySaved(const worktreeStateSavedMsg& msg, std::string& notice);
  // At exit: writes what is owed on the calling thread.
  platform::Error flush(const worktreeSnapshot& now);
};

// The quiet time after a selection change before it is saved.
inline constexpr tui::Duration selectionSaveDelay = std::chrono::seconds(1);

// Applies a user state write's outcome unless a newer one was applied:
// the notice is "cannot save the layout: " and the error, or empty.
void applyStateSaved(const stateSavedMsg& msg, int64_t& savedRequest, std::string& notice);

}  // namespace dornic::ui
