// The shared parts of Note writes: the note-write result, the report of
// the agents-block sync (warning, "agents" member, refreshed line) and the
// sync hook against stale, current and absent blocks.

#include <string>

#include <gtest/gtest.h>

#include "agents/block.h"
#include "cli/clitest.h"
#include "cli/notewrite.h"
#include "cli/storerun.h"
#include "store/store.h"

namespace dornic::cli {
namespace {

using json = nlohmann::ordered_json;

// The JSON keys are in alphabetical order, whereas the text lists id, path and etag in that order.
// KV is left unset here, unlike in the result of a move.
TEST(NoteWriteResult, SortedMapAndThreeLines) {
  const output::Result r = noteWriteResult("release-steps", ".dornic/knowledge/release-steps.md", "0123456789abcdef");
  EXPECT_EQ(r.Kind, "note-write");
  EXPECT_EQ(r.Data->dump(),
            R"({"etag":"0123456789abcdef","id":"release-steps","path":".dornic/knowledge/release-steps.md"})");
  EXPECT_EQ(r.Text, "id: release-steps\npath: .dornic/knowledge/release-steps.md\netag: 0123456789abcdef\n");
  EXPECT_FALSE(r.KV.has_value());
}

// Needs no repository on disk, as the store is filled in by hand with the two values these tests
// rely on. WorktreeRoot is the prefix cut from paths in warnings, and Agents.File is the name
// shown in the refreshed line.
class SyncEffects : public ::testing::Test {
 protected:
  SyncEffects() {
    m.a.store.emplace();
    m.a.store->WorktreeRoot = "/w/repo";
    m.a.store->Config.Agents.File = "docs/dornic.md";
  }
  memoryApp m;
};

// The json type keeps insertion order, so comparing dumps also checks where the new member lands.
// In the plain note-write map "agents" comes first, which keeps the keys sorted; in the move and
// removal records it is appended at the end. Data of another shape, or a list, stays untouched,
// yet the text gains its line in every case.
TEST_F(SyncEffects, RefreshedBlockMarksEveryNoteRecord) {
  struct Case {
    const char* name;
    json data, want;
  };
  const Case cases[] = {
      {"note-write map", json{{"etag", "e"}, {"id", "a"}, {"path", "p"}},
       json{{"agents", "refreshed"}, {"etag", "e"}, {"id", "a"}, {"path", "p"}}},
      {"move record", json{{"etag", "e"}, {"id", "a"}, {"path", "p"}, {"refs_rewritten", json::array()}},
       json{{"etag", "e"}, {"id", "a"}, {"path", "p"}, {"refs_rewritten", json::array()}, {"agents", "refreshed"}}},
      {"removal record", json{{"id", "a"}, {"path", "p"}, {"superseded_by_dropped", json::array({"b"})}},
       json{{"id", "a"}, {"path", "p"}, {"superseded_by_dropped", json::array({"b"})}, {"agents", "refreshed"}}},
      {"other shape", json{{"notes", json::array()}}, json{{"notes", json::array()}}},
      {"a list", json::array({"a"}), json::array({"a"})},
  };
  nodestore::Effects synced;
  synced.IsSynced = true;
  for (const Case& c : cases) {
    output::Result r;
    r.Data = c.data;
    r.Text = "id: a\n";
    addSyncEffects(m.a, r, synced);
    EXPECT_EQ(r.Data->dump(), c.want.dump()) << c.name;
    EXPECT_EQ(r.Text, "id: a\nrefreshed: docs/dornic.md\n") << c.name;
    EXPECT_TRUE(r.Warnings.empty()) << c.name;
  }
}

TEST_F(SyncEffects, FailedSyncIsOneWarningLine) {
  struct Case {
    platform::Error err;
    std::string want;
  };
  const Case cases[] = {
      {platform::Error::Make<agents::Error>("AGENTS.md", 4, "broken\r\nmarkers\rhere\nnow"),
       "AGENTS.md:4: broken markers here now; the dornic block was not refreshed"},
      {platform::Error::Make<agents::Error>("AGENTS.md", 0, "is not a regular file"),
       "AGENTS.md: is not a regular file; the dornic block was not refreshed"},
      {platform::New("disk full"), "disk full; the dornic block was not refreshed"},
      // A failed write of the file system names its file by absolute path.
      {platform::MakePathError("open", "/w/repo/docs/.dornic.md.tmp-1", platform::Errno(EPERM)),
       "open docs/.dornic.md.tmp-1: operation not permitted; the dornic block was not refreshed"},
      {platform::Error::Make<agents::Error>("docs/dornic.md", 0, "write /w/repo/docs/dornic.md: disk full"),
       "docs/dornic.md: write docs/dornic.md: disk full; the dornic block was not refreshed"},
  };
  for (const Case& c : cases) {
    output::Result r = noteWriteResult("a", "p", "e");
    // Copied before the call, to show that a failed sync adds its warning and leaves the text and
    // the JSON as they were.
    const output::Result before = r;
    nodestore::Effects failed;
    failed.IsSynced = true;  // a failure wins: nothing is claimed refreshed
    failed.SyncFailure = c.err;
    addSyncEffects(m.a, r, failed);
    EXPECT_EQ(r.Warnings, std::vector<std::string>{c.want});
    EXPECT_EQ(r.Text, before.Text);
    EXPECT_EQ(r.Data->dump(), before.Data->dump());
  }
}

// Default Effects stand for a write that neither synced nor failed to, so the result must come out
// unchanged.
TEST_F(SyncEffects, NothingWithoutASync) {
  output::Result r = noteWriteResult("a", "p", "e");
  addSyncEffects(m.a, r, nodestore::Effects{});
  EXPECT_EQ(r.Data->dump(), R"({"etag":"e","id":"a","path":"p"})");
  EXPECT_EQ(r.Text, "id: a\npath: p\netag: e\n");
  EXPECT_TRUE(r.Warnings.empty());
}

class SyncAgents : public StoreRun {
 protected:
  // Each call opens the store anew with a fresh app, so it judges the files as they are on disk
  // now and carries nothing over from an earlier call. An error fails the test through EXPECT and
  // is then returned as false.
  bool sync() {
    memoryApp m;
    auto st = store::Open(Store());
    EXPECT_TRUE(st.has_value());
    m.a.store = *st;
    auto got = syncAgents(m.a);
    EXPECT_TRUE(got.has_value());
    return got.value_or(false);
  }
  std::string agentsFile() { return testutil::ReadFile(Repo() + "/AGENTS.md"); }
};

// The order matters. The agents command first writes a current block, so the first sync has
// nothing to do. Adding a note makes that block outdated, the next sync rewrites it and returns
// true, and the last one returns false again because the rewrite brought it up to date.
TEST_F(SyncAgents, TrueOnlyWhenAnOutdatedBlockWasRewritten) {
  Store();
  ASSERT_EQ(Run({"agents"}).code, 0);
  const std::string current = agentsFile();
  EXPECT_FALSE(sync());
  testutil::WriteFile(Repo() + "/.dornic/knowledge/rule-one.md", "---\ntitle: Rule one\n---\n");
  EXPECT_TRUE(sync());
  // Compares with the text saved before the note was added; the next check then ties the change to
  // that note.
  EXPECT_NE(agentsFile(), current);
  EXPECT_NE(agentsFile().find("rule-one"), std::string::npos);
  EXPECT_FALSE(sync());
}

// The file exists but holds no block. Even with a note that a block would have to list, sync must
// neither add one nor touch the file, so its text is compared as a whole.
TEST_F(SyncAgents, AnAbsentBlockStaysAbsent) {
  testutil::WriteFile(Repo() + "/AGENTS.md", "# Agents\n");
  testutil::WriteFile(Store() + "/.dornic/knowledge/rule-one.md", "---\ntitle: Rule one\n---\n");
  EXPECT_FALSE(sync());
  EXPECT_EQ(agentsFile(), "# Agents\n");
}

}  // namespace
}  // namespace dornic::cli
