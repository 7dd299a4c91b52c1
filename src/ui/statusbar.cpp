/*
 * Builds the bar as a single row by fitting text into what the hints and the button leave over.
 * The lock state becomes plain text and a badge separately, and paintedLock joins them just before
 * the row is measured. Widths are counted in terminal columns by grapheme, not in bytes. An open
 * prompt bypasses all of this and is merely cut to the width.
 */
#include "ui/statusbar.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/path.h"
#include "platform/unicode.h"
#include "termsafe/escape.h"
#include "tui/width.h"

namespace dornic::ui {

namespace {

constexpr std::string_view lockPrefix = " lock ";
constexpr std::string_view separator = " · ";

int widthOf(std::string_view s) { return tui::Width(s, tui::Method::Grapheme); }

std::string cutTo(std::string_view s, int w) {
  w = std::max(w, 0);
  if (widthOf(s) <= w) return std::string(s);
  return tui::Truncate(s, w, "…", tui::Method::Grapheme);
}

}  // namespace

// A blank is held back until the next word arrives, which drops leading and trailing white space:
// "  a \n b " gives "a b". Escaping comes last, so line feeds and tabs have become blanks by then,
// while an undecodable byte counts as part of a word.
std::string oneLine(std::string_view text) {
  std::string joined;
  size_t i = 0;
  bool pendingBlank = false;
  while (i < text.size()) {
    platform::Rune r = platform::DecodeRune(text.substr(i));
    bool isSpace = !(r.value == platform::RuneError && r.size == 1) && platform::IsSpace(r.value);
    if (isSpace) {
      pendingBlank = !joined.empty();
    } else {
      if (pendingBlank) joined += ' ';
      pendingBlank = false;
      joined.append(text.substr(i, r.size));
    }
    i += r.size;
  }
  return termsafe::Escape(joined);
}

std::string lockText(const lock::Overview& overview, const platform::Error& err, lock::Time now) {
  if (err) return " lock  unreadable";
  // A heartbeat later than now, as from a clock that was set back, counts as age 0.
  auto age = lock::AgeText(std::max(now - overview.Own.Record.Heartbeat, lock::Duration(0)));
  const auto& rec = overview.Own.Record;
  std::string prefix(lockPrefix);
  // The second blank lies outside lockPrefix, so it stays unpainted and separates the badge from
  // the words.
  prefix += " ";
  if (overview.State == lock::StateHeld)
    return fmt::format("{}held by {}: {} (heartbeat {} ago)", prefix, oneLine(rec.Holder), oneLine(rec.Purpose), age);
  if (overview.State == lock::StateStale)
    return fmt::format("{}stale: {} (heartbeat {} ago)", prefix, oneLine(rec.Purpose), age);
  return prefix + overview.State;
}

// An error or a state other than these three gives no badge, and paintedLock then leaves the text
// plain.
lockBadge lockBadgeOf(const lock::Overview& overview, const platform::Error& err) {
  if (err) return lockBadgeNone;
  if (overview.State == lock::StateFree) return lockBadgeFree;
  if (overview.State == lock::StateHeld || overview.State == lock::StateStale) return lockBadgeHeld;
  return lockBadgeNone;
}

std::string paintedLock(const theme& th, std::string_view text, lockBadge badge) {
  if (!text.starts_with(lockPrefix) || badge == lockBadgeNone) return std::string(text);
  return th.badge(badge).Render(lockPrefix) + std::string(text.substr(lockPrefix.size()));
}

std::string layoutButton(const screenGeometry& geo, bool isPromptOpen) {
  if (geo.width < narrowWidth || geo.bodyHeight() < stackBodyMinRows || geo.isHelpOpen || isPromptOpen) return "";
  // Both forms are three columns wide, so switching the layout does not shift the bar.
  return geo.layoutChoice == "stacked" ? " │ " : "───";
}

std::string keyHints(const hintSituation& s) {
  // The order matters when several hold: an open help hides the hints of a picker or filter
  // beneath it.
  if (s.isHelpOpen) return "esc close · q quit";
  if (s.isPickerOpen) return "↑↓ move · enter set · esc cancel";
  if (s.isFilterOpen) return "enter keep · esc clear";
  if (s.isSingleDetail) return "esc back · ? help · q quit";
  return "? help · q quit";
}

std::string statusBar(const theme& th, const statusInputs& in) {
  if (in.prompt) return cutTo(*in.prompt, in.width);
  std::string text = paintedLock(th, in.lockText, in.badge);
  if (!in.filter.empty()) text += " · filter: " + in.filter;
  for (const auto& n : in.notices)
    if (!n.empty()) text += std::string(separator) + oneLine(n);
  std::string hints = std::string(separator) + in.hints;
  // Measured on the unpainted strings. At width 80, the hints "? help · q quit" take 18 columns
  // with their separator and the button 3, which leaves 59 for the text.
  int room = in.width - widthOf(hints) - widthOf(in.button);
  std::string paintedHints = th.hints.Render(hints);
  std::string paintedButton = in.button.empty() ? "" : th.layoutButton.Render(in.button);
  // With no room for text the whole row is cut from the right, so the button goes first, then the
  // hints.
  if (room <= 0) return cutTo(text + paintedHints + paintedButton, in.width);
  std::string cut = cutTo(text, room);
  if (in.button.empty()) return cut + paintedHints;
  // The padding fills what the text left of its room, which keeps the button at the right edge.
  return cut + paintedHints + std::string(size_t(room - widthOf(cut)), ' ') + paintedButton;
}

}  // namespace dornic::ui
