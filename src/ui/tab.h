#pragma once
// The four tabs of the UI. Their values index every per-tab array; the
// screen shows them in another order (issues, ready, knowledge, closed),
// which the keys "1" to "4", the tab bar and the tab names' listing follow.

#include <array>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::ui {

enum Tab : int { TabReady = 0, TabIssues = 1, TabKnowledge = 2, TabClosed = 3 };
inline constexpr int tabCount = 4;

// Names by value.
inline constexpr std::array<std::string_view, tabCount> tabNames = {"ready", "issues", "knowledge", "closed"};
// Tabs in screen order.
inline constexpr std::array<Tab, tabCount> screenOrder = {TabIssues, TabReady, TabKnowledge, TabClosed};
// The tab names in screen order, for the completion of the ui command.
inline constexpr std::array<std::string_view, tabCount> TabNames = {"issues", "ready", "knowledge", "closed"};

inline std::string_view tabName(Tab t) { return tabNames[t]; }

// The tab named exactly name; "unknown tab %q: want issues, ready,
// knowledge, closed" otherwise.
platform::Result<Tab> ParseTab(std::string_view name);

}  // namespace dornic::ui
