#pragma once
// Styles of terminal text: bold, faint, reverse video, underline and the two
// colours, rendered as SGR sequences. Colours reach the terminal as given
// (basic, 256-colour palette or 24-bit); they are never lowered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/width.h"

namespace dornic::tui {

struct Color {
  enum class Kind : std::uint8_t { None, Basic, Indexed, RGB };
  Kind kind = Kind::None;
  std::uint8_t index = 0;  // Basic 0-15, Indexed 16-255
  std::uint8_t r = 0, g = 0, b = 0;

  static Color Index(int n);  // 0-15 basic, 16-255 indexed, else none
  static Color RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // "#rrggbb", "#rgb" (each digit doubled), a decimal 0-15 or 16-255; any
  // other text, the empty one included, is no colour.
  static Color Parse(std::string_view text);

  bool IsNone() const { return kind == Kind::None; }
  bool operator==(const Color&) const = default;
};

// Every attribute is either set (to a value, which may be "off" or no
// colour) or unset; Inherit fills the unset ones from another style.
struct Style {
  std::optional<bool> bold, faint, reverse, underline;
  std::optional<Color> foreground, background;

  Style& Bold(bool on = true) { bold = on; return *this; }
  Style& Faint(bool on = true) { faint = on; return *this; }
  Style& Reverse(bool on = true) { reverse = on; return *this; }
  Style& Underline(bool on = true) { underline = on; return *this; }
  Style& Foreground(Color c) { foreground = c; return *this; }
  Style& Background(Color c) { background = c; return *this; }

  // This style with every unset attribute taken from other.
  Style Inherit(const Style& other) const;
  // The SGR parameters of the set attributes ("1;38;5;214"); empty when the
  // style draws like plain text.
  std::string Parameters() const;
  // text in the style's SGR sequence and a reset, each line on its own so a
  // line can be drawn alone; text unchanged for a style that sets nothing,
  // and an empty line left empty.
  std::string Render(std::string_view text) const;

  bool operator==(const Style&) const = default;
};

// The SGR reset that Render closes with.
inline constexpr std::string_view Reset = "\x1b[m";

}  // namespace dornic::tui
