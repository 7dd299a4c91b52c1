/*
 * Checks two small YAML state files, one for pane ratios and layout, the other for the open tab
 * and the selected ids. The encoding tests pin the exact text, the round trip sends values through
 * disk and back, and the load tables cover which foreign text is ignored and which is refused.
 * Zero ratios and empty strings stand for "not set": they are left out when writing and come back
 * as defaults. The last tests cover the helpers that replace and remove files.
 */
#include "userconfig/state.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::userconfig {
namespace {

// Also the whole file when nothing is set, so an empty state is a lone comment line, which loads
// as the defaults.
const std::string stateHead = "# dornic ui state: written by dornic ui, not meant for editing (ADR 0014).\n";
const std::string worktreeHead = "# dornic ui worktree state: written by dornic ui, not meant for editing (ADR 0015).\n";

std::string errText(const platform::Error& err) { return err ? err.Message() : ""; }

TEST(FormatRatio, ShortestPlainDecimal) {
  struct Case {
    double r;
    std::string_view want;
  };
  // The sum 0.1 + 0.2 is not the same double as 0.3, so it needs all 17 digits to read back
  // unchanged. 1e-7 must be written out without an exponent.
  const Case cases[] = {{0.3, "0.3"}, {0.45, "0.45"}, {0.1 + 0.2, "0.30000000000000004"}, {1e-7, "0.0000001"}, {0.5, "0.5"}};
  for (auto [r, want] : cases) EXPECT_EQ(formatRatio(r), want);
}

TEST(EncodeState, Texts) {
  EXPECT_EQ(encodeState({}), stateHead);
  // The outer braces are the State and the inner ones its UI part: sidebar ratio, stacked ratio,
  // layout.
  EXPECT_EQ(encodeState({{0.3, 0.45, "stacked"}}),
            stateHead + "ui:\n  sidebar_ratio: 0.3\n  stacked_ratio: 0.45\n  layout: stacked\n");
  EXPECT_EQ(encodeState({{0, 0.5, ""}}), stateHead + "ui:\n  stacked_ratio: 0.5\n");
}

TEST(EncodeWorktreeState, Texts) {
  EXPECT_EQ(encodeWorktreeState({}), worktreeHead);
  // Tab and ids are written in quotes, unlike the layout above. An id such as 12 would otherwise
  // read back as a number, which LoadWorktreeState refuses.
  EXPECT_EQ(encodeWorktreeState({.Tab = "closed"}), worktreeHead + "ui:\n  tab: \"closed\"\n");
  EXPECT_EQ(encodeWorktreeState({.Ready = "p-1", .Closed = "a\"b"}),
            worktreeHead + "ui:\n  selected:\n    ready: \"p-1\"\n    closed: \"a\\\"b\"\n");
  EXPECT_EQ(encodeWorktreeState({.Tab = "issues", .Issues = "p-2", .Knowledge = "k/n"}),
            worktreeHead + "ui:\n  tab: \"issues\"\n  selected:\n    issues: \"p-2\"\n    knowledge: \"k/n\"\n");
}

TEST(StateFiles, RoundTrip) {
  testutil::TempDir dir;
  // The state is compared with exact equality, so a ratio rounded to 0.3 on the way to disk would
  // fail.
  State s{{0.1 + 0.2, 0.8, "split"}};
  ASSERT_EQ(errText(SaveState(dir / "a/b/state.yaml", s)), "");
  auto got = LoadState(dir / "a/b/state.yaml");
  EXPECT_EQ(errText(got.Err), "");
  EXPECT_EQ(got.State, s);
  EXPECT_EQ(testutil::Mode(dir / "a/b/state.yaml"), 0644u);

  // The third value mixes a quote, a backslash, a tab and a non-ASCII letter to exercise escaping.
  // The fourth is empty, so a key that was left out must load as an empty string.
  WorktreeState w{"knowledge", "p-1", "quote\" back\\ tab\t é", "", "p-9"};
  ASSERT_EQ(errText(SaveWorktreeState(dir / "w/ui-state.yaml", w)), "");
  auto gotW = LoadWorktreeState(dir / "w/ui-state.yaml");
  EXPECT_EQ(errText(gotW.Err), "");
  EXPECT_EQ(gotW.State, w);
}

TEST(LoadState, Cases) {
  struct Case {
    std::string_view name, text;
    // Empty for no error, else "line: text". A text ending in "ratio: " is completed with ratioErr
    // below.
    std::string_view err;
    UIState want = {};
  };
  const std::string ratioErr = "expected a fraction of the terminal's width, more than 0 and less than 1";
  // Unknown keys and an unknown layout are dropped silently, but a ratio that is out of range or
  // quoted is an error. A written 0.0 is refused although 0 means "not set" in memory; a key
  // without a value is accepted as not set.
  const Case cases[] = {
      {"empty", "", ""},
      {"comments only", "# x\n", ""},
      {"other keys ignored", "other: 1\nui:\n  extra: [1]\n  layout: split\n", "", {0, 0, "split"}},
      {"bad layout ignored", "ui:\n  layout: diagonal\n  stacked_ratio: .5\n", "", {0, 0.5, ""}},
      {"null ratio", "ui:\n  sidebar_ratio:\n", ""},
      {"ratio 1", "ui:\n  layout: split\n  sidebar_ratio: 1\n", "3: ui.sidebar_ratio: "},
      {"ratio 1.0", "ui:\n  sidebar_ratio: 1.0\n", "2: ui.sidebar_ratio: "},
      {"ratio 0.0", "ui:\n  sidebar_ratio: 0.0\n", "2: ui.sidebar_ratio: "},
      {"ratio 1.5", "ui:\n  sidebar_ratio: 1.5\n", "2: ui.sidebar_ratio: "},
      {"ratio quoted", "ui:\n  sidebar_ratio: \"0.3\"\n", "2: ui.sidebar_ratio: "},
      {"ui scalar", "ui: split\n", "1: ui: expected a mapping of keys"},
      {"two documents", "ui: {}\n---\nui: {}\n", "2: only one YAML document is allowed"},
  };
  testutil::TempDir dir;
  std::string path = dir / "state.yaml";
  for (const auto& c : cases) {
    testutil::WriteFile(path, c.text);
    auto got = LoadState(path);
    if (c.err.empty()) {
      EXPECT_EQ(errText(got.Err), "") << c.name;
      EXPECT_EQ(got.State.UI, c.want) << c.name;
      continue;
    }
    std::string want = path + ":" + std::string(c.err);
    if (c.err.ends_with("ratio: ")) want += ratioErr;
    EXPECT_EQ(errText(got.Err), want) << c.name;
    EXPECT_EQ(got.State, State{}) << c.name;
  }
  // A file that does not exist is a normal start, not an error.
  EXPECT_EQ(errText(LoadState(dir / "missing.yaml").Err), "");
}

TEST(LoadWorktreeState, Cases) {
  struct Case {
    std::string_view name, text, err;
  };
  // What counts is the YAML type: a plain p-1 is a string and passes, while 12 and true are not.
  // The number under "other" does no harm because that key is not one of the known tabs.
  const Case cases[] = {
      {"plain number id", "ui:\n  tab: ready\n  selected:\n    ready: 12\n", "4: ui.selected.ready: expected a quoted string"},
      {"tab bool", "ui:\n  tab: true\n", "2: ui.tab: expected a quoted string"},
      {"selected list", "ui:\n  selected: [a]\n", "2: ui.selected: expected a mapping of tabs to ids"},
      {"plain id accepted", "ui:\n  tab: ready\n  selected:\n    ready: p-1\n    other: 3\n", ""},
  };
  testutil::TempDir dir;
  std::string path = dir / "ui-state.yaml";
  for (const auto& c : cases) {
    testutil::WriteFile(path, c.text);
    auto got = LoadWorktreeState(path);
    EXPECT_EQ(errText(got.Err), c.err.empty() ? "" : path + ":" + std::string(c.err)) << c.name;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    if (c.err.empty()) EXPECT_EQ(got.State, (WorktreeState{.Tab = "ready", .Ready = "p-1"})) << c.name;
    else EXPECT_EQ(got.State, WorktreeState{}) << c.name;
  }
}

TEST(SaveState, RefusesValuesItCannotReadBack) {
  testutil::TempDir dir;
  std::string path = dir / "state.yaml";
  // Saving accepts 0, which is simply not written, but refuses 1, which LoadState would reject
  // later.
  EXPECT_EQ(errText(SaveState(path, {{1, 0, ""}})), "save the state file: sidebar ratio 1 is not 0 or more and less than 1");
  EXPECT_EQ(errText(SaveState(path, {{0, -0.5, ""}})),
            "save the state file: stacked ratio -0.5 is not 0 or more and less than 1");
  EXPECT_EQ(errText(SaveState(path, {{0, 0, "grid"}})), "save the state file: layout \"grid\" is not split or stacked");
  // The checks must come before any write, so three refusals leave no file behind.
  EXPECT_FALSE(testutil::Exists(path));
  ASSERT_EQ(errText(SaveState(path, {{0, 0, ""}})), "");
  EXPECT_EQ(testutil::ReadFile(path), stateHead);
}

// Counts the names in a directory apart from "." and "..", so that leftover temporary files show
// up in the total.
int entries(const std::string& dir) {
  int n = 0;
  DIR* d = ::opendir(dir.c_str());
  while (auto* e = ::readdir(d)) n += std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..";
  ::closedir(d);
  return n;
}

TEST(ReplaceFile, FailingRenameLeavesNoTemporaryFile) {
  testutil::TempDir dir;
  // A target that is a directory with content refuses the rename.
  testutil::WriteFile(dir / "ui-state.yaml/keep", "old");
  platform::Error err = SaveWorktreeState(dir / "ui-state.yaml", {.Tab = "ready"});
  ASSERT_TRUE(err);
  // The prefix shows that the save got as far as the rename, the point where a temporary file
  // could be left over.
  EXPECT_TRUE(err.Message().starts_with("save the worktree state file: rename ")) << err.Message();
  // The one entry is the ui-state.yaml directory itself; a leftover temporary file would make it
  // 2.
  EXPECT_EQ(entries(dir.Path()), 1);
  EXPECT_EQ(testutil::ReadFile(dir / "ui-state.yaml/keep"), "old");
}

TEST(ReplaceFile, ReplacesWholeWithMode0644) {
  testutil::TempDir dir;
  // Longer than the new text on purpose: overwriting in place without truncating would leave
  // "newong previous text".
  testutil::WriteFile(dir / "f", "a long previous text");
  ::chmod((dir / "f").c_str(), 0600);
  // Under this umask a file created with 0644 ends up as 0600, and the old file is 0600 too, so
  // 0644 can only come from setting the mode explicitly. The umask belongs to the whole process
  // and is put back before the assertion, which may leave the test early.
  mode_t old = ::umask(077);
  platform::Error err = replaceFile(dir / "f", "new", ".f-*.tmp");
  ::umask(old);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(testutil::ReadFile(dir / "f"), "new");
  EXPECT_EQ(testutil::Mode(dir / "f"), 0644u);
  EXPECT_EQ(entries(dir.Path()), 1);
}

// A false result means no error, and it is expected both when there was nothing to remove and when
// the file was removed.
TEST(RemoveIfPresent, MissingIsNoError) {
  testutil::TempDir dir;
  EXPECT_FALSE(removeIfPresent(dir / "none"));
  testutil::WriteFile(dir / "x", "");
  EXPECT_FALSE(removeIfPresent(dir / "x"));
  EXPECT_FALSE(testutil::Exists(dir / "x"));
}

}  // namespace
}  // namespace dornic::userconfig
