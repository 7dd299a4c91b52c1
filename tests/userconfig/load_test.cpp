/*
 * Checks how YAML text turns into a Loaded value, and how the file behind it is located, created
 * and read. The parse tests pass text in directly and use the path for messages, the Load tests
 * work on real files in a temporary directory, and the last test changes environment variables.
 * Errors and warnings are kept apart: a rejected text is expected to leave the defaults and no
 * warnings, while an unknown key or role only adds a warning.
 */
#include "userconfig/load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::userconfig {
namespace {

// A row that stops after err expects the defaults, because the remaining members start as theme
// auto, no colours and no warnings.
struct Case {
  std::string_view name, text;
  std::string_view err;  // "" for none; else "line: text"
  std::string_view theme = "auto";
  std::map<std::string, std::string> colors = {};
  std::vector<std::string> warnings = {};
};

// No error becomes an empty string, so one string comparison covers both whether an error is
// present and how it is worded.
std::string describe(const Loaded& l) { return l.Err ? l.Err.Message() : ""; }

TEST(Parse, Cases) {
  const std::string path = "/u/config.yaml";
  const Case cases[] = {
      {"empty", "", ""},
      {"only a document marker", "---\n", ""},
      {"null root", "~\n", ""},
      {"theme dark quoted", "ui:\n  theme: \"dark\"\n", "", "dark"},
      {"theme capitalised", "ui:\n  theme: Dark\n", "2: ui.theme: expected auto, dark or light"},
      {"ui scalar", "ui: 3\n", "1: ui: expected a mapping of keys"},
      {"ui null", "ui:\n", ""},
      {"root sequence", "- a\n", "1: the config must be a mapping of keys"},
      {"key not a name", "? [a]\n: 1\n", "1: a key must be a plain name"},
      {"unquoted hex is a comment", "ui:\n  colors:\n    accent: #fff\n",
       "3: ui.colors.accent: expected a quoted \"#rgb\" or \"#rrggbb\" colour or a number 0-255 (an unquoted # starts a "
       "comment)"},
      {"upper-case hex and 007", "ui:\n  colors:\n    accent: \"#ABCDEF\"\n    link: 007\n", "", "auto",
       {{"accent", "#ABCDEF"}, {"link", "007"}}},
      {"256", "ui:\n  colors:\n    link: 256\n",
       "3: ui.colors.link: expected a quoted \"#rgb\" or \"#rrggbb\" colour or a number 0-255 (an unquoted # starts a "
       "comment)"},
      {"1000", "ui:\n  colors:\n    link: 1000\n",
       "3: ui.colors.link: expected a quoted \"#rgb\" or \"#rrggbb\" colour or a number 0-255 (an unquoted # starts a "
       "comment)"},
      {"colors scalar", "ui:\n  colors: red\n", "2: ui.colors: expected a mapping of colour roles"},
      {"warnings in file order", "ui:\n  colors:\n    glow: 3\n  size: 2\n  theme: light\nextra: 1\n", "", "light", {},
       {"/u/config.yaml:3: unknown colour role \"glow\", ignored", "/u/config.yaml:4: unknown key \"size\" in ui, ignored",
        "/u/config.yaml:6: unknown key \"extra\", ignored"}},
      {"unknown role then bad colour: only the error", "ui:\n  colors:\n    glow: 3\n    link: x\n",
       "4: ui.colors.link: expected a quoted \"#rgb\" or \"#rrggbb\" colour or a number 0-255 (an unquoted # starts a "
       "comment)"},
      {"later value wins", "ui:\n  theme: dark\n  theme: light\n", "", "light"},
      {"second document", "ui:\n  theme: dark\n---\nui: {}\n", "3: only one YAML document is allowed"},
  };
  for (const auto& c : cases) {
    Loaded got = parse(path, c.text);
    // The row's text starts with the line number, so "2: ui.theme: ..." becomes "/u/config.yaml:2:
    // ui.theme: ...".
    std::string want = c.err.empty() ? "" : path + ":" + std::string(c.err);
    EXPECT_EQ(describe(got), want) << c.name;
    if (!c.err.empty()) {
      EXPECT_EQ(got.Config.UI.Theme, "auto") << c.name;
      EXPECT_TRUE(got.Config.UI.Colors.empty()) << c.name;
      EXPECT_TRUE(got.Warnings.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(got.Config.UI.Theme, c.theme) << c.name;
    EXPECT_EQ(got.Config.UI.Colors, c.colors) << c.name;
    std::vector<std::string> warnings;
    for (const auto& w : got.Warnings) warnings.push_back(w.String());
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

// The flow sequence opened on the third line is never closed. The test asks only for some positive
// line, because located() leaves a line of 0 out of its text.
TEST(Parse, SyntaxErrorAtTheReadersLine) {
  Loaded got = parse("c.yaml", "ui:\n  theme: dark\n  colors: [a\n");
  ASSERT_TRUE(got.Err);
  auto* e = platform::As<Error>(got.Err);
  // Stops the test here if the error has another type, since the checks below dereference the
  // pointer.
  ASSERT_NE(e, nullptr);
  EXPECT_GT(e->Line, 0);
  EXPECT_TRUE(e->Text.starts_with("invalid YAML: ")) << e->Text;
  // The search is case-sensitive, so "invalid YAML: " passes, while a "yaml:" prefix or the path
  // "c.yaml:" repeated inside Text would fail.
  EXPECT_EQ(e->Text.find("yaml:"), std::string::npos) << e->Text;
}

TEST(Located, LineZeroLeavesItOut) {
  EXPECT_EQ(located("a.yaml", 3, "bad"), "a.yaml:3: bad");
  EXPECT_EQ(located("a.yaml", 0, "bad"), "a.yaml: bad");
}

// Strips the comment marks from the settings lines of the template and parses the result, so the
// sample settings have to stay valid when the parser's rules change.
TEST(InitialConfig, EveryLineACommentAndKeysValidWhenUncommented) {
  std::string_view text = initialConfig;
  ASSERT_TRUE(text.starts_with("# dornic user config: personal settings for dornic ui (ADR 0011).\n"));
  // The loop below relies on this final newline. Without it, find would return npos on the last
  // line, end + 1 would wrap to 0 and the scan would start over without end.
  ASSERT_TRUE(text.ends_with("\n"));
  std::string uncommented;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ASSERT_TRUE(line == "#" || line.starts_with("# ")) << line;
    // "# ui:" gives "ui:". A bare "#" has only one character, and substr(2) on it would throw,
    // hence the length check.
    std::string_view rest = line.size() > 2 ? line.substr(2) : "";
    // Key lines: the settings section; they read together as one document.
    if (rest == "ui:" || rest.starts_with("  theme:") || rest == "  colors:" || rest.starts_with("    "))
      uncommented += std::string(rest) + "\n";
  }
  Loaded got = parse("c.yaml", uncommented);
  EXPECT_EQ(describe(got), "") << uncommented;
  EXPECT_TRUE(got.Warnings.empty());
  EXPECT_EQ(got.Config.UI.Theme, "auto");
  // Both sample colour lines must have been picked up by the four-space test above; one with an
  // unknown role would have shown up as a warning instead.
  EXPECT_EQ(got.Config.UI.Colors.size(), 2u) << uncommented;
  for (auto role : Roles) EXPECT_NE(text.find(role), std::string_view::npos) << role;
}

TEST(Load, FirstStartCreatesTheTemplateAndSecondReadsIt) {
  testutil::TempDir dir;
  // Neither cfg nor cfg/dornic exists yet, so the first Load has to make the directories as well
  // as the file.
  std::string path = dir / "cfg/dornic/config.yaml";
  Loaded first = Load(path);
  EXPECT_FALSE(first.Err);
  EXPECT_TRUE(first.Warnings.empty());
  EXPECT_EQ(testutil::ReadFile(path), initialConfig);
  // Only the write bits of group and others are tested: 0644 and 0600 pass, while 0664 leaves 0020
  // and fails.
  EXPECT_EQ(testutil::Mode(path) & 0022, 0u);
  Loaded second = Load(path);
  EXPECT_FALSE(second.Err);
  EXPECT_TRUE(second.Warnings.empty());
  EXPECT_EQ(second.Config.UI.Theme, "auto");
}

TEST(Load, UncreatableFileIsAWarningAndTheDefaults) {
  // A dangling link reads as missing and refuses the exclusive create; the
  // second try gives up with a warning instead of looping.
  testutil::TempDir dir;
  std::string path = dir / "config.yaml";
  ASSERT_EQ(::symlink("missing/target", path.c_str()), 0);
  Loaded got = Load(path);
  EXPECT_FALSE(got.Err);
  EXPECT_EQ(got.Config.UI.Theme, "auto");
  // An assertion rather than an expectation, because the next check indexes the first warning.
  ASSERT_EQ(got.Warnings.size(), 1u);
  EXPECT_EQ(got.Warnings[0].String(),
            path + ": cannot create the config file, running on the defaults: open " + path + ": file exists");
}

// Something that exists but cannot be read must not be treated like a missing file: no template,
// no fallback warning, but an error.
TEST(Load, UnreadableFileIsAnError) {
  testutil::TempDir dir;
  ::mkdir((dir / "config.yaml").c_str(), 0755);
  Loaded got = Load(dir / "config.yaml");
  EXPECT_EQ(describe(got), dir / "config.yaml: cannot read the file: is a directory");
}

TEST(DornicFile, ConfigDirectoryFromTheEnvironment) {
  // A null xdg means the variable is unset, which differs from set but empty. An empty want marks
  // the row that must fail.
  struct Case {
    const char* xdg;
    const char* home;
    std::string_view want;
  };
  // Only an absolute XDG_CONFIG_HOME is used. Empty, relative and unset values fall back to
  // .config under HOME, and with HOME empty too there is nothing left to build a path from.
  const Case cases[] = {
      {"/x/cfg", "/h", "/x/cfg/dornic/state.yaml"},
      {"", "/h", "/h/.config/dornic/state.yaml"},
      {"rel/cfg", "/h", "/h/.config/dornic/state.yaml"},
      {nullptr, "/h", "/h/.config/dornic/state.yaml"},
      {nullptr, "", ""},
  };
  // The values are copied into strings because a pointer from getenv may no longer be valid after
  // setenv or unsetenv.
  std::string savedXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (auto c : cases) {
    if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", c.home, 1);
    auto got = dornicFile("state.yaml");
    if (c.want.empty()) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().Message().starts_with("locate the user config directory: ")) << got.error().Message();
    } else {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a result that holds a value.
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }
  ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace dornic::userconfig
