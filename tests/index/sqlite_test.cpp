/*
 * Checks the thin layer over SQLite: binding and reading values, reuse of statements, errors that
 * keep the driver's code, and transactions that undo themselves. Each test works on a database in
 * its own temporary directory. A Conn runs the statements; a Tx only marks the beginning and end
 * of a transaction on that Conn, so statements inside it still go through the Conn. To imitate a
 * broken device, one test replaces SQLite's default file system for a while, which affects the
 * whole process.
 */
#include "index/sqlite.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "index/fixture.h"

namespace dornic::index::sqlite {
namespace {

using dornic::index::testing::Lines;
using dornic::index::testing::MustExec;
using testutil::TempDir;

TEST(Conn, BindsEveryKindOfValueAndReusesStatements) {
  TempDir dir;
  auto c = Conn::Open(dir / "t.db");
  ASSERT_TRUE(c.has_value());
  MustExec(*c, "CREATE TABLE t (i INTEGER, s TEXT, n TEXT)");
  // Running the same text three times makes each run replace all the bindings of the one before.
  const std::string insert = "INSERT INTO t VALUES (?, ?, ?)";
  ASSERT_TRUE(c->Exec(insert, 1, "one", std::optional<std::string>("x")));
  // 2 to the power 40 does not fit in 32 bits, the text holds a zero byte and needs its explicit
  // length, and an empty optional is stored as NULL.
  ASSERT_TRUE(c->Exec(insert, std::int64_t{1} << 40, std::string("a\0b", 3), std::optional<std::string>()));
  ASSERT_TRUE(c->Exec(insert, -1, std::string_view("quote ' \""), nullptr));
  // The length 22 is 13 digits, a bar, 3 bytes of text, a bar and the 4 letters of NULL; without
  // it the literal would end at the zero byte.
  EXPECT_EQ(Lines(*c, "SELECT i, s, n FROM t ORDER BY rowid"),
            (std::vector<std::string>{"1|one|x", std::string("1099511627776|a\0b|NULL", 22), "-1|quote ' \"|NULL"}));

  auto rows = c->Query("SELECT s, n FROM t WHERE i = ?", std::int64_t{1} << 40);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->Next(), Result<bool>(true));
  EXPECT_EQ(rows->Text(0), std::string("a\0b", 3));  // text is read by its length
  EXPECT_EQ(rows->OptText(1), std::nullopt);
  EXPECT_EQ(rows->Next(), Result<bool>(false));
}

TEST(Conn, NestedRunsOfOneStatementDoNotDisturbEachOther) {
  TempDir dir;
  auto c = Conn::Open(dir / "t.db");
  ASSERT_TRUE(c.has_value());
  MustExec(*c, "CREATE TABLE t (i INTEGER)");
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(c->Exec("INSERT INTO t VALUES (?)", i));
  const std::string sql = "SELECT i FROM t WHERE i >= ? ORDER BY i";
  auto outer = c->Query(sql, 2);
  ASSERT_TRUE(outer.has_value());
  // Made before the outer run steps: it must not take over the outer's
  // statement or its binding.
  auto inner = c->Query(sql, 1);
  ASSERT_TRUE(inner.has_value());
  std::vector<std::int64_t> seenOuter, seenInner;
  while (outer->Next().value_or(false)) seenOuter.push_back(outer->Int(0));
  while (inner->Next().value_or(false)) seenInner.push_back(inner->Int(0));
  // Each run keeps its own bound value: 2 for the outer and 1 for the inner, although they share
  // the SQL text.
  EXPECT_EQ(seenOuter, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(seenInner, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(Conn, FailuresCarryTheDriverCodeAndMessage) {
  TempDir dir;
  auto c = Conn::Open(dir / "t.db");
  ASSERT_TRUE(c.has_value());
  MustExec(*c, "CREATE TABLE t (i INTEGER PRIMARY KEY)");
  ASSERT_TRUE(c->Exec("INSERT INTO t VALUES (?)", 1));
  auto dup = c->Exec("INSERT INTO t VALUES (?)", 1);
  ASSERT_FALSE(dup.has_value());
  auto* d = platform::As<DriverError>(dup.error());
  ASSERT_NE(d, nullptr);
  // The extended code says which constraint failed, although SQLite's message just speaks of
  // UNIQUE.
  EXPECT_EQ(d->Code(), SQLITE_CONSTRAINT_PRIMARYKEY);  // extended codes are on
  EXPECT_EQ(dup.error().Message(), "UNIQUE constraint failed: t.i");

  auto syntax = c->Query("SELEC 1");
  ASSERT_FALSE(syntax.has_value());
  EXPECT_EQ(syntax.error().Message(), "near \"SELEC\": syntax error");

  // SQLite itself would read an unbound placeholder as NULL, so the number of arguments is checked
  // before the statement runs.
  auto count = c->Exec("SELECT ?");
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().Message(), "sql: expected 1 arguments, got 0");

  ASSERT_TRUE(c->Close());
  EXPECT_FALSE(c->Exec("SELECT 1").has_value());
}

// The default file system of SQLite with every open failing as a failed
// device makes it fail, for as long as it lives.
class failingOpens {
 public:
  failingOpens() {
    base = sqlite3_vfs_find(nullptr);
    // Copies the default file system whole, so that everything but the functions replaced below
    // behaves as before.
    failing = *base;
    failing.zName = "failing-opens";
    failing.xOpen = [](sqlite3_vfs*, sqlite3_filename, sqlite3_file* f, int, int*) {
      // A null pMethods tells SQLite that the file was not opened and that there is nothing to
      // close.
      f->pMethods = nullptr;
      return SQLITE_CANTOPEN;
    };
    // SQLite asks this for the system error behind a failed open, which is how EIO reaches the
    // DriverError.
    failing.xGetLastError = [](sqlite3_vfs*, int, char*) { return EIO; };
    // The 1 makes it the default, so Conn::Open uses it without naming it.
    sqlite3_vfs_register(&failing, 1);
  }
  ~failingOpens() {
    // SQLite holds a pointer to the member, so it must be unregistered before the object goes; the
    // base is then made the default again.
    sqlite3_vfs_unregister(&failing);
    sqlite3_vfs_register(base, 1);
  }

 private:
  sqlite3_vfs* base = nullptr;
  sqlite3_vfs failing{};
};

TEST(Conn, AnOpenThatFailsOnTheDeviceKeepsTheSystemError) {
  TempDir dir;
  // Lives outside the block, so the error is examined after the normal file system is back.
  Error err;
  {
    failingOpens failing;
    auto c = Conn::Open(dir / "t.db");
    ASSERT_FALSE(c.has_value());
    err = c.error();
  }
  auto* de = platform::As<DriverError>(err);
  ASSERT_NE(de, nullptr) << err.Message();
  // The low byte holds the primary code; an extended code adds its detail in the higher bits.
  EXPECT_EQ(de->Code() & 255, SQLITE_CANTOPEN);
  EXPECT_EQ(de->SystemErrno(), EIO);
  EXPECT_EQ(err.Message(), "unable to open database file");
  EXPECT_TRUE(platform::Is(err, platform::ErrDeviceFailed));

  // A directory where the file should be is no failure of the device.
  auto notFile = Conn::Open(dir.Path());
  ASSERT_FALSE(notFile.has_value());
  EXPECT_FALSE(platform::Is(notFile.error(), platform::ErrDeviceFailed)) << notFile.error().Message();
}

TEST(Tx, RollsBackUnlessCommitted) {
  TempDir dir;
  auto c = Conn::Open(dir / "t.db");
  ASSERT_TRUE(c.has_value());
  MustExec(*c, "CREATE TABLE t (i INTEGER)");
  {
    auto tx = Tx::Begin(*c, "BEGIN IMMEDIATE");
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(c->Exec("INSERT INTO t VALUES (1)"));
  }
  // Autocommit is back on, so leaving the block without a commit ended the transaction.
  EXPECT_TRUE(c->IsAutocommit());
  {
    auto tx = Tx::Begin(*c, "BEGIN DEFERRED");
    ASSERT_TRUE(tx.has_value());
    ASSERT_TRUE(c->Exec("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->Commit());
    EXPECT_TRUE(tx->Rollback());  // over: nothing to undo
  }
  {
    auto tx = Tx::Begin(*c, "BEGIN");
    ASSERT_TRUE(tx.has_value());
    // Ended behind the Tx's back: its rollback reports nothing.
    MustExec(*c, "COMMIT");
    EXPECT_TRUE(tx->Rollback());
  }
  // Row 1 was rolled back at the end of its block, and row 2 survived the rollback after its
  // commit.
  EXPECT_EQ(Lines(*c, "SELECT i FROM t"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace dornic::index::sqlite
