// init run in temporary repositories: a fresh store, a second run, each
// install flag twice, --dry-run leaving the tree as it was, and a plain
// directory.

#include <gtest/gtest.h>

#include "cli/init.h"
#include "cli/storerun.h"
#include "hooks/file.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// The raw string opens with a line feed, so when it is appended to text that already ends in one,
// the output shows a blank line before the advice. Any change to the printed JSON, down to its
// indentation, has to be made here too, because the tests compare complete output.
constexpr std::string_view snippet = R"(
To brief Claude Code at every session start and before compaction, add to .claude/settings.json (or run dornic init --claude-hooks):
{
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

// Builds the expected text from Repo(), since the root is printed as a full path that differs
// between temporary repositories. The helpers leave the snippet out, so each test appends it only
// where the command prints it.
class Init : public StoreRun {
 protected:
  // Only the first line carries the full root; the created paths are relative to the repository
  // and follow the order in which the JSON form lists them.
  std::string fresh() {
    const std::string root = Repo() + "/.dornic";
    return "initialized dornic store at " + root +
           "\ncreated .dornic\ncreated .dornic/issues\ncreated .dornic/knowledge\ncreated .dornic/config.yaml\n"
           "run dornic agents to write the dornic block into AGENTS.md\n";
  }
  std::string again() { return "dornic store already initialized at " + Repo() + "/.dornic\n"; }
};

TEST_F(Init, FreshThenAgain) {
  // The order matters: the first run creates the store, and the second must find it and print no
  // created lines. The snippet is expected both times, because it depends on the missing hook flag
  // and not on whether a store was made.
  testutil::ExpectOutcome(Run({"init"}), {fresh() + std::string(snippet), "", 0});
  EXPECT_TRUE(testutil::Exists(Repo() + "/.dornic/config.yaml"));
  testutil::ExpectOutcome(Run({"init"}), {again() + std::string(snippet), "", 0});
  // A third run on the same store, so created is an empty array and not a missing member. The line
  // feed sits in its own ordinary literal because a raw string would keep the backslash and the n
  // as two characters.
  testutil::ExpectOutcome(Run({"init", "--json"}),
                          {R"({"schema":1,"kind":"init","data":{"root":")" + Repo() +
                               R"(/.dornic","created":[]},"elsewhere":[],"warnings":[]})" "\n",
                           "", 0});
}

TEST_F(Init, JSONOfAFreshStoreListsTheFourPaths) {
  // No init has run in this test before, so this run does the creating and created names each
  // path, parents before their contents.
  testutil::ExpectOutcome(
      Run({"init", "--json"}),
      {R"({"schema":1,"kind":"init","data":{"root":")" + Repo() +
           R"(/.dornic","created":[".dornic",".dornic/issues",".dornic/knowledge",".dornic/config.yaml"]},)"
           R"("elsewhere":[],"warnings":[]})" "\n",
       "", 0});
}

TEST_F(Init, EachFlagTwice) {
  // Makes the store up front, so that each run in the loop starts its output with again(). Without
  // it the first case would print the fresh() text instead.
  Run({"init"});
  struct Case {
    // key is the member looked up in the JSON data; first and second are the lines expected after
    // again() when the flag is new and when it is repeated.
    std::string flag, key, first, second;
  };
  // The cases share one repository, which works because each flag writes a different file: an
  // earlier case can't turn a later first run into an "already" answer. Reminders about what the
  // user still has to do appear in both first and second, as they hold however often the flag is
  // given.
  const Case cases[] = {
      {"--claude-hooks", "claude_hooks", "added the dornic prime hooks to .claude/settings.json\n",
       ".claude/settings.json already runs dornic prime\n"},
      {"--codex-hooks", "codex_hooks",
       "added the dornic prime hooks to .codex/hooks.json\n"
       "Codex runs hooks only with [features] hooks = true in its config.toml\n",
       ".codex/hooks.json already runs dornic prime\n"
       "Codex runs hooks only with [features] hooks = true in its config.toml\n"},
      {"--tessal-hooks", "tessal_hooks",
       "added the dornic prime reaction to .tessal/config.yaml\n"
       "tessal asks to adopt reaction dornic-prime at the next session start\n"
       "needs tessal v0.28.0 or later; an older tessal ignores the dornic-prime entry\n",
       ".tessal/config.yaml already runs dornic prime\n"
       "tessal asks to adopt reaction dornic-prime at the next session start\n"
       "needs tessal v0.28.0 or later; an older tessal ignores the dornic-prime entry\n"},
      {"--copilot-hooks", "copilot_hooks",
       "added the dornic prime hook to .github/hooks/dornic.json\nneeds GitHub Copilot CLI 1.0.22 or later\n",
       ".github/hooks/dornic.json already runs dornic prime --additional-context\n"
       "needs GitHub Copilot CLI 1.0.22 or later\n"},
      {"--merge-driver", "merge_driver",
       "added the dornic-log merge driver to .gitattributes\n"
       "git uses the dornic-log merge driver only once it is configured; run:\n"
       "  git config merge.dornic-log.name \"dornic Log merge\"\n"
       "  git config merge.dornic-log.driver \"dornic merge-driver %O %A %B %P %S %X %Y\"\n",
       ".gitattributes already sets the dornic-log merge driver\n"
       "git uses the dornic-log merge driver only once it is configured; run:\n"
       "  git config merge.dornic-log.name \"dornic Log merge\"\n"
       "  git config merge.dornic-log.driver \"dornic merge-driver %O %A %B %P %S %X %Y\"\n"},
  };
  for (const auto& c : cases) {
    // The Claude snippet is printed unless --claude-hooks is given.
    const std::string tail = c.flag == "--claude-hooks" ? "" : std::string(snippet);
    // This run must come before the next one: it installs the entry that the second run then
    // reports as already there.
    testutil::ExpectOutcome(Run({"init", c.flag}), {again() + c.first + tail, "", 0}, c.flag);
    testutil::ExpectOutcome(Run({"init", c.flag}), {again() + c.second + tail, "", 0}, c.flag);
    // By now the entry has been installed, so the JSON has to say present, as in
    // "merge_driver":"present". Only that pair is searched for, which leaves the other members
    // free to differ between flags.
    Outcome json = Run({"init", c.flag, "--json"});
    EXPECT_NE(json.out.find("\"" + c.key + "\":\"present\""), std::string::npos) << json.out;
  }
  // The merge driver flag has run three times by this point, so exactly two lines also shows that
  // repeated runs append no duplicates.
  EXPECT_EQ(testutil::ReadFile(Repo() + "/.gitattributes"),
            ".dornic/issues/**/*.md merge=dornic-log\n.dornic/issues-closed/**/*.md merge=dornic-log\n");
  // The git commands are listed even though the attribute is already present, since .gitattributes
  // alone doesn't configure the driver. In the raw string the backslashes before the quotes are
  // literal, matching JSON escaping.
  EXPECT_NE(Run({"init", "--merge-driver", "--json"})
                .out.find(R"("merge_driver":"present","git_config":["git config merge.dornic-log.name \"dornic Log merge\"",)"
                          R"("git config merge.dornic-log.driver \"dornic merge-driver %O %A %B %P %S %X %Y\""]})"),
            std::string::npos);
}

TEST_F(Init, DryRunWritesNothing) {
  // Called before the snapshot so that whatever it sets up is part of the starting picture and
  // isn't counted as a change made by init.
  Repo();
  const auto before = Snap();
  // A dry run prints neither the "initialized" line nor the git config commands, and each action
  // is worded with "would".
  testutil::ExpectOutcome(Run({"init", "--dry-run", "--claude-hooks", "--merge-driver"}),
                          {"dry run: nothing written\nwould create .dornic\nwould create .dornic/issues\n"
                           "would create .dornic/knowledge\nwould create .dornic/config.yaml\n"
                           "would add the dornic prime hooks to .claude/settings.json\n"
                           "would add the dornic-log merge driver to .gitattributes\n",
                           "", 0});
  // created still names all four paths, because the dry run before it made none of them. In JSON,
  // dry_run and would-add are what tell a plan from a finished change.
  testutil::ExpectOutcome(
      Run({"init", "--dry-run", "--merge-driver", "--json"}),
      {R"({"schema":1,"kind":"init","data":{"root":")" + Repo() +
           R"(/.dornic","created":[".dornic",".dornic/issues",".dornic/knowledge",".dornic/config.yaml"],)"
           R"("merge_driver":"would-add","dry_run":true},"elsewhere":[],"warnings":[]})" "\n",
       "", 0});
  // One comparison at the end covers both dry runs, text and JSON.
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
}

TEST_F(Init, PlainDirectoryAndBrokenHostFile) {
  // Uses RunDornic directly to choose the working directory itself: here it is the temporary
  // directory, outside any git repository.
  testutil::ExpectOutcome(testutil::RunDornic({{"init"}, dir.Path(), "", home.Path()}),
                          {"",
                           "dornic: working directory " + dir.Path() +
                               " is not inside a git repository\nhint: run dornic from inside the repository\n",
                           1});
  // Malformed JSON in the settings file must make the command fail with nothing on standard
  // output, although no store existed beforehand.
  testutil::WriteFile(Repo() + "/.claude/settings.json", "{not json");
  Outcome got = Run({"init", "--claude-hooks"});
  EXPECT_EQ(got.code, 1);
  EXPECT_EQ(got.out, "");
  // Only the start is compared, so the file must be named by its relative path while the parser's
  // own wording may change.
  EXPECT_TRUE(got.err.starts_with("dornic: .claude/settings.json:")) << got.err;
}

TEST(InstallOutcome, WordsAndLines) {
  struct Case {
    hooks::Status status;
    bool isDryRun;
    installOutcomeValue want;
  };
  // A dry run changes the answer only for Added, which becomes would-add; Present reads the same
  // either way, as there is nothing left to write.
  const Case cases[] = {
      {hooks::Status::Added, false, {"added", "added the x to f\n"}},
      {hooks::Status::Added, true, {"would-add", "would add the x to f\n"}},
      {hooks::Status::Present, false, {"present", "f already runs it\n"}},
      {hooks::Status::Present, true, {"present", "f already runs it\n"}},
  };
  // The third argument completes both "added " and "would add ", while the last is a full line of
  // its own; installOutcome supplies the line feed.
  for (const auto& c : cases) EXPECT_EQ(*installOutcome(c.status, {}, c.isDryRun, "the x to f", "f already runs it"), c.want);
  // The error must win over the status: Added is passed together with a failure, and the result
  // holds the failure.
  auto located = installOutcome(hooks::Status::Added, hooks::MakeError(".codex/hooks.json", 3, "bad entry"), false, "", "");
  ASSERT_FALSE(located);
  // The location has to survive as separate Path and Line fields, not folded into the message.
  output::Error e = output::AsError(located.error());
  EXPECT_EQ(e.Path, ".codex/hooks.json");
  EXPECT_EQ(e.Line, 3);
  EXPECT_EQ(e.Message, "bad entry");
  // An error that carries no file or line keeps its plain message.
  EXPECT_EQ(hooksFailure(platform::New("disk")).Message, "disk");
}

}  // namespace
}  // namespace dornic::cli
