// agents run in temporary repositories: the block created, current and
// refreshed, --check on an absent, outdated and unreached block, the block
// kept in another file, and a guide that links outside the working tree.

#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/storerun.h"

namespace dornic::cli {
namespace {

using testutil::Outcome;

class Agents : public StoreRun {
 protected:
  void SetUp() override { Store(); }
  // Appends to the config, so the settings already there stay in force. Call it before the first
  // agents run, or a block would already stand in AGENTS.md.
  void blockElsewhere() {
    const std::string cfg = Repo() + "/.dornic/config.yaml";
    testutil::WriteFile(cfg, testutil::ReadFile(cfg) + "agents:\n  file: docs/dornic.md\n");
  }
};

TEST_F(Agents, CreatedThenCurrentThenRefreshed) {
  testutil::ExpectOutcome(Run({"agents"}), {"wrote the dornic block to AGENTS.md\n", "", 0});
  const std::string written = testutil::ReadFile(Repo() + "/AGENTS.md");
  EXPECT_TRUE(written.starts_with("<!-- BEGIN DORNIC -->\n")) << written;
  testutil::ExpectOutcome(Run({"agents"}), {"the dornic block of AGENTS.md is current\n", "", 0});
  testutil::ExpectOutcome(
      Run({"agents", "--check", "--json"}),
      {R"({"schema":1,"kind":"agents","data":{"path":"AGENTS.md","block":"current","line":1,"guides":[)"
       R"({"path":"CLAUDE.md","state":"missing"},{"path":"GEMINI.md","state":"missing"}]},"elsewhere":[],"warnings":[]})" "\n",
       "", 0});
  // A top-level Note added by hand leaves the block out of date.
  testutil::WriteFile(Repo() + "/.dornic/knowledge/rule-one.md", "---\ntitle: Rule one\n---\nbody\n");
  // The check fails and names the command that repairs the block, but leaves the writing to it:
  // the next run still finds something to refresh.
  testutil::ExpectOutcome(Run({"agents", "--check"}),
                          {"", "dornic: AGENTS.md:1: the dornic block is out of date\nhint: dornic agents\n", 1});
  // A run that writes reports what it did, "refreshed", and gives no line member, unlike the check
  // above.
  testutil::ExpectOutcome(Run({"agents", "--json"}),
                          {R"({"schema":1,"kind":"agents","data":{"path":"AGENTS.md","block":"refreshed","guides":[)"
                           R"({"path":"CLAUDE.md","state":"missing"},{"path":"GEMINI.md","state":"missing"}]},)"
                           R"("elsewhere":[],"warnings":[]})" "\n",
                           "", 0});
  EXPECT_NE(testutil::ReadFile(Repo() + "/AGENTS.md").find("rule-one"), std::string::npos);
}

TEST_F(Agents, CheckOfAnAbsentBlockWritesNothing) {
  // The CRLF ending would show up in the snapshot if the check rewrote the file.
  testutil::WriteFile(Repo() + "/AGENTS.md", "# Notes for agents\r\n");
  const auto before = Snap();
  // A block that was never written is not an error, so the exit code is 0, and the JSON form
  // leaves out both the line and the guides.
  testutil::ExpectOutcome(Run({"agents", "--check"}), {"AGENTS.md has no dornic block\n", "", 0});
  testutil::ExpectOutcome(Run({"agents", "--check", "--json"}),
                          {R"({"schema":1,"kind":"agents","data":{"path":"AGENTS.md","block":"absent"},"elsewhere":[],"warnings":[]})" "\n",
                           "", 0});
  EXPECT_EQ(testutil::SnapshotDiff(before, Snap()), "");
}

TEST_F(Agents, AGuideWithoutTheImport) {
  testutil::WriteFile(Repo() + "/CLAUDE.md", "# Claude\n");
  // An absolute link that leaves the repository, so GEMINI.md must be skipped and never written
  // through.
  ASSERT_EQ(::symlink("/etc/hostname", (Repo() + "/GEMINI.md").c_str()), 0);
  ASSERT_EQ(Run({"agents", "--check"}).code, 0);  // no block yet: nothing to reach
  testutil::WriteFile(Repo() + "/AGENTS.md", "");
  ASSERT_EQ(Run({"agents"}).code, 0);
  // The run above has added the import to CLAUDE.md. Writing the file anew takes it out again,
  // which leaves a current block that one guide does not reach.
  testutil::WriteFile(Repo() + "/CLAUDE.md", "# Claude\n");
  // The block itself is current, and the check fails because of CLAUDE.md alone; the guide that
  // links outside is not held against the store.
  testutil::ExpectOutcome(Run({"agents", "--check"}),
                          {"", "dornic: CLAUDE.md: does not reach the dornic block in AGENTS.md; it needs the line "
                               "@AGENTS.md\nhint: dornic agents\n", 1});
  testutil::ExpectOutcome(Run({"agents"}),
                          {"the dornic block of AGENTS.md is current\nadded @AGENTS.md to CLAUDE.md\n"
                           "skipped GEMINI.md: links outside the working tree\n",
                           "", 0});
  // The import goes to the end after a blank line, and the guide's own text is kept.
  EXPECT_EQ(testutil::ReadFile(Repo() + "/CLAUDE.md"), "# Claude\n\n@AGENTS.md\n");
  testutil::ExpectOutcome(Run({"agents", "--check", "--json"}),
                          {R"({"schema":1,"kind":"agents","data":{"path":"AGENTS.md","block":"current","line":1,"guides":[)"
                           R"({"path":"CLAUDE.md","state":"reaches"},{"path":"GEMINI.md","state":"outside"}]},)"
                           R"("elsewhere":[],"warnings":[]})" "\n",
                           "", 0});
}

TEST_F(Agents, TheBlockInAnotherFile) {
  blockElsewhere();
  // The block is written even though nothing leads to it yet. The command warns and succeeds, and
  // it does not create AGENTS.md itself; the check below treats the same state as a failure.
  testutil::ExpectOutcome(Run({"agents"}),
                          {"warning: AGENTS.md: is missing, so no agent guide reaches the dornic block in docs/dornic.md; "
                           "create AGENTS.md holding the line @docs/dornic.md\n"
                           "wrote the dornic block to docs/dornic.md\n",
                           "", 0});
  EXPECT_FALSE(testutil::Exists(Repo() + "/AGENTS.md"));
  testutil::ExpectOutcome(Run({"agents", "--check"}),
                          {"", "dornic: AGENTS.md: is missing, so no agent guide reaches the dornic block in docs/dornic.md\n"
                               "hint: create AGENTS.md holding the line @docs/dornic.md\n", 1});
  // Once AGENTS.md exists, the next run adds the import to it and the check passes.
  testutil::WriteFile(Repo() + "/AGENTS.md", "# Agents\n");
  testutil::ExpectOutcome(Run({"agents"}),
                          {"the dornic block of docs/dornic.md is current\nadded @docs/dornic.md to AGENTS.md\n", "", 0});
  testutil::ExpectOutcome(Run({"agents", "--check"}), {"the dornic block of docs/dornic.md is current\n", "", 0});
  // The import line is kept and the markers are added after it, so the block is still reached and
  // the leftover markers alone make the check fail.
  testutil::WriteFile(Repo() + "/AGENTS.md",
                      testutil::ReadFile(Repo() + "/AGENTS.md") + "<!-- BEGIN DORNIC -->\nold\n<!-- END DORNIC -->\n");
  testutil::ExpectOutcome(Run({"agents", "--check"}),
                          {"", "dornic: AGENTS.md: holds dornic markers, but the dornic block lives in docs/dornic.md\n"
                               "hint: remove the dornic markers and what lies between them from AGENTS.md\n", 1});
}

}  // namespace
}  // namespace dornic::cli
