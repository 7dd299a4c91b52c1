#pragma once
// The status bar, the last row of the screen: this worktree's Tree lock
// with its badge, the current tab's applied filter, the notices, the key
// hints and the layout button at the right edge; or, while a prompt is
// open, that prompt alone. Also how a read of the Tree lock becomes the
// lock text and badge, and oneLine, which puts any outside text on one
// safe terminal line.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lock/locks.h"
#include "platform/error.h"
#include "tui/style.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace dornic::ui {

// The lock text before the first read has answered; never painted.
inline constexpr std::string_view lockReading = " lock  reading";

// The answer of the first lock read.
struct lockMsg {
  std::string text;
  lockBadge badge = lockBadgeNone;
};

// The words of text joined by single blanks, escaped for the terminal.
std::string oneLine(std::string_view text);

std::string lockText(const lock::Overview& overview, const platform::Error& err, lock::Time now);
lockBadge lockBadgeOf(const lock::Overview& overview, const platform::Error& err);
// " lock " in the badge's style and the rest plain; unpainted without a
// badge or when the text does not start with " lock ".
std::string paintedLock(const theme& th, std::string_view text, lockBadge badge);

// The layout button: " │ " while stacked is chosen, "───" otherwise; empty
// when the layout cannot be chosen, the help is open or a prompt is open.
std::string layoutButton(const screenGeometry& geo, bool isPromptOpen);

// Which key hints apply, the first that holds.
struct hintSituation {
  bool isHelpOpen = false, isPickerOpen = false, isFilterOpen = false, isSingleDetail = false;
};
std::string keyHints(const hintSituation& s);

// The number of notices and their order on the bar.
enum noticeSlot : int {
  noticeFlash,
  noticeConfig,
  noticeState,
  noticeWorktreeState,
  noticeStore,
  noticeRefresh,
  noticeDetail,
  noticeGeneral,
  noticeWrite,
  noticeSlots,
};

struct statusInputs {
  int width = 0;
  // The open yes/no question, or the text prompt's view; the bar is then
  // that alone.
  std::optional<std::string> prompt;
  std::string lockText{lockReading};
  lockBadge badge = lockBadgeNone;
  std::string filter;  // the current tab's applied filter text
  std::array<std::string, noticeSlots> notices;
  std::string hints;   // keyHints
  std::string button;  // layoutButton
};

// The status bar line, at most width columns. Notices pass oneLine, so a
// line feed in an error text never adds a row to the frame.
std::string statusBar(const theme& th, const statusInputs& in);

}  // namespace dornic::ui
