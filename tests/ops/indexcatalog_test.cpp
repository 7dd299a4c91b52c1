/*
 * Checks what an IndexCatalog answers about a store of Markdown files, then checks one rule that
 * rests on those answers. The first suite writes issues and a note, wraps the fixture's index and
 * queries it directly. The second goes through CreateIssue and is value-parameterised by
 * OPS_CATALOGS.
 */
#include "ops/indexcatalog.h"

#include <gtest/gtest.h>

#include "ops/fixture.h"
#include "tree/errors.h"

namespace dornic::ops::testing {
namespace {

class IndexCatalogTest : public ::testing::Test, public StoreFixture {};

TEST_F(IndexCatalogTest, ServesEveryCapabilityFromTheIndex) {
  WriteIssue("alpha", "aliases: [first]\n");
  WriteIssue("beta", "deps: [first]\n");
  Write(".dornic/knowledge/note.md", NoteText("aliases: [memo]\n"));
  IndexCatalog cat(Index());

  auto holder = cat.IssueHolder("first");
  ASSERT_TRUE(holder.has_value()) << holder.error().Message();
  EXPECT_TRUE(holder->IsFound);
  EXPECT_TRUE(holder->IsClean);
  EXPECT_EQ(holder->Claim.Path, ".dornic/issues/alpha.md");
  EXPECT_EQ(holder->Claim.Holder, "alpha");
  EXPECT_TRUE(holder->Claim.IsAlias);
  // A free name is a successful answer with IsFound false, not an error, so a caller has to test
  // both the result and the flag.
  auto free = cat.IssueHolder("gamma");
  ASSERT_TRUE(free.has_value());
  EXPECT_FALSE(free->IsFound);

  auto nodes = cat.IssueNodes();
  ASSERT_TRUE(nodes.has_value());
  ASSERT_EQ(nodes->size(), 2u);
  // Dependencies come back as the file spells them: "first" is not turned into alpha.
  EXPECT_EQ((*nodes)[1].Deps, V{"first"});

  // "bet" is nobody's full id, yet it is enough to find beta.
  auto entry = cat.Resolve("bet");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->Path, ".dornic/issues/beta.md");
  EXPECT_TRUE(platform::Is(cat.Resolve("zzz").error(), tree::ErrNotFound));
  auto listed = cat.List(index::Filter{});
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->size(), 2u);

  auto note = cat.ResolveNote("memo");
  ASSERT_TRUE(note.has_value()) << note.error().Message();
  EXPECT_EQ(note->ID, "note");
  auto notes = cat.Notes(false);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(notes->size(), 1u);
}

class Claims : public OpsTest {};
OPS_CATALOGS(Claims);

TEST_P(Claims, ACreateRefusesANameAnotherIssueHolds) {
  WriteIssue("alpha", "aliases: [first]\n");
  // The name is held only as an alias, so no file first.md exists and a test for the target path
  // alone would let this create through.
  auto got = O().CreateIssue({.ID = "first", .Title = "F"});
  ASSERT_FALSE(got.has_value());
  auto* ex = platform::As<nodestore::ExistsError>(got.error());
  ASSERT_NE(ex, nullptr) << got.error().Message();
  EXPECT_EQ(ex->Path, ".dornic/issues/alpha.md");
  EXPECT_EQ(ex->Holder, "alpha");
  EXPECT_FALSE(Has(IssuePath("first")));
}

}  // namespace
}  // namespace dornic::ops::testing
