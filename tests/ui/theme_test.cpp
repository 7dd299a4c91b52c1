/*
 * Pins the colours from scheme file to screen by comparing exact colours and exact escape
 * sequences. The built-in schemes are held against a literal table; newPalette picks one of them
 * and lays the user's overrides on top, and newTheme builds the styles that rows, badges and
 * inputs are drawn with. The theme is tested with and without colour, and the brightness helpers
 * are tested around their thresholds.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

#include "ui/embedded.h"

namespace dornic::ui {
namespace {

using tui::Color;
using tui::Style;

TEST(Schemes, HoldExactlyTheTwentyRolesWithTheirColours) {
  struct Row {
    std::string_view role, dark, light;
  };
  constexpr Row kTable[] = {
      {"accent", "#c396ff", "#8250df"},         {"border", "#4a4a4a", "#d0d7de"},
      {"muted", "#8a8a8a", "#656d76"},          {"link", "#40b0ff", "#6639ba"},
      {"selection", "#3a5fcd", "#b3d1ff"},      {"heading", "#aea580", "#1f6feb"},
      {"code", "#70BBFF", "#bc4c00"},           {"status-todo", "#b2b2b2", "#424a53"},
      {"status-doing", "#58a6ff", "#0969da"},   {"status-waiting", "#f0883e", "#bc4c00"},
      {"status-done", "#43d389", "#115e59"},    {"status-dropped", "#4a4a4a", "#d0d7de"},
      {"priority-0", "#f85149", "#cf222e"},     {"priority-1", "#e3b341", "#9a6700"},
      {"priority-2", "", ""},                   {"priority-3", "#8a8a8a", "#656d76"},
      {"priority-4", "#5c5c5c", "#8c959f"},     {"lock-held", "#f0883e", "#bc4c00"},
      {"lock-free", "#43d389", "#115e59"},      {"layout-button", "#4a4a4a", "#d0d7de"},
  };
  const schemeSet& all = presets();
  ASSERT_EQ(all.size(), 2u);
  const auto& dark = all.at("dark");
  const auto& light = all.at("light");
  // With twenty roles in each scheme and every table row looked up below, neither scheme can hold
  // a role that the table lacks.
  EXPECT_EQ(dark.size(), 20u);
  EXPECT_EQ(light.size(), 20u);
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    // The table must follow the order of userconfig::Roles, since the two are compared by index. A
    // new role goes in at the same place in both.
    EXPECT_EQ(kTable[i].role, userconfig::Roles[i]);
    EXPECT_EQ(dark.at(std::string(kTable[i].role)), kTable[i].dark) << kTable[i].role;
    EXPECT_EQ(light.at(std::string(kTable[i].role)), kTable[i].light) << kTable[i].role;
  }
}

TEST(Schemes, LoadOnlySchemeFilesAndReportBrokenOnes) {
  // The scheme's name is the file name without directory and extension: schemes/x.yaml becomes
  // "x". Another directory or another extension is skipped without an error.
  auto ok = loadSchemes({{"schemes/x.yaml", "a: \"#fff\"\n"}, {"other/y.yaml", "b: 1"}, {"schemes/z.txt", ""}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (schemeSet{{"x", {{"a", "#fff"}}}}));
  auto bad = loadSchemes({{"schemes/bad.yaml", "a: [1"}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("schemes/bad.yaml: yaml: ")) << bad.error().Message();
  // Valid YAML is not enough: a list instead of a mapping from role to colour is refused.
  EXPECT_FALSE(loadSchemes({{"schemes/list.yaml", "- a"}}));
}

TEST(Palette, ChoosesTheSchemeAndAppliesOverrides) {
  const userconfig::UI autoTheme;
  EXPECT_EQ(newPalette(autoTheme, false, false).of("accent"), Color::Parse("#c396ff"));
  // The second argument says that the background is light. Only the automatic theme follows it;
  // "light" and "dark" below keep their scheme against the opposite background.
  EXPECT_EQ(newPalette(autoTheme, true, false).of("accent"), Color::Parse("#8250df"));
  const userconfig::UI lightTheme{"light", {}};
  EXPECT_EQ(newPalette(lightTheme, false, false).of("accent"), Color::Parse("#8250df"));
  const userconfig::UI darkTheme{"dark", {}};
  EXPECT_EQ(newPalette(darkTheme, true, false).of("accent"), Color::Parse("#c396ff"));

  // One override for each notation: "#abc" doubles its digits to aabbcc, "214" is an indexed
  // colour, and "7" becomes one of the terminal's basic colours.
  const userconfig::UI overrides{"auto", {{"accent", "#abc"}, {"status-doing", "214"}, {"muted", "7"}}};
  const palette p = newPalette(overrides, false, false);
  EXPECT_EQ(p.of("accent"), Color::RGB(0xaa, 0xbb, 0xcc));
  EXPECT_EQ(p.of("status-doing"), Color::Index(214));
  EXPECT_EQ(p.of("status-doing").kind, Color::Kind::Indexed);
  EXPECT_EQ(p.of("muted"), Color::Index(7));
  EXPECT_EQ(p.of("muted").kind, Color::Kind::Basic);
  // The empty colour is a present role; only colour off empties the palette.
  EXPECT_TRUE(p.has("priority-2"));
  EXPECT_TRUE(p.of("priority-2").IsNone());
  EXPECT_TRUE(newPalette(overrides, false, true).colors.empty());
}

TEST(Theme, WithoutColourFallsBackToAttributes) {
  // The accent override is there to show that it has no effect once colour is off.
  const theme t = newTheme(userconfig::UI{"dark", {{"accent", "#123456"}}}, false, true);
  // The codes stand for attributes only: 1 bold, 2 faint, 4 underline, 7 reverse.
  EXPECT_EQ(t.activeTab.Render("t"), "\x1b[1;7mt\x1b[m");
  EXPECT_EQ(t.priority(0).Render("P0"), "\x1b[1mP0\x1b[m");
  EXPECT_EQ(t.priority(1).Render("P1"), "P1");
  EXPECT_EQ(t.badge(lockBadgeHeld).Render("lock"), "\x1b[7mlock\x1b[m");
  EXPECT_EQ(t.badge(lockBadgeFree).Render("lock"), "lock");
  EXPECT_EQ(t.layoutButton.Render("v"), "\x1b[7mv\x1b[m");
  EXPECT_EQ(t.mutedRow.Render("m"), "\x1b[2mm\x1b[m");
  EXPECT_EQ(t.markdown.Heading.Render("h"), "\x1b[1mh\x1b[m");
  EXPECT_EQ(t.markdown.Link.Render("l"), "\x1b[4ml\x1b[m");
  EXPECT_EQ(t.markdown.Code.Render("c"), "c");
  EXPECT_FALSE(t.isSelectionFill);
  // The selected row is reversed as a whole and loses its spans' colours.
  const rowMark mark = t.markOf(false, true);
  EXPECT_TRUE(mark.isWhole);
  // priority(0) alone would be bold. Within the reversed row its style is dropped and the spans
  // are drawn as one piece.
  EXPECT_EQ(mark.render({{"id ", t.priority(0)}, {"title", {}}}), "\x1b[7mid title\x1b[m");
  EXPECT_EQ(t.markOf(true, true).render({{"a", {}}}), "\x1b[2;7ma\x1b[m");
}

TEST(Theme, RowsKeepTheirColoursOnTheSelectionFill) {
  const theme t = newTheme({}, false, false);
  EXPECT_TRUE(t.isSelectionFill);
  const rowMark selected = t.markOf(false, true);
  EXPECT_FALSE(selected.isWhole);
  // Each span ends in a reset that would also end the fill, so every span sets the background
  // again: 58;95;205 is the selection colour #3a5fcd. The unstyled " x" gets the fill alone.
  EXPECT_EQ(selected.render({{"P0", t.priority(0)}, {" x", {}}}),
            "\x1b[1;38;2;248;81;73;48;2;58;95;205mP0\x1b[m\x1b[48;2;58;95;205m x\x1b[m");
  // A muted row, selected, is filled and faint as a whole.
  EXPECT_EQ(t.markOf(true, true).render({{"P0", t.priority(0)}, {" x", {}}}), "\x1b[2;48;2;58;95;205mP0 x\x1b[m");
  // Muting replaces the span's own colour: 138;138;138 is the muted #8a8a8a, not the colour of
  // priority 1.
  EXPECT_EQ(t.markOf(true, false).render({{"a", t.priority(1)}}), "\x1b[2;38;2;138;138;138ma\x1b[m");
  EXPECT_EQ(t.markOf(false, false).render({{"a", t.priority(1)}, {"b", {}}}), "\x1b[38;2;227;179;65ma\x1b[mb");
}

TEST(Theme, PrioritiesAndStatuses) {
  for (bool light : {false, true}) {
    const theme t = newTheme({}, light, false);
    EXPECT_EQ(t.priority(2).Render("P2"), "P2");  // the terminal's own colour
    // A priority without a role of its own is drawn unstyled instead of failing.
    EXPECT_EQ(t.priority(7).Render("P7"), "P7");
    EXPECT_TRUE(t.priority(0).bold.value_or(false));
  }
  const theme dark = newTheme({}, false, false);
  EXPECT_EQ(dark.status("doing").foreground, Color::Parse("#58a6ff"));
  // Likewise a status the theme does not know gets no colour.
  EXPECT_EQ(dark.status("unknown").foreground, Color{});
  EXPECT_EQ(dark.badge(lockBadgeNone), Style{});
}

TEST(Theme, BadgeTextReadsOnItsFill) {
  const theme dark = newTheme({}, false, false);
  // The text colour is not part of a scheme; it is black or white depending on the fill. The dark
  // scheme's bright orange takes black, the light scheme's darker one white.
  EXPECT_EQ(dark.lockHeld, Style{}.Background(Color::Parse("#f0883e")).Foreground(Color::Parse("#000000")));
  EXPECT_EQ(dark.lockFree, Style{}.Background(Color::Parse("#43d389")).Foreground(Color::Parse("#000000")));
  const theme light = newTheme({}, true, false);
  EXPECT_EQ(light.lockHeld, Style{}.Background(Color::Parse("#bc4c00")).Foreground(Color::Parse("#ffffff")));
  EXPECT_EQ(light.lockFree, Style{}.Background(Color::Parse("#115e59")).Foreground(Color::Parse("#ffffff")));
  // Around 0.179: the first grey at or above it carries black text, the
  // one below white.
  int first = 0;
  while (relativeLuminance(Color::RGB(first, first, first)) < 0.179) ++first;
  EXPECT_EQ(readableTextOn(Color::RGB(first, first, first)), "#000000");
  EXPECT_EQ(readableTextOn(Color::RGB(first - 1, first - 1, first - 1)), "#ffffff");
  // Indexed colours are judged by the colour they stand for: 15 is white and takes black text, 16
  // is black and takes white.
  EXPECT_EQ(readableTextOn(Color::Index(15)), "#000000");
  EXPECT_EQ(readableTextOn(Color::Index(16)), "#ffffff");
  // Channels are given in 16 bits, so 65535 is full intensity.
  EXPECT_DOUBLE_EQ(linearChannel(65535), 1.0);
  EXPECT_DOUBLE_EQ(linearChannel(0), 0.0);
}

TEST(Theme, InputStylesUseAccentAndMuted) {
  const theme t = newTheme({}, false, false);
  EXPECT_EQ(t.input.cursor, Color::Parse("#c396ff"));
  EXPECT_EQ(t.input.prompt, Style{}.Foreground(Color::Parse("#c396ff")));
  EXPECT_EQ(t.input.placeholder, Style{}.Foreground(Color::Parse("#8a8a8a")));
  // Typed text keeps the terminal's own colour; only the cursor, the prompt and the placeholder
  // are coloured.
  EXPECT_EQ(t.input.text, Style{});
  EXPECT_TRUE(newTheme({}, false, true).input.cursor.IsNone());
}

TEST(LightBackground, ByHslLightness) {
  struct Case {
    std::optional<Color> color;
    bool light;
  };
  // Lightness is the mean of the largest and smallest channel, and half counts as light. 127, 127,
  // 128 gives 127.5 of 255, exactly 0.5; 127 throughout gives about 0.498 and is dark. A terminal
  // that reported no colour is taken as dark.
  const Case cases[] = {
      {std::nullopt, false},
      {Color::RGB(255, 255, 255), true},
      {Color::RGB(0, 0, 0), false},
      {Color::RGB(127, 127, 128), true},  // exactly 0.5
      {Color::RGB(127, 127, 127), false},
      {Color::RGB(255, 0, 0), true},      // (255 + 0) / 2 is half
      {Color::RGB(30, 30, 46), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLightBackground({c.color}), c.light);
}

}  // namespace
}  // namespace dornic::ui
