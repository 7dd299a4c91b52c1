/*
 * Loads the user configuration and the two state files, falling back to defaults with a notice,
 * and decides when changed state is written back. The savers record the newest state at once and
 * leave the disk write to a command, with two counters telling whether a write is still owed.
 * worktreeTracking sits on top and delays selection changes by a timer, whose sequence number
 * shows whether it is still current. At exit, flush writes what remains.
 */
#include "ui/remember.h"

#include "index/index.h"
#include "platform/path.h"
#include "userconfig/file.h"
#include "userconfig/load.h"

namespace dornic::ui {

namespace {

std::string runningOnDefaults(std::string_view area, const platform::Error& err) {
  return std::string(area) + err.Message() + " (running on defaults)";
}

}  // namespace

tui::Cmd stateSaver::save(const userconfig::UIState& layout) {
  {
    std::lock_guard lock(mu_);
    layout_ = layout;
    // Two saves before any write make asked_ 2. The first command then writes the newest layout
    // and sets written_ to 2, and the second finds them equal and does nothing.
    ++asked_;
  }
  // The command shares ownership of the saver, which therefore lives until the command is gone.
  return [self = shared_from_this()]() -> tui::Msg { return self->write(); };
}

tui::Msg stateSaver::write() {
  std::lock_guard lock(mu_);
  if (asked_ == written_) return {};
  // The request counts as written before the outcome is known, so a failed write is reported once
  // and not tried again until the next save.
  written_ = asked_;
  platform::Error err = pathErr_ ? pathErr_ : userconfig::SaveState(path_, {layout_});
  return stateSavedMsg{written_, err};
}

tui::Cmd worktreeStateSaver::save(const userconfig::WorktreeState& state) {
  {
    std::lock_guard lock(mu_);
    state_ = state;
    ++asked_;
  }
  return [self = shared_from_this()]() -> tui::Msg { return self->write(); };
}

tui::Msg worktreeStateSaver::write() {
  std::lock_guard lock(mu_);
  if (asked_ == written_) return {};
  written_ = asked_;
  return worktreeStateSavedMsg{userconfig::SaveWorktreeState(path_, state_)};
}

loadedConfig loadUserConfig(const std::string& path) {
  std::string file = path;
  if (file.empty()) {
    auto located = userconfig::dornicFile("config.yaml");
    if (!located) return {{}, runningOnDefaults("user config: ", located.error())};
    file = *located;
  }
  userconfig::Loaded loaded = userconfig::Load(file);
  if (loaded.Err) return {{}, runningOnDefaults("user config: ", loaded.Err)};
  std::string notice;
  // The prefix goes before the first warning only: two warnings a and b give "user config: a; b".
  for (const auto& w : loaded.Warnings) notice += (notice.empty() ? "user config: " : "; ") + w.String();
  return {loaded.Config, notice};
}

loadedUserState loadUserState(const std::string& path) {
  std::string file = path;
  if (file.empty()) {
    auto located = userconfig::dornicFile("state.yaml");
    // A saver is returned here as well, so the caller does not hold a null one; its saves answer
    // with the location error.
    if (!located) return {{}, std::make_shared<stateSaver>("", located.error()), runningOnDefaults("ui state: ", located.error())};
    file = *located;
  }
  auto saver = std::make_shared<stateSaver>(file, platform::Error());
  auto loaded = userconfig::LoadState(file);
  if (loaded.Err) return {{}, saver, runningOnDefaults("ui state: ", loaded.Err)};
  return {loaded.State.UI, saver, ""};
}

loadedWorktreeState loadWorktreeState(const std::string& path, const store::Store& store) {
  std::string file = path.empty() ? platform::JoinPath({index::Dir(store), "ui-state.yaml"}) : path;
  auto saver = std::make_shared<worktreeStateSaver>(file);
  auto loaded = userconfig::LoadWorktreeState(file);
  if (loaded.Err) return {{}, saver, runningOnDefaults("ui worktree state: ", loaded.Err)};
  return {loaded.State, saver, ""};
}

std::string& selectedOf(worktreeSnapshot& s, Tab t) {
  switch (t) {
    case TabReady: return s.Ready;
    case TabIssues: return s.Issues;
    case TabKnowledge: return s.Knowledge;
    case TabClosed: break;
  }
  return s.Closed;
}

// The const overload borrows the switch above; the cast is sound because that function writes
// nothing and the result is const again.
const std::string& selectedOf(const worktreeSnapshot& s, Tab t) { return selectedOf(const_cast<worktreeSnapshot&>(s), t); }

// A reload that answers before the initial read leaves isRead false. If the initial read fails, it
// still opens the way for a later reload without error to set isRead.
void worktreeTracking::markTabRead(Tab t, bool isReload, bool hasError) {
  if (!isReload) isInitialReadIn[t] = true;
  if (!hasError && isInitialReadIn[t]) isRead[t] = true;
}

std::string worktreeTracking::trackedSelection(Tab t, const std::array<std::string, tabCount>& storedIDs,
                                               const std::string& highlighted) const {
  // Until the tab is read its highlight says nothing about the user's choice, and saving it would
  // overwrite the remembered id.
  return isRead[t] ? highlighted : storedIDs[t];
}

tui::Cmd worktreeTracking::track(const worktreeSnapshot& before, const worktreeSnapshot& after, tui::Cmd cmd) {
  if (after.Tab != before.Tab) {
    // Raising the sequence makes running selection timers stale; the snapshot saved here already
    // contains their changes.
    ++sequence;
    isSavePending = false;
    return tui::Batch({std::move(cmd), saver->save(after)});
  }
  if (after == before) return cmd;
  ++sequence;
  isSavePending = true;
  // The timer keeps the number of its own change. After changes 5 and 6 the timer of 5 no longer
  // matches, so a burst of moves ends in one save.
  int64_t seq = sequence;
  return tui::Batch({std::move(cmd), tui::Timer(selectionSaveDelay, [seq](tui::Clock::time_point) -> tui::Msg {
                       return selectionSaveMsg{seq};
                     })});
}

tui::Cmd worktreeTracking::applySelectionSave(const selectionSaveMsg& msg, const worktreeSnapshot& now) {
  if (msg.sequence != sequence || !isSavePending) return {};
  isSavePending = false;
  return saver->save(now);
}

void worktreeTracking::applySaved(const worktreeStateSavedMsg& msg, std::string& notice) {
  if (!msg.err || isFailureReported) return;
  isFailureReported = true;
  notice = "cannot save the tab and selection: " + msg.err.Message();
}

platform::Error worktreeTracking::flush(const worktreeSnapshot& now) {
  if (isSavePending) {
    isSavePending = false;
    // The returned command is dropped on purpose, because the write below does its work. That
    // write also covers an earlier save whose command has not run yet, and the mutex makes it wait
    // for one in progress.
    saver->save(now);
  }
  tui::Msg msg = saver->write();
  if (auto* saved = msg.As<worktreeStateSavedMsg>()) return saved->err;
  return {};
}

void applyStateSaved(const stateSavedMsg& msg, int64_t& savedRequest, std::string& notice) {
  // Answers can arrive out of order: once request 3 has been applied, a late answer to request 2
  // must not change the notice.
  if (msg.request < savedRequest) return;
  savedRequest = msg.request;
  notice = msg.err ? "cannot save the layout: " + msg.err.Message() : "";
}

}  // namespace dornic::ui
