#pragma once
// The two state files only the UI writes: the user state (the layout and
// where the dividers stand, shared by every repository) and the worktree UI
// state (the open tab and each tab's selection, kept per working tree).
// Reading accepts more than the program writes; any error drops the whole
// state read so far.

#include <string>
#include <string_view>

#include "platform/error.h"
#include "userconfig/file.h"

namespace dornic::userconfig {

struct UIState {
  double SidebarRatio = 0;  // the sidebar's share of the terminal's width; 0: none stored
  double StackedRatio = 0;  // the sidebar's share of the body's height when stacked; 0: none stored
  std::string Layout;       // "split", "stacked" or empty
  bool operator==(const UIState&) const = default;
};

struct State {
  UIState UI;
  bool operator==(const State&) const = default;
};

struct WorktreeState {
  std::string Tab = {};  // the open tab's name; empty when none
  std::string Ready = {}, Issues = {}, Knowledge = {}, Closed = {};  // the id selected in each tab
  bool operator==(const WorktreeState&) const = default;
};

// The state and the error that dropped it (the state is then empty).
template <class T>
struct LoadedState {
  T State;
  platform::Error Err;
};

LoadedState<State> LoadState(const std::string& path);
LoadedState<WorktreeState> LoadWorktreeState(const std::string& path);

// Checks the ratios (0 or more and less than 1) and the layout, then
// replaces the file whole.
platform::Error SaveState(const std::string& path, const State& state);
platform::Error SaveWorktreeState(const std::string& path, const WorktreeState& state);

std::string encodeState(const State& state);
std::string encodeWorktreeState(const WorktreeState& state);

// The shortest plain decimal text that reads back as r, never an exponent.
std::string formatRatio(double r);

// Writes data to a new temporary file beside path, named by tempPattern
// with its "*" replaced by a random number, gives it mode 0644 and renames
// it over path. On failure the temporary file is removed. Not synced.
platform::Error replaceFile(const std::string& path, std::string_view data, std::string_view tempPattern);

// Removes path; a file that does not exist is no error.
platform::Error removeIfPresent(const std::string& path);

}  // namespace dornic::userconfig
