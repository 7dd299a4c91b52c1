// The Managed block's file and the agent guides are never files of git: a
// config.yaml naming a path in .git is refused at its line, and a block file
// or guide that links into the git directory counts as outside the working
// tree, so neither dornic agents nor a Note write ever writes there.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/storerun.h"
#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {
namespace {

namespace fs = std::filesystem;
using testutil::Outcome;

TEST(AgentFiles, FilesInTheGitDirectoryAreNeverWritten) {
  struct Case {
    std::string name;
    std::string config;  // appended to config.yaml
    std::string link;    // a link to make, "NAME=TARGET" (target relative to the repository); empty: none
    Outcome agents;      // of dornic agents
  };
  const std::string hint = "hint: dornic agents --help\n";
  const Case kCases[] = {
      {"block file .git/config", "agents:\n  file: .git/config\n", "",
       {"", "dornic: .dornic/config.yaml:39: agents.file: \".git/config\" is inside the git directory\n" + hint, 1}},
      {"block file ./.git/config", "agents:\n  file: ./.git/config\n", "",
       {"", "dornic: .dornic/config.yaml:39: agents.file: \"./.git/config\" is inside the git directory\n" + hint, 1}},
      {"guide in .git/hooks", "agents:\n  guides: [.git/hooks/pre-commit]\n", "",
       {"",
        "dornic: .dornic/config.yaml:39: agents.guides: \".git/hooks/pre-commit\" is inside the git directory\n" + hint,
        1}},
      {"AGENTS.md linked into .git", "", "AGENTS.md=.git/config",
       {"",
        "dornic: AGENTS.md: links to .git/config, outside the working tree; the dornic block is not read or "
        "written\n" + hint,
        1}},
      {"CLAUDE.md linked into .git", "", "CLAUDE.md=.git/hooks/pre-commit",
       {"wrote the dornic block to AGENTS.md\nskipped CLAUDE.md: links outside the working tree\n", "", 0}},
  };
  for (const Case& c : kCases) {
    testutil::TempDir dir, home;
    const std::string repo = fs::canonical(dir.Path()).string();
    testutil::InitRepo(repo);
    testutil::WriteFile(repo + "/.git/hooks/pre-commit", "#!/bin/sh\nexit 0\n");
    auto run = [&](std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); };
    ASSERT_EQ(run({"init"}).code, 0) << c.name;
    ASSERT_EQ(run({"know", "add", "--id", "n", "--title", "N", "--body", "b"}).code, 0) << c.name;
    testutil::WriteFile(repo + "/.dornic/config.yaml", testutil::ReadFile(repo + "/.dornic/config.yaml") + c.config);
    if (!c.link.empty()) {
      std::size_t eq = c.link.find('=');
      fs::create_symlink(c.link.substr(eq + 1), repo + "/" + c.link.substr(0, eq));
    }
    const testutil::Snapshot git = testutil::TakeSnapshot(repo + "/.git", {"index", "dornic"});
    testutil::ExpectOutcome(run({"agents"}), c.agents, c.name);
    // A Note write refreshes the block on its own.
    run({"know", "add", "--id", "m", "--title", "M", "--body", "b"});
    run({"agents"});
    EXPECT_EQ(testutil::SnapshotDiff(git, testutil::TakeSnapshot(repo + "/.git", {"index", "dornic"})), "") << c.name;
    EXPECT_EQ(testutil::Git(repo, {"config", "core.bare"}), "false\n") << c.name;
  }
}

TEST(AgentFiles, OrdinaryBlockFileAndGuideAreWritten) {
  testutil::TempDir dir, home;
  const std::string repo = fs::canonical(dir.Path()).string();
  testutil::InitRepo(repo);
  auto run = [&](std::vector<std::string> args) { return testutil::RunDornic({std::move(args), repo, "", home.Path()}); };
  ASSERT_EQ(run({"init"}).code, 0);
  testutil::WriteFile(repo + "/.dornic/config.yaml", testutil::ReadFile(repo + "/.dornic/config.yaml") +
                                                         "agents:\n  file: docs/agents.md\n  guides: [docs/guide.md]\n");
  testutil::WriteFile(repo + "/AGENTS.md", "# Agents\n");
  testutil::WriteFile(repo + "/docs/guide.md", "# Guide\n");
  testutil::ExpectOutcome(run({"agents"}), {"wrote the dornic block to docs/agents.md\nadded @docs/agents.md to "
                                            "AGENTS.md\nadded @../AGENTS.md to docs/guide.md\n",
                                            "", 0});
  EXPECT_NE(testutil::ReadFile(repo + "/docs/agents.md").find("dornic"), std::string::npos);
  EXPECT_EQ(testutil::ReadFile(repo + "/docs/guide.md"), "# Guide\n\n@../AGENTS.md\n");
}

}  // namespace
}  // namespace dornic::cli
