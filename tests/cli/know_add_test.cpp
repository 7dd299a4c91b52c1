// know add in a temporary repository: the file written, Refs that do not
// resolve (a warning) or lie in the git directory (refused), a taken id or
// Alias, an invalid id, the flag rules, the body sources, and the refresh of
// the agents block.

#include <gtest/gtest.h>

#include "cli/knowrun.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

// Drives know add through Run and checks two things against each other: the outcome (stdout,
// stderr, exit code) and the files left in the repository that Store() prepares for each test.
// Where an answer carries an etag it passes through Masked first, so the expected text can hold a
// fixed <etag>. Runs inside one test share that repository and build on each other, as in the
// agents block test, so their order matters there.
class KnowAdd : public KnowRun {
 protected:
  void SetUp() override { Store(); }
};

// The comma is treated differently by the two flags: --label "release,ops" becomes two labels, and
// the second ops adds nothing, while --ref keeps "scripts/a,b.sh#main" as one Ref. The warning
// goes to stdout ahead of the result, and the exit code stays 0.
TEST_F(KnowAdd, ARefThatDoesNotResolveIsWrittenWithAWarning) {
  testutil::ExpectOutcome(
      Masked(Run({"know", "add", "--id", "release-steps", "--title", "Release steps", "--ref", "scripts/a,b.sh#main",
                  "--label", "release,ops", "--label", "ops", "--body", "Run it.\r\nThen tag."})),
      {"warning: .dornic/knowledge/release-steps.md: ref \"scripts/a,b.sh#main\": no such file or directory\n"
       "id: release-steps\npath: .dornic/knowledge/release-steps.md\netag: <etag>\n",
       "", 0});
  // The Ref is quoted in the file because a bare comma would split it inside the bracketed list.
  // The body's CRLF has become a plain line feed, and a final line feed was added.
  EXPECT_EQ(Note("release-steps"),
            "---\ntitle: Release steps\nlabels: [release, ops]\nrefs: [\"scripts/a,b.sh#main\"]\n---\n\nRun it.\nThen tag.\n");
}

TEST_F(KnowAdd, RefusalsWriteNothing) {
  // One Note serves two cases: its id clashes with "release-steps" and its alias with "shipping".
  WriteNote("release-steps", "---\ntitle: Release steps\naliases: [shipping]\n---\n");
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // The exit code tells the kinds of refusal apart: 3 where something named was not found (the
  // parent, the body file), 1 where the input itself is refused.
  const Case cases[] = {
      {{"--id", "hooks", "--title", "Hooks", "--ref", ".git/hooks/pre-commit"},
       {"", "dornic: ref \".git/hooks/pre-commit\" is inside the git directory, which a clone does not share\n"
            "hint: dornic know add --help\n", 1}},
      {{"--id", "release-steps", "--title", "Again"},
       {"", "dornic: .dornic/knowledge/release-steps.md: id \"release-steps\" is already taken by Note release-steps\nhint: dornic know show release-steps\n", 1}},
      {{"--id", "shipping", "--title", "Again"},
       {"", "dornic: .dornic/knowledge/release-steps.md: id \"shipping\" is already an alias of Note release-steps\n"
            "hint: dornic know show release-steps\n", 1}},
      {{"--id", "Release", "--title", "Bad"},
       {"", "dornic: invalid id \"Release\": upper-case letter \"R\"; ids are lower-case\nhint: dornic know add --help\n", 1}},
      {{"--id", "orphan", "--title", "Orphan", "--parent", "release-stepz"},
       {"", "dornic: id \"release-stepz\" not found; did you mean release-steps?\nhint: dornic know search <text>\n", 3}},
      {{"--id", "no-title", "--title", ""},
       {"", "dornic: .dornic/knowledge/no-title.md: title is required\nhint: dornic know add --help\n", 1}},
      {{"--id", "missing-body", "--title", "Missing", "--body-file", "nope.md"},
       {"", "dornic: nope.md: no such file\nhint: dornic know add --body-file -\n", 3}},
  };
  // Taken after WriteNote, so the comparison at the end covers the refused runs alone.
  const auto before = Snap();
  for (const Case& c : cases) {
    std::vector<std::string> args = {"know", "add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Each args list begins with --id, so c.args[1] is the id, which names the failing case.
    testutil::ExpectOutcome(Run(args), c.want, c.args[1]);
  }
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
}

// A missing --title is a usage error with code 2, whereas the empty --title in the refusals above
// is accepted as a flag and fails later with code 1.
TEST_F(KnowAdd, FlagRulesAreUsageErrors) {
  const std::vector<std::string> cases[] = {
      {"know", "add", "--title", "No id"},
      {"know", "add", "--id", "no-title"},
      {"know", "add", "--id", "both", "--title", "Both", "--body", "x", "--body-file", "-"},
  };
  for (const auto& args : cases) {
    const Outcome o = Run(args);
    // Only the code and the empty stdout are pinned; the wording on stderr is shown when the check
    // fails but is free to change.
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(KnowAdd, BodySources) {
  // The second argument of Run is the text that "--body-file -" reads as standard input.
  ASSERT_EQ(Run({"know", "add", "--id", "from-stdin", "--title", "Stdin", "--body-file", "-"}, "Line one\r\n").code, 0);
  EXPECT_EQ(Note("from-stdin"), "---\ntitle: Stdin\n---\n\nLine one\n");
  // Written at the repository root and named below as plain body.md, so the test also relies on
  // the command resolving that path from there.
  testutil::WriteFile(Repo() + "/body.md", "From a file");
  ASSERT_EQ(Run({"know", "add", "--id", "from-file", "--title", "File", "--body-file", "body.md"}).code, 0);
  // The source has no final line feed; the written Note gains one.
  EXPECT_EQ(Note("from-file"), "---\ntitle: File\n---\n\nFrom a file\n");
  // An empty --body-file names no file: the empty --body is the body.
  ASSERT_EQ(Run({"know", "add", "--id", "no-body", "--title", "None", "--body-file", ""}).code, 0);
  // With no body the file ends at the closing dashes, without the blank line that otherwise
  // follows them.
  EXPECT_EQ(Note("no-body"), "---\ntitle: None\n---\n");
}

TEST_F(KnowAdd, ATopLevelNoteRefreshesAPresentBlock) {
  // Puts the block into AGENTS.md first; know add refreshes a block but does not create one, as
  // the next test shows.
  ASSERT_EQ(Run({"agents"}).code, 0);
  // In JSON the refresh appears as the "agents" member; the text form used for "naming" below
  // prints a "refreshed: AGENTS.md" line instead.
  testutil::ExpectOutcome(
      Masked(Run({"know", "add", "--id", "code-style", "--title", "Code style", "--json"})),
      {R"({"schema":1,"kind":"note-write","data":{"agents":"refreshed","etag":"<etag>","id":"code-style",)"
       R"("path":".dornic/knowledge/code-style.md"},"elsewhere":[],"warnings":[]})" "\n",
       "", 0});
  EXPECT_NE(testutil::ReadFile(Repo() + "/AGENTS.md").find("code-style"), std::string::npos);
  // Below a parent the top level is unchanged, so the block stays current.
  testutil::ExpectOutcome(Masked(Run({"know", "add", "--id", "indents", "--title", "Indents", "--parent", "code-style"})),
                          {"id: indents\npath: .dornic/knowledge/code-style/indents.md\netag: <etag>\n", "", 0});
  testutil::ExpectOutcome(Masked(Run({"know", "add", "--id", "naming", "--title", "Naming"})),
                          {"id: naming\npath: .dornic/knowledge/naming.md\netag: <etag>\nrefreshed: AGENTS.md\n", "", 0});
}

TEST_F(KnowAdd, AnAbsentBlockStaysAbsent) {
  // The file exists but holds no block, so the case differs from a missing AGENTS.md.
  testutil::WriteFile(Repo() + "/AGENTS.md", "# Agents\n");
  testutil::ExpectOutcome(Masked(Run({"know", "add", "--id", "code-style", "--title", "Code style"})),
                          {"id: code-style\npath: .dornic/knowledge/code-style.md\netag: <etag>\n", "", 0});
  EXPECT_EQ(testutil::ReadFile(Repo() + "/AGENTS.md"), "# Agents\n");
}

TEST_F(KnowAdd, TheFourCommandsAnswerHelp) {
  const std::pair<const char*, const char*> cases[] = {
      {"add", "Add a Note with a chosen id\n"},
      {"update", "Change a Note's title, labels, refs, retirement or body\n"},
      {"show", "Show Notes in full\n"},
      {"tree", "Print the outline of Note ids and titles\n"},
  };
  for (const auto& [name, first] : cases) {
    const Outcome o = Run({"know", name, "--help"});
    EXPECT_EQ(o.code, 0) << name;
    EXPECT_EQ(o.err, "") << name;
    // Each expected text ends in a line feed, so the whole first line of the help is compared, not
    // just its beginning.
    EXPECT_TRUE(o.out.starts_with(first)) << o.out;
    EXPECT_NE(o.out.find("Usage:\n  dornic know " + std::string(name)), std::string::npos) << o.out;
  }
}

}  // namespace
}  // namespace dornic::cli
