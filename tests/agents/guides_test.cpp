/*
 * Runs Guides and AgentsGuide against temporary working trees and checks both the returned states
 * and the bytes left on disk. A guide can reach the marked block through a symbolic link or
 * through an import line. ModeWrite appends that line to an existing guide lacking it, while
 * ModeInspect and ModeRefresh only report. When the block lives outside AGENTS.md there are two
 * steps: AgentsGuide makes AGENTS.md import the block file, then Guides makes the other guides
 * import AGENTS.md.
 */
#include "agents/guides.h"

#include <gtest/gtest.h>

#include "agents/fixture.h"

namespace dornic::agents {
namespace {

using testing::Link;
using testing::Tree;

constexpr std::string_view kBlock = "<!-- BEGIN DORNIC -->\nx\n<!-- END DORNIC -->\n";
const std::vector<std::string> kGuides = {"CLAUDE.md", "GEMINI.md"};

// Keeps the order of the guides, so one comparison checks their count, order and states.
std::vector<GuideState> states(const std::vector<Guide>& gs) {
  std::vector<GuideState> out;
  for (const auto& g : gs) out.push_back(g.State);
  return out;
}

TEST(Guides, NoneWhileTheBlockFileHasNoWellFormedBlock) {
  // The empty string stands for no AGENTS.md at all, since the file is only written for non-empty
  // text. The third text opens a block without closing it.
  for (std::string_view agents : {"", "# no block\n", "<!-- BEGIN DORNIC -->\n"}) {
    Tree t;
    if (!agents.empty()) t.Write("AGENTS.md", agents);
    t.Write("CLAUDE.md", "# Claude\n");
    auto got = Guides(t.Root(), "AGENTS.md", kGuides, ModeWrite);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_TRUE(got->empty()) << agents;
    EXPECT_EQ(t.Read("CLAUDE.md"), "# Claude\n");
  }
}

TEST(Guides, WriteModeAppendsTheImportLineOnceAndNeverCreatesAGuide) {
  Tree t;
  t.Write("AGENTS.md", kBlock);
  t.Write("CLAUDE.md", "# Claude\r\nrules\r\n");
  // The third entry names the first file again. Guides are handled in order, so by then the import
  // line is there and the state is GuideReaches, under the path without "./".
  auto got = Guides(t.Root(), "AGENTS.md", {"CLAUDE.md", "GEMINI.md", "./CLAUDE.md"}, ModeWrite);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(states(*got), (std::vector<GuideState>{GuideImported, GuideMissing, GuideReaches}));
  EXPECT_EQ((*got)[0].ImportLine, "@AGENTS.md");
  EXPECT_EQ((*got)[1].ImportLine, "");
  EXPECT_EQ((*got)[2].Path, "CLAUDE.md");
  // The added blank line and import line take the CRLF endings of the file.
  EXPECT_EQ(t.Read("CLAUDE.md"), "# Claude\r\nrules\r\n\r\n@AGENTS.md\r\n");
  EXPECT_FALSE(testutil::Exists(t / "GEMINI.md"));
  auto again = Guides(t.Root(), "AGENTS.md", kGuides, ModeWrite);
  ASSERT_TRUE(again);
  EXPECT_EQ(states(*again), (std::vector<GuideState>{GuideReaches, GuideMissing}));
}

TEST(Guides, ReachedByALinkOrADottedImportLine) {
  Tree t;
  t.Write("AGENTS.md", kBlock);
  // The link target is relative to the tree root, so CLAUDE.md is the block file itself and needs
  // no import line.
  Link("AGENTS.md", t / "CLAUDE.md");
  // Surrounding spaces, a "./" prefix and a missing final line feed must not hide the import, or a
  // second one would be appended.
  t.Write("GEMINI.md", "intro\n   @./AGENTS.md  \nmore");
  auto got = Guides(t.Root(), "AGENTS.md", kGuides, ModeWrite);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(states(*got), (std::vector<GuideState>{GuideReaches, GuideReaches}));
  EXPECT_EQ((*got)[0].ImportLine, "");
  EXPECT_EQ(t.Read("GEMINI.md"), "intro\n   @./AGENTS.md  \nmore");
}

TEST(Guides, AGuideInASubdirectoryImportsARelativePath) {
  Tree t;
  t.Write("AGENTS.md", kBlock);
  t.Write("docs/ai/CLAUDE.md", "x");
  // Backslashes count as separators and come back as slashes. The import is relative to the
  // guide's own directory: two levels up from docs/ai gives ../../AGENTS.md.
  auto got = Guides(t.Root(), "AGENTS.md", {"docs\\ai\\CLAUDE.md"}, ModeWrite);
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Path, "docs/ai/CLAUDE.md");
  EXPECT_EQ((*got)[0].ImportLine, "@../../AGENTS.md");
  // The text has no final line feed, so one is added to end "x" and another for the blank line.
  EXPECT_EQ(t.Read("docs/ai/CLAUDE.md"), "x\n\n@../../AGENTS.md\n");
}

TEST(Guides, InspectAndRefreshWriteNothingAndNameTheLineToAdd) {
  for (Mode m : {ModeInspect, ModeRefresh}) {
    Tree t;
    t.Write("AGENTS.md", kBlock);
    t.Write("CLAUDE.md", "# Claude\n");
    auto got = Guides(t.Root(), "AGENTS.md", {"CLAUDE.md"}, m);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(states(*got), (std::vector<GuideState>{GuideUnreached}));
    EXPECT_EQ((*got)[0].Problem(), "does not reach the dornic block in AGENTS.md; run dornic agents to add @AGENTS.md");
    EXPECT_EQ(t.Read("CLAUDE.md"), "# Claude\n");
  }
}

TEST(Guides, AGuideLinkedOutsideIsSkippedAndARefusedOneFails) {
  Tree t;
  testutil::TempDir outside;
  testutil::WriteFile(outside / "CLAUDE.md", "theirs\n");
  t.Write("AGENTS.md", kBlock);
  Link(outside / "CLAUDE.md", t / "CLAUDE.md");
  auto got = Guides(t.Root(), "AGENTS.md", {"CLAUDE.md"}, ModeWrite);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(states(*got), (std::vector<GuideState>{GuideOutside}));
  EXPECT_EQ(testutil::ReadFile(outside / "CLAUDE.md"), "theirs\n");

  // Creates GEMINI.md as a directory. Unlike a link leading outside, which is only a state, this
  // fails the whole call.
  testutil::WriteFile(t / "dir/GEMINI.md/x", "");
  auto refused = Guides(t.Root(), "AGENTS.md", {"dir/GEMINI.md"}, ModeWrite);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "dir/GEMINI.md: not a regular file");
}

TEST(AgentsGuide, ZeroWhenTheBlockLivesInAgentsMd) {
  Tree t;
  // No file is written here: the path alone, with "./" ignored, decides the result.
  auto got = AgentsGuide(t.Root(), "./AGENTS.md", ModeWrite);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, Guide{});
}

TEST(AgentsGuide, ABlockFileInDocs) {
  Tree t;
  t.Write("docs/dornic.md", kBlock);
  auto missing = AgentsGuide(t.Root(), "docs/dornic.md", ModeWrite);
  ASSERT_TRUE(missing) << missing.error().Message();
  EXPECT_EQ(missing->State, GuideMissing);
  // A missing AGENTS.md still reports the line it would need, whereas Guides leaves ImportLine
  // empty for a missing guide.
  EXPECT_EQ(missing->ImportLine, "@docs/dornic.md");
  EXPECT_TRUE(missing->IsMissingAGENTSMd());
  EXPECT_FALSE(testutil::Exists(t / "AGENTS.md"));

  t.Write("AGENTS.md", "# Agents\n");
  t.Write("CLAUDE.md", "# Claude\n");
  auto inspected = AgentsGuide(t.Root(), "docs/dornic.md", ModeInspect);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(inspected->State, GuideUnreached);
  EXPECT_EQ(inspected->Problem(),
            "does not reach the dornic block in docs/dornic.md; run dornic agents to add @docs/dornic.md");
  auto written = AgentsGuide(t.Root(), "docs/dornic.md", ModeWrite);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (Guide{"AGENTS.md", GuideImported, "@docs/dornic.md", false, "docs/dornic.md"}));
  EXPECT_FALSE(written->IsMissingAGENTSMd());
  EXPECT_EQ(t.Read("AGENTS.md"), "# Agents\n\n@docs/dornic.md\n");

  // CLAUDE.md gets @AGENTS.md rather than the block file's path, as AGENTS.md now leads on to the
  // block.
  auto guides = Guides(t.Root(), "docs/dornic.md", {"CLAUDE.md"}, ModeWrite);
  ASSERT_TRUE(guides) << guides.error().Message();
  EXPECT_EQ(states(*guides), (std::vector<GuideState>{GuideImported}));
  EXPECT_EQ(t.Read("CLAUDE.md"), "# Claude\n\n@AGENTS.md\n");
}

TEST(AgentsGuide, MarkersInAgentsMdCountEvenWhenBroken) {
  // The second text is an end marker alone: no block, but HasMarkers is still set.
  for (std::string_view agents : {kBlock, std::string_view("<!-- END DORNIC -->\n")}) {
    Tree t;
    t.Write("docs/dornic.md", kBlock);
    t.Write("AGENTS.md", agents);
    auto got = AgentsGuide(t.Root(), "docs/dornic.md", ModeInspect);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_TRUE(got->HasMarkers) << agents;
  }
}

TEST(AgentsGuide, ABlockInAConfiguredGuide) {
  Tree t;
  t.Write("CLAUDE.md", std::string("# Claude\n\n") + std::string(kBlock));
  t.Write("AGENTS.md", "# Agents\n");
  auto agents = AgentsGuide(t.Root(), "CLAUDE.md", ModeWrite);
  ASSERT_TRUE(agents) << agents.error().Message();
  EXPECT_EQ(agents->State, GuideImported);
  EXPECT_EQ(t.Read("AGENTS.md"), "# Agents\n\n@CLAUDE.md\n");
  auto guides = Guides(t.Root(), "CLAUDE.md", kGuides, ModeWrite);
  ASSERT_TRUE(guides) << guides.error().Message();
  // CLAUDE.md holds the block itself and still gets the import of AGENTS.md, placed after the end
  // marker.
  EXPECT_EQ(states(*guides), (std::vector<GuideState>{GuideImported, GuideMissing}));
  EXPECT_EQ(t.Read("CLAUDE.md"), std::string("# Claude\n\n") + std::string(kBlock) + "\n@AGENTS.md\n");
}

}  // namespace
}  // namespace dornic::agents
