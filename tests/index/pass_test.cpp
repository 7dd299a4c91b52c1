/*
 * Checks the parts that a refresh pass is built from, mostly without running a whole refresh.
 * Driver errors are sorted by their SQLite code into busy and corrupt, then given a path and a
 * message while the cause stays reachable through platform::Is. The other tests cover how a pass
 * collects its results: the joined path list, the report and its sorted warnings, the refresher's
 * starting state, the read transaction around a snapshot and the sorted map of recorded files.
 * Tests that need a database open a real index in a temporary store; the rest use bare values.
 */
#include "index/pass.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "index/errors.h"
#include "index/fixture.h"
#include "index/index.h"

namespace dornic::index {
namespace {

using platform::Error;
using testing::MakeStore;
using testing::MustExec;
using testing::MustOpen;
using testutil::TempDir;

// Puts the code into the text as well, so tests can tell from a message which error was kept.
Error Driver(int code) { return Error::Make<sqlite::DriverError>(code, "driver says " + std::to_string(code)); }

TEST(PrimaryCode, IsFoundAnywhereInTheChain) {
  struct Case {
    std::string name;
    Error err;
    bool busy, corrupt;
  };
  // Extended SQLite codes keep the primary code in their low 8 bits: 5 | (2 << 8) is 517, and 517
  // & 0xff is 5 again. The joined cases require a search through every branch, because the first
  // driver error may be an unrelated one such as 19.
  const Case cases[] = {
      {"busy", Driver(5), true, false},
      {"locked", Driver(6), true, false},
      {"busy snapshot (extended)", Driver(5 | (2 << 8)), true, false},
      {"not a database", Driver(26), false, true},
      {"corrupt", Driver(11), false, true},
      {"corrupt vtab (extended)", Driver(11 | (1 << 8)), false, true},
      {"wrapped", platform::Wrap(platform::Wrap(Driver(5), "inner"), "outer"), true, false},
      {"joined", platform::Join({platform::New("first"), Driver(26)}), false, true},
      {"busy joined after another driver error", platform::Join({Driver(19), platform::Wrap(Driver(5), "rollback")}),
       true, false},
      {"corrupt joined after busy", platform::Join({Driver(6), Driver(11)}), true, true},
      {"constraint", Driver(19), false, false},
      {"no driver error", platform::New("busy"), false, false},
      {"no error", Error(), false, false},
  };
  for (const auto& tc : cases) {
    // The two answers are independent: a chain holding both 6 and 11 is busy and corrupt at once,
    // so a caller that treats them differently must choose which to ask first.
    EXPECT_EQ(hasPrimaryCode(tc.err, busyCodes), tc.busy) << tc.name;
    EXPECT_EQ(hasPrimaryCode(tc.err, corruptCodes), tc.corrupt) << tc.name;
  }
}

TEST(AsBusyError, WrapsOnlyBusyFailuresOnce) {
  Error busy = platform::Wrap(Driver(5), "begin refresh");
  Error got = asBusyError("/g/dornic/index.db", busy);
  EXPECT_TRUE(platform::Is(got, ErrBusy));
  // The message leaves out the cause, so this check is what shows that the original error is still
  // in the chain.
  EXPECT_TRUE(platform::Is(got, busy));
  EXPECT_EQ(got.Message(),
            "/g/dornic/index.db: the index is busy: another dornic command, such as dornic reindex, is rebuilding "
            "or writing it; retry when it finishes");
  // An error that is already busy comes back as it is, even for another path; the message keeps
  // the first path and is not nested.
  EXPECT_EQ(asBusyError("/other", got), got);
  Error other = Driver(26);
  EXPECT_EQ(asBusyError("/g/dornic/index.db", other), other);
  // A busy failure second in a joined chain still makes the index busy.
  Error joined = platform::Join({Driver(1), platform::Wrap(Driver(5), "end read refresh")});
  EXPECT_TRUE(platform::Is(asBusyError("/g/dornic/index.db", joined), ErrBusy));
}

TEST(CorruptError, PrintsTheCauseUnchanged) {
  Error cause = platform::Wrap(Driver(26), "/g/dornic/index.db");
  Error err = Error::Make<CorruptError>(cause);
  // The corrupt type adds no text of its own. Callers recognise it through ErrCorrupt, not by the
  // message.
  EXPECT_EQ(err.Message(), "/g/dornic/index.db: driver says 26");
  EXPECT_TRUE(platform::Is(err, ErrCorrupt));
  EXPECT_TRUE(platform::Is(err, cause));
  EXPECT_FALSE(platform::Is(err, ErrBusy));
}

TEST(PathErrors, DatabaseAndRelativeForms) {
  TempDir dir;
  auto st = MakeStore(dir);
  Index ix;
  // Only the store is set and no database is opened, since these functions need nothing more than
  // paths.
  ix.store = st;
  // The path error sits one level down, under "walk", so finding it takes a search of the chain
  // and not just a look at the outermost error.
  Error named = platform::Wrap(platform::MakePathError("open", dir / ".dornic/issues/a.md", platform::Errno(EACCES)),
                               "walk");
  Error plain = platform::New("no such table: files");

  // An error that already names a path is left alone; only one without a path gets the database's
  // path in front.
  EXPECT_EQ(ix.databaseError(named), named);
  EXPECT_EQ(ix.databaseError(plain).Message(), Path(st) + ": no such table: files");
  EXPECT_TRUE(platform::Is(ix.databaseError(plain), plain));

  Error rel = relativePathError(st.WorktreeRoot, named);
  // The relative path is put in front and the inner text keeps its absolute one, so both appear.
  // An error without a path has nothing to make relative and is returned unchanged.
  EXPECT_EQ(rel.Message(), ".dornic/issues/a.md: walk: open " + (dir / ".dornic/issues/a.md") + ": permission denied");
  EXPECT_TRUE(platform::Is(rel, platform::ErrPermission));
  EXPECT_EQ(relativePathError(st.WorktreeRoot, plain), plain);
}

TEST(StampPaths, JoinsSortsAndKeepsEachPathOnce) {
  // Six entries become four: a.md comes from the first two lists and c.md from the first and
  // third. None of the inputs has to be sorted.
  EXPECT_EQ(stampPaths({"c.md", "a.md"}, {"b.md", "a.md"}, {"c.md", "d.md"}),
            (std::vector<std::string>{"a.md", "b.md", "c.md", "d.md"}));
  EXPECT_EQ(stampPaths({"B"}, {"a"}, {}), (std::vector<std::string>{"B", "a"}));  // byte order
  EXPECT_TRUE(stampPaths({}, {}, {}).empty());
}

TEST(Report, IsChangedCountsFilesSchemaAndClaimsOnly) {
  struct Case {
    std::string name;
    void (*set)(Report&);
    bool changed;
  };
  // Each case sets a single field on a fresh Report, so a true answer can come only from that
  // field. A changed verdict list, generation or warning leaves the answer false.
  const Case cases[] = {
      {"nothing", [](Report&) {}, false},
      {"rebuilt", [](Report& r) { r.rebuilt = true; }, true},
      {"parsed", [](Report& r) { r.parsed = {"a"}; }, true},
      {"removed", [](Report& r) { r.removed = {"a"}; }, true},
      {"walk claims", [](Report& r) { r.walkClaimsChanged = true; }, true},
      {"verdicts only", [](Report& r) { r.stampPaths = {"a"}; }, false},
      {"generation", [](Report& r) { r.generation = "G"; }, false},
      {"warnings", [](Report& r) { r.Warnings = {{"a", 1, "c", "m"}}; }, false},
  };
  for (const auto& tc : cases) {
    Report r;
    tc.set(r);
    EXPECT_EQ(r.isChanged(), tc.changed) << tc.name;
  }
}

TEST(RecordReport, SortsWarningsByPathLineMessageAndKeepsTheReport) {
  TempDir dir;
  auto ix = MustOpen(MakeStore(dir));
  ASSERT_TRUE(ix);
  refresher r = ix->newRefresher(ix->db, 0);
  r.warnings = {{"b.md", 1, "field", "a"}, {"a.md", 10, "field", "a"}, {"a.md", 2, "zz", "b"},
                {"a.md", 2, "aa", "c"},    {"a.md", 0, "field", "z"}};
  Report rep;
  rep.Indexed = 3;
  Report got = ix->recordReport(rep, r);
  EXPECT_EQ(got.Warnings, (std::vector<diagnose::Finding>{{"a.md", 0, "field", "z"},
                                                          {"a.md", 2, "zz", "b"},
                                                          {"a.md", 2, "aa", "c"},
                                                          {"a.md", 10, "field", "a"},
                                                          {"b.md", 1, "field", "a"}}));
  // The sorted report is both returned and kept in the handle, so later calls to Report() see the
  // same order.
  EXPECT_EQ(ix->Report().Warnings, got.Warnings);
  EXPECT_EQ(ix->Report().Indexed, 3);
}

TEST(NewRefresher, TakesTheStoreAndTheStart) {
  TempDir dir;
  auto st = MakeStore(dir);
  st.Config.Format = 7;
  Index ix;
  ix.store = st;
  // Never opened: the test looks only at the refresher's fields and runs no statement.
  sqlite::Conn conn;
  // The start is in nanoseconds, here 42 seconds.
  refresher r = ix.newRefresher(conn, 42'000'000'000);
  EXPECT_EQ(r.worktreeRoot, dir.Path());
  EXPECT_EQ(r.issueRoots, (std::vector<std::string>{".dornic/issues", ".dornic/issues-closed"}));
  EXPECT_EQ(r.refreshed, 42'000'000'000);
  EXPECT_EQ(r.config, st.Config);
  EXPECT_TRUE(r.files.empty() && r.warnings.empty() && r.walkClaims.empty() && r.verdictChanged.empty());
}

TEST(Snapshot, CommitsOnSuccessAndRollsBackAFailedRead) {
  TempDir dir;
  auto ix = MustOpen(MakeStore(dir));
  ASSERT_TRUE(ix);
  Error mine = platform::New("read failed");
  auto failed = ix->snapshot([&](sqlite::Conn& q) -> Result<> {
    // Autocommit is off while a transaction is open, so this shows that the callback reads inside
    // one.
    EXPECT_FALSE(q.IsAutocommit());
    return platform::Fail(mine);
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), mine);  // the read's own error, not wrapped
  EXPECT_TRUE(ix->db.IsAutocommit());

  // A second snapshot on the same handle works only if the failed one ended its transaction,
  // because SQLite can't begin one inside another.
  auto ok = ix->snapshot([](sqlite::Conn&) -> Result<> { return {}; });
  EXPECT_TRUE(ok.has_value());
  EXPECT_TRUE(ix->db.IsAutocommit());
}

TEST(Snapshot, NestedSnapshotFailsToBegin) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  auto outer = ix->snapshot([&](sqlite::Conn&) -> Result<> {
    // The inner BEGIN fails, and its error leaves through the outer callback. As a callback's
    // error is passed on unwrapped, the path appears just once in the message.
    return ix->snapshot([](sqlite::Conn&) -> Result<> { return {}; });
  });
  ASSERT_FALSE(outer.has_value());
  EXPECT_EQ(outer.error().Message(), Path(st) + ": begin read: cannot start a transaction within a transaction");
  // The outer transaction was the one really open, and it has to be ended although the failure
  // came from the inner call.
  EXPECT_TRUE(ix->db.IsAutocommit());
}

// The size serves as a label that tells rows apart in the map tests; the other fields are the same
// in each row.
recordedFile rowOf(std::int64_t size) { return recordedFile{size, 0, 0, "1:1", 0, std::nullopt, ""}; }

// Rows in any order come out sorted; lookups with a hint agree with plain
// lookups whichever order the paths are asked in.
TEST(FileMap, SortsItsRowsAndFindsWithOrWithoutAHint) {
  std::vector<std::string> paths;
  // Two digits keep byte order equal to number order; without the padding "i10" would sort before
  // "i2".
  for (int i = 0; i < 40; i++) paths.push_back(fmt::format(".dornic/issues/i{:02}.md", i));
  std::vector<fileMap::value_type> rows;
  for (int i = 39; i >= 0; i -= 2) rows.emplace_back(paths[i], rowOf(i));  // the odd ones, backwards
  fileMap m(std::move(rows));
  ASSERT_EQ(m.size(), 20u);
  EXPECT_TRUE(std::is_sorted(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));

  // The first two orders are filled below, upwards and downwards. The third jumps about, repeats 3
  // and mixes in absent even numbers, so a hint left by one lookup is often wrong for the next.
  std::vector<int> orders[] = {{}, {}, {39, 1, 38, 3, 3, 0, 21, 22, 23, 5}};
  for (int i = 0; i < 40; i++) orders[0].push_back(i);
  for (int i = 39; i >= 0; i--) orders[1].push_back(i);
  for (const auto& order : orders) {
    std::size_t hint = 0;
    for (int i : order) {
      const recordedFile* plain = m.find(paths[i]);
      const recordedFile* hinted = m.find(paths[i], hint);
      // Compares addresses, so both lookups must reach the same row and not merely an equal one.
      EXPECT_EQ(plain, hinted) << paths[i];
      if (i % 2 == 1) {
        ASSERT_NE(plain, nullptr) << paths[i];
        EXPECT_EQ(plain->size, i);
      } else {
        EXPECT_EQ(plain, nullptr) << paths[i];
      }
    }
  }
  // Far past the 20 rows: a hint outside the map must neither be used as an index nor change the
  // result.
  std::size_t hint = 99;
  EXPECT_EQ(m.find(paths[1], hint), m.find(paths[1]));
  // This path sorts after every row and the empty one before every row, so the search must stop
  // properly at both ends.
  EXPECT_EQ(m.find("zzz"), nullptr);
  EXPECT_EQ(m.find(""), nullptr);
}

// Set appends in path order, replaces a row of the same path and puts a
// path that sorts earlier in its place.
TEST(FileMap, SetKeepsPathOrder) {
  fileMap m;
  m.set("b", rowOf(1));
  m.set("d", rowOf(2));
  // After b and d were appended, a has to go to the front and c between them. The second d then
  // replaces the first, so its size goes from 2 to 5 and the map keeps four rows.
  m.set("a", rowOf(3));
  m.set("c", rowOf(4));
  m.set("d", rowOf(5));
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& [path, rec] : m) got.emplace_back(path, rec.size);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 3}, {"b", 1}, {"c", 4}, {"d", 5}}));
  m.clear();
  EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace dornic::index
