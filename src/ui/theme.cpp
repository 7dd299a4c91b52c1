/*
 * Derives the UI's styles from a palette of named colour roles. The embedded schemes are decoded
 * once; newPalette picks one of them and lays the user's colours over it, and newTheme turns the
 * roles into styles. A role may be missing, and without colour all are, so the styles that must
 * stay visible fall back to reverse video. The colour arithmetic at the end picks black or white
 * text for a filled badge and tells a light terminal background from a dark one.
 */
#include "ui/theme.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/yaml.h"
#include "ui/embedded.h"

namespace dornic::ui {
namespace {

using tui::Color;
using tui::Style;

constexpr std::string_view kSchemeDir = "schemes/";
constexpr std::string_view kSchemeExt = ".yaml";

// An empty document fails like one whose root is not a mapping. The content of a mapping
// alternates keys and values, hence the step of 2; were a key to occur twice here, the later value
// would win.
platform::Result<std::map<std::string, std::string>> decodeScheme(std::string_view data) {
  auto doc = platform::yaml::ParseFirst(data);
  if (!doc) return platform::Fail(doc.error());
  const platform::yaml::Node* root = *doc && !(*doc)->content.empty() ? &(*doc)->content.front() : nullptr;
  if (!root || root->kind != platform::yaml::Kind::Mapping)
    return platform::Fail(platform::New("expected a mapping of colour roles"));
  std::map<std::string, std::string> roles;
  for (std::size_t i = 0; i + 1 < root->content.size(); i += 2) {
    const auto& key = root->content[i];
    const auto& value = root->content[i + 1];
    if (key.kind != platform::yaml::Kind::Scalar || value.kind != platform::yaml::Kind::Scalar)
      return platform::Fail(platform::New(fmt::format("line {}: expected a colour text", key.line)));
    roles[key.value] = value.value;
  }
  return roles;
}

// The badge style of a role: its colour as the fill and readable text on
// it; the fallback when the role is missing.
Style badgeStyle(const palette& p, std::string_view role, const Style& fallback) {
  if (!p.has(role)) return fallback;
  const Color fill = p.of(role);
  return Style{}.Background(fill).Foreground(Color::Parse(readableTextOn(fill)));
}

// The sixteen basic colours as xterm shows them.
constexpr std::array<std::array<int, 3>, 16> kBasic = {{
    {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205}, {0, 205, 205},
    {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {92, 92, 255},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

}  // namespace

// "schemes/dark.yaml" becomes the scheme "dark". Files elsewhere, in a deeper directory or with an
// empty base name are skipped, but one scheme that does not decode fails the whole load, with its
// file name in the error.
platform::Result<schemeSet> loadSchemes(const std::map<std::string, std::string_view>& files) {
  schemeSet out;
  for (const auto& [name, data] : files) {
    std::string_view n = name;
    if (!n.starts_with(kSchemeDir) || !n.ends_with(kSchemeExt)) continue;
    const std::string_view base = n.substr(kSchemeDir.size(), n.size() - kSchemeDir.size() - kSchemeExt.size());
    if (base.empty() || base.find('/') != std::string_view::npos) continue;
    auto roles = decodeScheme(data);
    if (!roles) return platform::Fail(Wrap(roles.error(), name));
    out[std::string(base)] = std::move(*roles);
  }
  return out;
}

const schemeSet& presets() {
  // Runs at the first call, and later calls share the result. The schemes are embedded in the
  // program, so a failure here cannot be mended at run time and ends the process.
  static const schemeSet loaded = [] {
    auto s = loadSchemes(EmbeddedFiles());
    if (!s) {
      fmt::print(stderr, "dornic: {}\n", s.error().Message());
      std::exit(1);
    }
    return std::move(*s);
  }();
  return loaded;
}

// A missing role gives a default Color, not an error; callers that need a different fallback ask
// has first.
Color palette::of(std::string_view role) const {
  auto it = colors.find(role);
  return it == colors.end() ? Color{} : it->second;
}

Style palette::foreground(std::string_view role) const { return Style{}.Foreground(of(role)); }

std::string rowMark::render(const std::vector<span>& spans) const {
  // A whole mark drops the spans' own styles and renders one unbroken run. Otherwise each span is
  // rendered by itself, with the row's style merged into its own.
  if (isWhole) {
    std::string joined;
    for (const auto& s : spans) joined += s.text;
    return style.Render(joined);
  }
  std::string out;
  for (const auto& s : spans) out += s.style.Inherit(style).Render(s.text);
  return out;
}

Style theme::priority(int n) const {
  Style s = colors.foreground(fmt::format("priority-{}", n));
  if (n == 0) s.Bold();
  return s;
}

Style theme::status(std::string_view category) const { return colors.foreground(fmt::format("status-{}", category)); }

Style theme::badge(lockBadge b) const {
  switch (b) {
    case lockBadgeHeld: return lockHeld;
    case lockBadgeFree: return lockFree;
    case lockBadgeNone: break;
  }
  return {};
}

rowMark theme::markOf(bool isMuted, bool isSelected) const {
  // Muted wins over selected, and a muted row is always whole, so no span colour shows through. A
  // selected row is whole only without a selection colour; with one, the spans keep their colours
  // on the fill.
  if (isMuted) return {isSelected ? mutedSelectedRow : mutedRow, true};
  if (isSelected) return {selectedRow, !isSelectionFill};
  return {};
}

palette newPalette(const userconfig::UI& settings, bool isLightBackground, bool isNoColor) {
  palette p;
  // The empty palette makes has false for every role, which leads newTheme to its colourless
  // fallbacks; the user's colours are dropped too.
  if (isNoColor) return p;
  // An explicit "dark" or "light" overrides the detected background; any other setting follows it.
  const std::string scheme = settings.Theme == "dark" || settings.Theme == "light" ? settings.Theme
                             : isLightBackground                                  ? "light"
                                                                                  : "dark";
  const auto& all = presets();
  if (auto it = all.find(scheme); it != all.end())
    for (const auto& [role, text] : it->second) p.colors[role] = Color::Parse(text);
  // Applied after the scheme, so a user's colour replaces the scheme's for the same role, and the
  // other roles stay.
  for (const auto& [role, text] : settings.Colors) p.colors[role] = Color::Parse(text);
  return p;
}

markdown::Theme markdownTheme(const palette& p) {
  markdown::Theme m;
  m.Bold = Style{}.Bold();
  m.Underline = Style{}.Underline();
  m.Heading = p.foreground("heading").Bold();
  m.Code = p.foreground("code");
  m.CodeBlock = p.foreground("code");
  m.Rule = p.foreground("border");
  m.Link = p.foreground("link").Underline();
  m.Inert = p.foreground("muted");
  m.Quote = p.foreground("muted");
  return m;
}

tui::TextInputStyles inputStyles(const palette& p) {
  tui::TextInputStyles s;
  s.placeholder = p.foreground("muted");
  s.suggestion = p.foreground("muted");
  s.prompt = p.foreground("accent");
  s.cursor = p.of("accent");
  return s;
}

theme newTheme(const userconfig::UI& settings, bool isLightBackground, bool isNoColor) {
  theme t;
  t.colors = newPalette(settings, isLightBackground, isNoColor);
  // p refers to t.colors, which must therefore be filled before the first style is derived.
  const palette& p = t.colors;
  t.activeTab = p.foreground("accent").Bold().Reverse();
  t.tabCount = p.foreground("muted").Faint();
  t.border = p.foreground("border");
  t.dividerActive = p.foreground("accent").Bold();
  t.hints = p.foreground("muted");
  t.lockHeld = badgeStyle(p, "lock-held", Style{}.Reverse());
  t.lockFree = badgeStyle(p, "lock-free", Style{});
  t.layoutButton = p.has("layout-button") ? Style{}.Background(p.of("layout-button")).Foreground(p.of("muted"))
                                          : Style{}.Reverse();
  t.isSelectionFill = p.has("selection");
  // Decided together with isSelectionFill, because markOf relies on the two agreeing: a fill lets
  // span colours through, while reverse video covers the whole row.
  t.selectedRow = t.isSelectionFill ? Style{}.Background(p.of("selection")) : Style{}.Reverse();
  t.mutedRow = p.foreground("muted").Faint();
  t.mutedSelectedRow = t.isSelectionFill ? Style{}.Background(p.of("selection")).Faint() : Style{}.Reverse().Faint();
  t.scrollThumb = p.foreground("muted");
  t.scrollTrack = p.foreground("border");
  t.markdown = markdownTheme(p);
  t.input = inputStyles(p);
  return t;
}

std::array<int, 3> rgbOf(Color c) {
  switch (c.kind) {
    case Color::Kind::RGB: return {c.r, c.g, c.b};
    case Color::Kind::Basic: return kBasic[c.index];
    case Color::Kind::Indexed: {
      if (c.index >= 232) {
        // The grey ramp: 232 gives 8 and 255 gives 238.
        const int v = 8 + 10 * (c.index - 232);
        return {v, v, v};
      }
      // The 6×6×6 cube starts at 16. Index 208 gives n = 192, so the digits 5, 2 and 0, and the
      // levels 255, 135 and 0.
      const int n = c.index - 16;
      auto level = [](int x) { return x == 0 ? 0 : 55 + 40 * x; };
      return {level(n / 36), level(n / 6 % 6), level(n % 6)};
    }
    case Color::Kind::None: break;
  }
  return {0, 0, 0};
}

// Undoes the sRGB transfer curve for a 16-bit channel. Callers scale by 257, since 255 * 257 is
// exactly 65535.
double linearChannel(int channel) {
  const double x = channel / 65535.0;
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double relativeLuminance(Color c) {
  const auto rgb = rgbOf(c);
  return 0.2126 * linearChannel(rgb[0] * 257) + 0.7152 * linearChannel(rgb[1] * 257) +
         0.0722 * linearChannel(rgb[2] * 257);
}

// Near 0.179 black and white text have equal contrast by the WCAG ratio. Pure red, at 0.2126, gets
// black text; pure blue, at 0.0722, gets white.
std::string readableTextOn(Color fill) { return relativeLuminance(fill) >= 0.179 ? "#000000" : "#ffffff"; }

bool isLightBackground(const tui::BackgroundColorMsg& msg) {
  // A terminal that reports no colour counts as dark.
  if (!msg.color) return false;
  const auto rgb = rgbOf(*msg.color);
  const int hi = std::max({rgb[0], rgb[1], rgb[2]});
  const int lo = std::min({rgb[0], rgb[1], rgb[2]});
  // This is the HSL lightness, the middle of the highest and lowest channel. A sum of 255 gives
  // 0.5 and counts as light; 254 gives 0.498 and counts as dark.
  const double lightness = std::round((hi + lo) / 2.0 / 255.0 * 1000.0) / 1000.0;
  return lightness >= 0.5;
}

}  // namespace dornic::ui
