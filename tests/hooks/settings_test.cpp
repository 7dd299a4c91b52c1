/*
 * Checks how the dornic hook entries get into the hosts' JSON settings, on two levels. Merge and
 * MergeCopilot are run on text in memory, which pins down layout, order and error messages;
 * Install, Inspect and their Copilot counterparts are run on files in a temporary directory, which
 * adds file modes, links and the promise that a refused file keeps its bytes. The expected texts
 * of newly created files are shared between the tests and compared byte for byte, so a change to
 * the entries or the indentation has to be made here too.
 */
#include "hooks/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testutil/testutil.h"

namespace dornic::hooks {
namespace {

// SessionStart also matches compact here, and the PreCompact group has no matcher. The two-space
// indentation and the final line break are part of what is compared.
constexpr std::string_view kClaudeNew = R"({
  "hooks": {
    "SessionStart": [
      {
        "matcher": "startup|resume|clear|compact",
        "hooks": [
          {
            "type": "command",
            "command": "dornic prime"
          }
        ]
      }
    ],
    "PreCompact": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "dornic prime"
          }
        ]
      }
    ]
  }
}
)";

// Differs from the Claude text in its matchers: SessionStart leaves out compact, and PreCompact
// names manual and auto.
constexpr std::string_view kCodexNew = R"({
  "hooks": {
    "SessionStart": [
      {
        "matcher": "startup|resume|clear",
        "hooks": [
          {
            "type": "command",
            "command": "dornic prime"
          }
        ]
      }
    ],
    "PreCompact": [
      {
        "matcher": "manual|auto",
        "hooks": [
          {
            "type": "command",
            "command": "dornic prime"
          }
        ]
      }
    ]
  }
}
)";

// This host's form has a version, a lower-case event name and the hooks directly in the event's
// array, without the group layer and matcher of the other two.
constexpr std::string_view kCopilotNew = R"({
  "version": 1,
  "hooks": {
    "sessionStart": [
      {
        "type": "command",
        "command": "dornic prime --additional-context"
      }
    ]
  }
}
)";

// Success gives an empty string, so a merge that unexpectedly succeeds fails the comparison with
// its wanted message instead of reading an error that is not there.
std::string message(const platform::Result<MergedSettings>& r) { return r ? "" : r.error().Message(); }

TEST(Install, CreatesEachHostFileExactlyWithItsDirectory) {
  testutil::TempDir t;
  auto claude = Install(t.Path(), Claude);
  ASSERT_TRUE(claude) << claude.error().Message();
  EXPECT_EQ(*claude, Status::Added);
  EXPECT_EQ(testutil::ReadFile(t / ".claude/settings.json"), kClaudeNew);
  // This is the mode of a file that did not exist before; an existing file keeps its own.
  EXPECT_EQ(testutil::Mode(t / ".claude/settings.json"), 0644u);
  ASSERT_TRUE(Install(t.Path(), Codex));
  EXPECT_EQ(testutil::ReadFile(t / ".codex/hooks.json"), kCodexNew);
  ASSERT_TRUE(InstallCopilot(t.Path()));
  EXPECT_EQ(testutil::ReadFile(t / ".github/hooks/dornic.json"), kCopilotNew);
  EXPECT_EQ(Snippet(Claude), kClaudeNew);
}

TEST(Install, ASecondInstallIsPresentAndLeavesBytesAndTimeAlone) {
  testutil::TempDir t;
  ASSERT_TRUE(Install(t.Path(), Claude));
  ASSERT_TRUE(InstallCopilot(t.Path()));
  struct stat before {}, beforeCopilot{};
  ASSERT_EQ(::stat((t / ".claude/settings.json").c_str(), &before), 0);
  ASSERT_EQ(::stat((t / ".github/hooks/dornic.json").c_str(), &beforeCopilot), 0);
  auto again = Install(t.Path(), Claude);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, Status::Present);
  auto copilot = InstallCopilot(t.Path());
  ASSERT_TRUE(copilot);
  EXPECT_EQ(*copilot, Status::Present);
  struct stat after {}, afterCopilot{};
  ASSERT_EQ(::stat((t / ".claude/settings.json").c_str(), &after), 0);
  ASSERT_EQ(::stat((t / ".github/hooks/dornic.json").c_str(), &afterCopilot), 0);
  // Replacing the file by a rename would change its inode, and writing it again in place would
  // move its modification time, so the two checks together cover both ways of writing.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(afterCopilot.st_ino, beforeCopilot.st_ino);
  EXPECT_EQ(testutil::ReadFile(t / ".claude/settings.json"), kClaudeNew);
}

TEST(Install, BlankOrNullFileIsReplacedKeepingItsMode) {
  // An empty file, one of white space and a JSON null all count as having no settings, and end up
  // with the same text as a file that was missing.
  for (std::string_view content : {"", "  \n\t", " null \n"}) {
    testutil::TempDir t;
    testutil::WriteFile(t / ".claude/settings.json", content);
    // 0600 differs from the 0644 of a new file, so the check below can tell a kept mode from a
    // default one.
    ASSERT_EQ(::chmod((t / ".claude/settings.json").c_str(), 0600), 0);
    auto got = Install(t.Path(), Claude);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(testutil::ReadFile(t / ".claude/settings.json"), kClaudeNew);
    EXPECT_EQ(testutil::Mode(t / ".claude/settings.json"), 0600u);
  }
}

TEST(Merge, KeepsOtherMembersAndGroupsInOrderAndAppendsAtTheEnd) {
  constexpr std::string_view in =
      R"({"z":1.50,"hooks":{"Other":[],"SessionStart":[{"matcher":"x","hooks":[{"type":"command","command":"lint \"a\"\u00e9"}]}, 7]},"a":{}})";
  auto got = Merge(in, Claude);
  ASSERT_TRUE(got) << message(got);
  EXPECT_TRUE(got->isAdded);
  // The one-line input comes back indented. The new SessionStart group is third, after the "x"
  // group and the 7, and the missing PreCompact is added as the last member of hooks; "z" and "a"
  // keep their places around it.
  EXPECT_EQ(got->content, R"({
  "z": 1.50,
  "hooks": {
    "Other": [],
    "SessionStart": [
      {
        "matcher": "x",
        "hooks": [
          {
            "type": "command",
            "command": "lint \"a\"\u00e9"
          }
        ]
      },
      7,
      {
        "matcher": "startup|resume|clear|compact",
        "hooks": [
          {
            "type": "command",
            "command": "dornic prime"
          }
        ]
      }
    ],
    "PreCompact": [
      {
        "hooks": [
          {
            "type": "command",
            "command": "dornic prime"
          }
        ]
      }
    ]
  },
  "a": {}
}
)");
}

TEST(Merge, AnyGroupRunningPrimeServesItsEvent) {
  // The command alone decides: a foreign matcher, an odd type or a missing type makes no
  // difference.
  constexpr std::string_view in =
      R"({"hooks":{"SessionStart":[{"matcher":"other","hooks":[{"type":"x","command":"dornic prime"}]}],"PreCompact":[{"hooks":[{"command":"dornic prime"}]}]}})";
  auto got = Merge(in, Claude);
  ASSERT_TRUE(got) << message(got);
  EXPECT_FALSE(got->isAdded);
  // With nothing to add the input is returned byte for byte, still on one line and not indented.
  EXPECT_EQ(got->content, in);

  // Only PreCompact lacks it: SessionStart stays as written.
  auto half = Merge(R"({"hooks":{"SessionStart":[{"hooks":[{"command":"dornic prime"}]}]}})", Claude);
  ASSERT_TRUE(half);
  EXPECT_TRUE(half->isAdded);
  // The group is indented with the rest of the file, but its hook still begins with the command,
  // with no type put before it.
  EXPECT_NE(half->content.find("\"SessionStart\": [\n      {\n        \"hooks\": [\n          {\n            \"command\": \"dornic prime\"\n"),
            std::string::npos)
      << half->content;
}

TEST(Merge, FailuresWithTheirLines) {
  struct Case {
    std::string_view in, want;
  };
  constexpr Case kCases[] = {
      {"[1]", ".claude/settings.json: invalid settings: must be a JSON object"},
      {"{} x", ".claude/settings.json: invalid settings: unexpected data after the JSON object"},
      {"{\n  \"a\": 1,\n  \"b\": ]\n}", ".claude/settings.json:3: invalid settings: invalid character ']' looking for beginning of value"},
      {"{\n\"a\": 1\n", ".claude/settings.json:3: invalid settings: unexpected end of JSON input"},
      {R"({"hooks":[]})", ".claude/settings.json: hooks must be a JSON object"},
      {R"({"hooks":{"SessionStart":{}}})", ".claude/settings.json: hooks.SessionStart must be an array of hook groups"},
      {R"({"hooks":{"PreCompact":"x"}})", ".claude/settings.json: hooks.PreCompact must be an array of hook groups"},
  };
  for (auto [in, want] : kCases) EXPECT_EQ(message(Merge(in, Claude)), want) << in;
}

TEST(Install, AFailedMergeLeavesTheFileUntouched) {
  testutil::TempDir t;
  testutil::WriteFile(t / ".codex/hooks.json", "{\"hooks\": 3}");
  auto got = Install(t.Path(), Codex);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), ".codex/hooks.json: hooks must be a JSON object");
  // The failure must be this package's own Error type, so that callers can tell it from other
  // errors by type and not by text.
  ASSERT_NE(platform::As<Error>(got.error()), nullptr);
  EXPECT_EQ(testutil::ReadFile(t / ".codex/hooks.json"), "{\"hooks\": 3}");
}

TEST(Install, ASettingsFileThatIsALinkIsRefused) {
  testutil::TempDir t;
  testutil::WriteFile(t / "mine.json", "{}");
  testutil::WriteFile(t / ".claude/.keep", "");
  // The link leads to mine.json inside the same tree, and its "{}" could be merged, so the refusal
  // rests on the settings file being a link and not on its place or content.
  ASSERT_EQ(::symlink("../mine.json", (t / ".claude/settings.json").c_str()), 0);
  for (auto run : {Install, Inspect}) {
    auto got = run(t.Path(), Claude);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), ".claude/settings.json: not a regular file");
  }
  EXPECT_EQ(testutil::ReadFile(t / "mine.json"), "{}");
}

TEST(MergeCopilot, PresentAddedAndRefused) {
  // A hook that gives its command under "bash" counts as well as one under "command", and the
  // missing version does not make the file count as changed.
  auto bash = MergeCopilot(R"({"hooks":{"sessionStart":[{"bash":"dornic prime --additional-context"}]}})");
  ASSERT_TRUE(bash);
  EXPECT_EQ(bash->status, Status::Present);

  auto noVersion = MergeCopilot(R"({"hooks":{"sessionStart":[{"command":"other"}]},"x":true})");
  ASSERT_TRUE(noVersion);
  EXPECT_EQ(noVersion->status, Status::Added);
  // The missing version is put before the existing members, while the new hook goes after the one
  // already in the array.
  EXPECT_EQ(noVersion->content, R"({
  "version": 1,
  "hooks": {
    "sessionStart": [
      {
        "command": "other"
      },
      {
        "type": "command",
        "command": "dornic prime --additional-context"
      }
    ]
  },
  "x": true
}
)");
  struct Case {
    std::string_view in, want;
  };
  // The version is compared as written: 1.0 is refused although it equals 1 as a number, and so is
  // the string "1".
  constexpr Case kCases[] = {
      {R"({"version":2})", ".github/hooks/dornic.json: version must be 1"},
      {R"({"version":"1"})", ".github/hooks/dornic.json: version must be 1"},
      {R"({"version":1.0})", ".github/hooks/dornic.json: version must be 1"},
      {R"({"version":1,"hooks":{"sessionStart":{}}})", ".github/hooks/dornic.json: hooks.sessionStart must be an array of hooks"},
      {R"({"hooks":"x"})", ".github/hooks/dornic.json: hooks must be a JSON object"},
  };
  for (auto [in, want] : kCases) {
    auto got = MergeCopilot(in);
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error().Message(), want);
  }
}

TEST(Inspect, AnswersAsTheInstallerWouldAndCreatesNothing) {
  testutil::TempDir t;
  for (const Target* target : {&Claude, &Codex}) {
    // Added here means that an install would add the entries; nothing has been written yet.
    auto got = Inspect(t.Path(), *target);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Status::Added);
  }
  auto copilot = InspectCopilot(t.Path());
  ASSERT_TRUE(copilot);
  EXPECT_EQ(*copilot, Status::Added);
  // The parent directories must be missing too, since an inspection that made them would leave
  // traces in the tree.
  for (const char* dir : {".claude", ".codex", ".github"}) EXPECT_FALSE(testutil::Exists(t / dir)) << dir;
  testutil::WriteFile(t / ".claude/settings.json", kClaudeNew);
  auto present = Inspect(t.Path(), Claude);
  ASSERT_TRUE(present);
  EXPECT_EQ(*present, Status::Present);
}

}  // namespace
}  // namespace dornic::hooks

namespace dornic::hooks {
namespace {

TEST(Merge, AFileTooDeepToIndentIsRefusedAndLeftAlone) {
  testutil::TempDir t;
  // Compact, this text is 800,029 bytes and so below 1 MiB (1,048,576). Indented, each nested
  // array takes a line two spaces deeper than the last, so the opening lines alone pass the limit
  // after about a thousand of the 400,000 levels.
  std::string deep = "{\"hooks\":{\"SessionStart\":[" + std::string(400000, '[') + std::string(400000, ']') + "]}}";
  testutil::WriteFile(t / ".claude/settings.json", deep);
  auto got = Install(t.Path(), Claude);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            ".claude/settings.json: the file would be larger than 1 MiB once indented; add the dornic entries by hand");
  EXPECT_EQ(testutil::ReadFile(t / ".claude/settings.json"), deep);
}

}  // namespace
}  // namespace dornic::hooks
