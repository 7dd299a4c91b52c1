/*
 * Exercises the index generation, a random mark renewed by write passes, and the stamps that pair
 * each counting node with its path and etag. Some tests open a real store and drive it through
 * read and write passes. Others damage the meta or notes table by SQL, or swap the random source,
 * to see which step an error names. The stamp tests fill the tables by hand and read them back,
 * and the last two follow a caller that holds an old generation and asks which paths changed
 * since.
 */
#include "index/stamps.h"

#include <set>

#include <gtest/gtest.h>

#include "index/fixture.h"
#include "index/index.h"
#include "platform/digest.h"

namespace dornic::index {
namespace {

using testing::MakeStore;
using testing::MustExec;
using testing::MustOpen;
using testutil::TempDir;

// Upper-case base32 without padding: 26 characters of 5 bits hold 130 bits, enough for 128 random
// ones. An empty string fails on its length, so a missing generation can't pass as a real one.
bool IsGeneration(const std::string& g) {
  return g.size() == 26 && g.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567") == std::string::npos;
}

TEST(Generation, IsTwentySixBase32Characters) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++) {
    auto made = newGeneration();
    ASSERT_TRUE(made) << made.error().Message();
    std::string g = *made;
    EXPECT_TRUE(IsGeneration(g)) << g;
    seen.insert(g);
  }
  // A repeated value would collapse in the set and leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Generation, ReadPassKeepsItAndWritePassReplacesIt) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  auto first = ix->Generation();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(IsGeneration(*first)) << *first;
  EXPECT_EQ(*first, ix->Report().generation);

  // Comparing with a whole Result makes an error fail here too, not just a true.
  EXPECT_EQ(ix->Refresh(), Result<bool>(false));
  EXPECT_EQ(ix->Generation(), Result<std::string>(*first));
  // foundGeneration is what the pass started from and generation what it ended with, so after a
  // read pass the two are equal.
  EXPECT_EQ(ix->Report().foundGeneration, *first);

  // A write pass that changes nothing else still renews the generation.
  EXPECT_EQ(ix->RefreshAfterWrite(), Result<bool>(false));
  auto second = ix->Generation();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *first);
  EXPECT_TRUE(IsGeneration(*second));
  // The pair now spans the write pass, from first to second. StampsChangedSince relies on exactly
  // this to answer a caller that still holds first.
  EXPECT_EQ(ix->Report().foundGeneration, *first);
  EXPECT_EQ(ix->Report().generation, *second);
  // The handle's own copy has to follow the renewal, or it would disagree with the row just
  // written.
  EXPECT_EQ(ix->kept.generation, *second);
}

TEST(Generation, MissingRowIsEmpty) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  // Only the row goes and the table stays, which is a successful read of an empty string; a
  // dropped table is an error, as the next test shows.
  MustExec(ix->db, "DELETE FROM meta WHERE key = 'generation'");
  EXPECT_EQ(ix->Generation(), Result<std::string>(""));
}

TEST(Generation, FailuresNameTheirStep) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  MustExec(ix->db, "DROP TABLE meta");
  auto g = ix->Generation();
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error().Message(), "read index generation: no such table: meta");
  // Building a refresher directly reaches renewGeneration alone, so the error text is that of this
  // step and not of an earlier one in a full pass.
  refresher r = ix->newRefresher(ix->db, 0);
  auto renewed = renewGeneration(r);
  ASSERT_FALSE(renewed.has_value());
  EXPECT_EQ(renewed.error().Message(), "write index generation: no such table: meta");
}

TEST(Generation, AFailingRandomSourceFailsTheWritePass) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  auto before = ix->Generation();
  ASSERT_TRUE(before);
  platform::RandomSource saved = platform::SetRandomSource(
      [](unsigned char*, std::size_t) -> Result<> { return platform::Fail(platform::New("no entropy")); });
  refresher r = ix->newRefresher(ix->db, 0);
  auto renewed = renewGeneration(r);
  // Restored before the first ASSERT that follows, because a failing ASSERT returns from the test
  // and would leave the failing source in place for later tests.
  platform::SetRandomSource(saved);
  ASSERT_FALSE(renewed.has_value());
  EXPECT_EQ(renewed.error().Message(), "write index generation: no entropy");
  // A failed draw must leave the stored generation as it was.
  EXPECT_EQ(ix->Generation(), before);
}

// A store whose rows are put in by SQL alone. No test here refreshes afterwards, so the stamps
// read back are exactly those of these rows.
class StampsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st = MakeStore(dir);
    ix = MustOpen(st);
    ASSERT_TRUE(ix);
    struct Row {
      std::string table, path, id, etag;
      int excluded;
    };
    const Row rows[] = {
        {"issues", ".dornic/issues/a.md", "a", "e-a", 0},
        {"issues", ".dornic/issues/b.md", "b", "e-b", 0},
        {"issues", ".dornic/issues/b/b.md", "b", "e-b2", 1},  // left out: repeated id
        {"notes", ".dornic/knowledge/a.md", "a", "e-na", 0},
    };
    for (const auto& r : rows) {
      // The kind is 'x' in each of these rows, yet the tests expect issues and notes told apart,
      // so that split must come from the node tables and not from files.kind.
      MustExec(ix->db, "INSERT INTO files (path, kind, size, mtime, ctime, identity, refreshed, etag) VALUES ('" +
                           r.path + "', 'x', 1, 1, 1, '', 1, '" + r.etag + "')");
      std::string cols = r.table == "issues" ? "path, id, parent, status, category, type, priority, plan, created, "
                                               "closed, reason, title, excluded"
                                             : "path, id, parent, title, excluded";
      std::string vals = r.table == "issues" ? "'" + r.path + "', '" + r.id +
                                                   "', '', 'open', 'todo', 'bug', 2, '', '', '', '', 't', " +
                                                   std::to_string(r.excluded)
                                             : "'" + r.path + "', '" + r.id + "', '', 't', " + std::to_string(r.excluded);
      MustExec(ix->db, "INSERT INTO " + r.table + " (" + cols + ") VALUES (" + vals + ")");
    }
    // A file with findings has a files row and no node row.
    MustExec(ix->db, "INSERT INTO files (path, kind, size, mtime, ctime, identity, refreshed, problems, etag) "
                     "VALUES ('.dornic/issues/bad.md', 'issue', 1, 1, 1, '', 1, '[]', 'e-bad')");
  }
  TempDir dir;
  store::Store st;
  std::unique_ptr<Index> ix;
};

TEST_F(StampsTest, StampsHoldOnlyNodesThatCount) {
  auto s = ix->Stamps();
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Generation, ix->Report().generation);
  // Two issue rows share the id b, and the map has one place per id: without the excluded mark,
  // b/b.md could take the place of b.md. The file bad.md is absent because it has no node row.
  EXPECT_EQ(s->Issues, (std::map<std::string, Stamp>{{"a", {".dornic/issues/a.md", "e-a"}},
                                                      {"b", {".dornic/issues/b.md", "e-b"}}}));
  EXPECT_EQ(s->Notes, (std::map<std::string, Stamp>{{"a", {".dornic/knowledge/a.md", "e-na"}}}));
}

TEST_F(StampsTest, StampsOfPassesOverPathsThatAreNotCountingNodes) {
  // Two of the six paths count. The others are an excluded copy, a file with findings, a path the
  // index doesn't know and one that is not valid UTF-8, as the byte 0xff never occurs there. None
  // of them may turn the call into an error.
  auto s = ix->StampsOf({".dornic/issues/a.md", ".dornic/issues/b/b.md", ".dornic/issues/bad.md", "nowhere.md",
                         ".dornic/knowledge/a.md", "bad\xff.md"});
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ(s->Generation, ix->Report().generation);
  EXPECT_EQ(s->Issues, (std::map<std::string, Stamp>{{"a", {".dornic/issues/a.md", "e-a"}}}));
  EXPECT_EQ(s->Notes, (std::map<std::string, Stamp>{{"a", {".dornic/knowledge/a.md", "e-na"}}}));

  // An empty list asks for nothing; it must not be read as a request for all stamps.
  auto none = ix->StampsOf({});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->Issues.empty());
  EXPECT_TRUE(none->Notes.empty());
}

TEST_F(StampsTest, ReadFailureNamesTheDatabaseAndKind) {
  MustExec(ix->db, "DROP TABLE notes");
  auto s = ix->Stamps();
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), Path(st) + ": read note stamps: no such table: notes");
}

TEST(StampsChangedSince, KnowsOnlyTheGenerationThePassStartedFrom) {
  Report rep;
  rep.foundGeneration = "OLD";
  rep.generation = "NEW";
  rep.stampPaths = {"a.md", "b.md"};
  struct Case {
    std::string since;
    std::vector<std::string> paths;
    std::string generation;
    bool isKnown;
  };
  // Only an exact match with foundGeneration is known. Even the current "NEW" is not, and "old"
  // shows that case matters. An unknown answer has no paths, just like a known one without
  // changes, so callers must look at isKnown first.
  const Case cases[] = {
      {"OLD", {"a.md", "b.md"}, "NEW", true},
      {"", {}, "", false},
      {"NEW", {}, "", false},
      {"old", {}, "", false},
  };
  for (const auto& tc : cases) {
    auto got = rep.StampsChangedSince(tc.since);
    EXPECT_EQ(got.paths, tc.paths) << tc.since;
    EXPECT_EQ(got.generation, tc.generation) << tc.since;
    EXPECT_EQ(got.isKnown, tc.isKnown) << tc.since;
  }
  // After a rebuild the pass started from no generation: nothing is known.
  Report rebuilt;
  // foundGeneration stays empty here, so asking since "" would match by plain equality; the empty
  // value has to be ruled out separately.
  rebuilt.generation = "NEW";
  EXPECT_FALSE(rebuilt.StampsChangedSince("").isKnown);
}

TEST(StampsChangedSince, FollowsTheHandlesRefreshes) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  std::string held = ix->Report().generation;
  EXPECT_FALSE(ix->Report().StampsChangedSince(held).isKnown);  // the open rebuilt
  ASSERT_TRUE(ix->Refresh());
  // A read pass starts and ends at the held generation: the answer is known and lists no paths.
  auto read = ix->Report().StampsChangedSince(held);
  EXPECT_TRUE(read.isKnown);
  EXPECT_EQ(read.generation, held);
  EXPECT_TRUE(read.paths.empty());
  ASSERT_TRUE(ix->RefreshAfterWrite());
  // The write pass started from held, so held is still known, and the answer carries the new
  // generation for the caller to hold next.
  auto wrote = ix->Report().StampsChangedSince(held);
  EXPECT_TRUE(wrote.isKnown);
  EXPECT_EQ(wrote.generation, ix->Generation().value());
}

}  // namespace
}  // namespace dornic::index
