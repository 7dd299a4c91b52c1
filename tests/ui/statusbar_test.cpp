/*
 * Pins the status bar's pieces one at a time and then the composed row: text folding, lock text
 * and badge, layout button, key hints, and how the row gives up space as the window narrows. Time
 * is passed to lockText as an argument, so the heartbeat ages are exact. Composed rows are
 * stripped of escape sequences before they are compared, and the badge's paint is checked on its
 * own.
 */
#include "ui/statusbar.h"

#include <gtest/gtest.h>

#include "tui/width.h"

namespace dornic::ui {
namespace {

using namespace std::chrono_literals;

TEST(OneLine, FoldsWhiteSpaceAndEscapesControls) {
  struct Case {
    std::string_view in, want;
  };
  // Runs of white space, the no-break space included, shrink to one space and vanish at both ends.
  // A control byte or a byte that is not valid UTF-8 is spelled out as \x and two hex digits, so
  // it can't disturb the terminal.
  constexpr Case cases[] = {
      {"  a\n\tb  c \r\n", "a b c"},
      {"bell\x07here", "bell\\x07here"},
      {"", ""},
      {"é\u00a0x", "é x"},
      {"bad\xffutf", "bad\\xffutf"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(oneLine(in), want) << in;
}

lock::Overview overviewOf(lock::State state, std::string holder = "", std::string purpose = "",
                          lock::Time heartbeat = {}) {
  lock::Overview o;
  o.State = state;
  o.Own.Record.Holder = std::move(holder);
  o.Own.Record.Purpose = std::move(purpose);
  o.Own.Record.Heartbeat = heartbeat;
  return o;
}

TEST(LockText, EachState) {
  lock::Time now = lock::Time(100h);
  struct Case {
    lock::Overview o;
    platform::Error err;
    std::string_view text;
    lockBadge badge;
  };
  // Ages drop the hour part below one hour: 75 minutes reads 1h15m, 59 minutes reads 59m. A
  // heartbeat 5 minutes in the future reads 0m, not a negative age. An empty holder drops the "by"
  // part, a stale lock shares the held badge, and an error wins over the state beside it.
  const Case cases[] = {
      {overviewOf(lock::StateFree), {}, " lock  free", lockBadgeFree},
      {overviewOf(lock::StateHeld, "ann@box", "p-12 fix\nlogin", now - 75min), {},
       " lock  held by ann@box: p-12 fix login (heartbeat 1h15m ago)", lockBadgeHeld},
      {overviewOf(lock::StateHeld, "a\x01", "x", now - 59min), {}, " lock  held by a\\x01: x (heartbeat 59m ago)",
       lockBadgeHeld},
      {overviewOf(lock::StateStale, "", "old work", now + 5min), {}, " lock  stale: old work (heartbeat 0m ago)",
       lockBadgeHeld},
      {overviewOf(lock::StateInvalid), {}, " lock  invalid", lockBadgeNone},
      {overviewOf(lock::StateUnreadable), {}, " lock  unreadable", lockBadgeNone},
      {overviewOf(lock::StateFree), platform::New("boom"), " lock  unreadable", lockBadgeNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lockText(c.o, c.err, now), c.text);
    EXPECT_EQ(lockBadgeOf(c.o, c.err), c.badge) << c.text;
  }
}

TEST(LayoutButton, OnlyWhereTheLayoutCanBeChosen) {
  struct Case {
    int w, h;
    std::string_view choice;
    bool help, prompt;
    std::string_view want;
  };
  // Both limits are met from each side: 89 columns are too few even at 60 rows, 24 rows too few at
  // 90 columns, and 90x25 is the first size with a button. The glyph depends on the chosen layout,
  // and an open help or prompt hides it.
  constexpr Case cases[] = {
      {89, 60, "", false, false, ""},        {90, 24, "", false, false, ""},     {90, 25, "", false, false, "───"},
      {120, 30, "stacked", false, false, " │ "}, {120, 30, "", true, false, ""}, {120, 30, "", false, true, ""},
  };
  for (const auto& c : cases) {
    screenGeometry g;
    g.width = c.w;
    g.height = c.h;
    g.layoutChoice = std::string(c.choice);
    g.isHelpOpen = c.help;
    EXPECT_EQ(layoutButton(g, c.prompt), c.want) << c.w << "x" << c.h;
  }
}

// The situations are ranked help, picker, filter, single detail. Each case with two flags sets the
// next lower rank as well, so a changed order of the checks fails here.
TEST(KeyHints, FirstSituationThatHolds) {
  EXPECT_EQ(keyHints({}), "? help · q quit");
  EXPECT_EQ(keyHints({.isHelpOpen = true, .isPickerOpen = true}), "esc close · q quit");
  EXPECT_EQ(keyHints({.isPickerOpen = true, .isFilterOpen = true}), "↑↓ move · enter set · esc cancel");
  EXPECT_EQ(keyHints({.isFilterOpen = true, .isSingleDetail = true}), "enter keep · esc clear");
  EXPECT_EQ(keyHints({.isSingleDetail = true}), "esc back · ? help · q quit");
}

theme plainTheme() { return newTheme({}, false, true); }

// Measures screen columns, not bytes: "·" and "─" take several bytes but one column each.
int width(std::string_view s) { return tui::Width(s, tui::Method::Grapheme); }

TEST(StatusBar, Lines) {
  theme th = plainTheme();
  statusInputs in;
  in.width = 120;
  in.lockText = " lock  free";
  in.badge = lockBadgeFree;
  in.hints = "? help · q quit";
  in.button = "───";
  std::string line = tui::Strip(statusBar(th, in));
  EXPECT_TRUE(line.starts_with(" lock  free · ? help · q quit ")) << line;
  EXPECT_TRUE(line.ends_with("───")) << line;
  EXPECT_EQ(width(line), 120);

  in.filter = "login";
  // The bar is a single row, so a line break inside a notice has to become a space.
  in.notices[noticeConfig] = "user config: x.yaml:2: bad\nsecond line";
  in.notices[noticeWrite] = "write: done";
  line = tui::Strip(statusBar(th, in));
  EXPECT_TRUE(line.starts_with(" lock  free · filter: login · user config: x.yaml:2: bad second line · write: done · ? help"))
      << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);

  // A narrow window cuts the notices and keeps the hints and the button.
  in.width = 60;
  line = tui::Strip(statusBar(th, in));
  EXPECT_EQ(width(line), 60);
  // The hints with their separator take 18 columns and the button 3, which leaves 39 of the 60 for
  // the lock, the filter and the notices, ellipsis included.
  EXPECT_TRUE(line.ends_with("… · ? help · q quit───")) << line;

  // Not even the hints fit: the whole line is cut.
  in.width = 10;
  line = tui::Strip(statusBar(th, in));
  EXPECT_EQ(line, " lock  fr…");

  in.width = 30;
  // A prompt takes the whole row: lock, filter, notices, hints and button all give way, and the
  // question itself is cut to 30 columns.
  in.prompt = "close p-1? (y/n) and a very long question";
  EXPECT_EQ(tui::Strip(statusBar(th, in)), "close p-1? (y/n) and a very l…");
}

TEST(StatusBar, OnlyTheBadgeIsPainted) {
  theme th = newTheme({}, false, false);
  EXPECT_EQ(paintedLock(th, lockReading, lockBadgeNone), lockReading);
  EXPECT_EQ(paintedLock(th, " lock  unreadable", lockBadgeNone), " lock  unreadable");
  std::string painted = paintedLock(th, " lock  free", lockBadgeFree);
  EXPECT_NE(painted, " lock  free");
  // The "m" is the end of an escape sequence, so this shows that the paint stops before the word
  // "free".
  EXPECT_TRUE(painted.ends_with("m free")) << painted;
  EXPECT_EQ(tui::Strip(painted), " lock  free");
}

}  // namespace
}  // namespace dornic::ui
