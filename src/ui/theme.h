#pragma once
// The theme: every style the UI paints with, built from the colour roles of
// the chosen scheme (dark or light, both built into the program), the
// user's overrides, whether the terminal's background is light and whether
// colour is off. Painting code never names a colour; it asks for a role.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/render.h"
#include "platform/error.h"
#include "tui/events.h"
#include "tui/style.h"
#include "tui/textinput.h"
#include "userconfig/config.h"

namespace dornic::ui {

// Scheme name ("dark", "light") to role to colour text.
using schemeSet = std::map<std::string, std::map<std::string, std::string>>;

// Reads every "schemes/*.yaml" of files, each a YAML mapping of text to
// text, under its base name without ".yaml". A file that does not decode
// fails with "<name>: <error>".
platform::Result<schemeSet> loadSchemes(const std::map<std::string, std::string_view>& files);

// The built-in schemes, loaded once. A scheme that cannot be read is a
// defect of the build: the program stops with the error.
const schemeSet& presets();

// Role name to colour; a role may be missing (all of them with colour off).
// A role present with no colour (priority-2) is still present.
struct palette {
  std::map<std::string, tui::Color, std::less<>> colors;

  bool has(std::string_view role) const { return colors.find(role) != colors.end(); }
  // The role's colour; no colour for a missing role.
  tui::Color of(std::string_view role) const;
  // A style whose only attribute is the role's colour as foreground.
  tui::Style foreground(std::string_view role) const;
};

// How the lock part of the status bar is painted.
enum lockBadge : int { lockBadgeNone = 0, lockBadgeHeld = 1, lockBadgeFree = 2 };

// One run of a list row with its own style.
struct span {
  std::string text;
  tui::Style style;
};

// How a list row is marked. A whole mark renders the joined texts once in
// its style; otherwise each span completes its own style from the mark's.
struct rowMark {
  tui::Style style;
  bool isWhole = false;

  std::string render(const std::vector<span>& spans) const;
};

struct theme {
  ui::palette colors;
  tui::Style activeTab, tabCount, border, dividerActive, hints;
  tui::Style lockHeld, lockFree, layoutButton;
  tui::Style selectedRow, mutedRow, mutedSelectedRow;
  bool isSelectionFill = false;  // the selection is a colour fill, not reverse video
  tui::Style scrollThumb, scrollTrack;
  markdown::Theme markdown;
  tui::TextInputStyles input;

  // The "P%d" style: the role "priority-N" as foreground, bold for 0.
  tui::Style priority(int n) const;
  // The status text's style: the role "status-" and the category's name.
  tui::Style status(std::string_view category) const;
  tui::Style badge(lockBadge b) const;
  rowMark markOf(bool isMuted, bool isSelected) const;
};

palette newPalette(const userconfig::UI& settings, bool isLightBackground, bool isNoColor);
theme newTheme(const userconfig::UI& settings, bool isLightBackground, bool isNoColor);
markdown::Theme markdownTheme(const palette& p);
tui::TextInputStyles inputStyles(const palette& p);

// Black or white text, whichever reads on the fill: "#000000" from a
// relative luminance of 0.179 on, else "#ffffff".
std::string readableTextOn(tui::Color fill);
double relativeLuminance(tui::Color c);
// A 16-bit channel (0-65535) as linear light.
double linearChannel(int channel);
// The red, green and blue a terminal shows for a colour (the xterm palette
// for the basic and indexed ones; black for no colour).
std::array<int, 3> rgbOf(tui::Color c);

// Whether the terminal's answer names a light background: an HSL lightness
// of 0.5 or more (rounded to three decimals); no colour is dark.
bool isLightBackground(const tui::BackgroundColorMsg& msg);

}  // namespace dornic::ui
