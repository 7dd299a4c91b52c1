/*
 * Turns colours and text attributes into SGR escape sequences. Color's builders give a None colour
 * for input they can't use, which later adds no parameter. Parameters joins what is set into one
 * list separated by semicolons, and Render puts it around each line of the text.
 */
#include "tui/style.h"

#include <fmt/format.h>

namespace dornic::tui {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendColor(std::string& out, const Color& c, bool background) {
  if (c.IsNone()) return;
  if (!out.empty()) out += ';';
  switch (c.kind) {
    case Color::Kind::Basic:
      // The sixteen basic colours sit in two code ranges: index 1 gives 31, or 41 as a background,
      // and index 9 gives 91 or 101.
      if (c.index < 8)
        out += fmt::format("{}", (background ? 40 : 30) + c.index);
      else
        out += fmt::format("{}", (background ? 100 : 90) + c.index - 8);
      break;
    case Color::Kind::Indexed:
      out += fmt::format("{};5;{}", background ? 48 : 38, c.index);
      break;
    case Color::Kind::RGB:
      out += fmt::format("{};2;{};{};{}", background ? 48 : 38, c.r, c.g, c.b);
      break;
    case Color::Kind::None:
      break;
  }
}

void appendFlag(std::string& out, const std::optional<bool>& flag, char code) {
  if (!flag.value_or(false)) return;
  if (!out.empty()) out += ';';
  out += code;
}

}  // namespace

Color Color::Index(int n) {
  Color c;
  if (n >= 0 && n <= 15) {
    c.kind = Kind::Basic;
    c.index = static_cast<std::uint8_t>(n);
  } else if (n >= 16 && n <= 255) {
    c.kind = Kind::Indexed;
    c.index = static_cast<std::uint8_t>(n);
  }
  return c;
}

Color Color::RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Color c;
  c.kind = Kind::RGB;
  c.r = r;
  c.g = g;
  c.b = b;
  return c;
}

Color Color::Parse(std::string_view text) {
  if (!text.empty() && text[0] == '#') {
    const auto hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 6) return {};
    int d[6];
    for (std::size_t i = 0; i < hex.size(); ++i)
      if ((d[i] = hexDigit(hex[i])) < 0) return {};
    // Times 17 repeats the digit: 8 becomes 136, which is 0x88, so #f80 equals #ff8800.
    if (hex.size() == 3)
      return RGB(static_cast<std::uint8_t>(d[0] * 17), static_cast<std::uint8_t>(d[1] * 17),
                 static_cast<std::uint8_t>(d[2] * 17));
    return RGB(static_cast<std::uint8_t>(d[0] * 16 + d[1]), static_cast<std::uint8_t>(d[2] * 16 + d[3]),
               static_cast<std::uint8_t>(d[4] * 16 + d[5]));
  }
  // Three digits at most keep n under 1000, so it cannot overflow; Index then turns 256 to 999
  // into None.
  if (text.empty() || text.size() > 3) return {};
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {};
    n = n * 10 + (c - '0');
  }
  return Index(n);
}

// Tests whether a value is present, not what it is: bold set to false stays false under a bold
// parent, and a foreground set to None blocks the parent's colour.
Style Style::Inherit(const Style& other) const {
  Style s = *this;
  if (!s.bold) s.bold = other.bold;
  if (!s.faint) s.faint = other.faint;
  if (!s.reverse) s.reverse = other.reverse;
  if (!s.underline) s.underline = other.underline;
  if (!s.foreground) s.foreground = other.foreground;
  if (!s.background) s.background = other.background;
  return s;
}

// Bold with foreground index 1 gives "1;31"; with nothing set the result is empty, and Render
// returns the text unchanged.
std::string Style::Parameters() const {
  std::string p;
  appendFlag(p, bold, '1');
  appendFlag(p, faint, '2');
  appendFlag(p, underline, '4');
  appendFlag(p, reverse, '7');
  if (foreground) appendColor(p, *foreground, false);
  if (background) appendColor(p, *background, true);
  return p;
}

std::string Style::Render(std::string_view text) const {
  const std::string p = Parameters();
  if (p.empty()) return std::string(text);
  const std::string open = "\x1b[" + p + "m";
  std::string out;
  out.reserve(text.size() + open.size() + Reset.size());
  // Each line opens and resets the style by itself, because the renderer writes a reset before
  // each row it draws and a style carried over a line feed would be lost there.
  for (std::size_t i = 0;;) {
    const std::size_t nl = text.find('\n', i);
    const auto line = text.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
    // An empty line stays empty: nothing to style.
    if (!line.empty()) {
      out += open;
      out += line;
      out += Reset;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    i = nl + 1;
  }
  return out;
}

}  // namespace dornic::tui
