/*
 * Opens the index of a throwaway store in each test and checks what the open leaves on disk, what
 * it reports and how it fails. Data goes from node files through the open's refresh into an SQLite
 * file; the tests then read that file over a separate raw connection, so they see only committed
 * state. The hooks beforeWalSwitch and commitTx outlive a single test, so a test that replaces one
 * puts it back before its locals go away. Lock tests hold a second connection against the open and
 * expect a busy error, a successful read or a wait.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "index/fixture.h"
#include "index/index.h"

namespace dornic::index {
namespace {

using testing::Lines;
using testing::MakeStore;
using testing::MustExec;
using testing::MustOpen;
using testing::Raw;
using testutil::Exists;
using testutil::TempDir;
using testutil::WriteFile;

TEST(Open, CreatesDirectoryAndDatabaseAndBuildsTheSchema) {
  TempDir dir;
  auto st = MakeStore(dir);
  ::umask(022);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  EXPECT_EQ(Path(st), dir / ".git/dornic/index.db");
  EXPECT_EQ(Dir(st), dir / ".git/dornic");
  // The umask of 022 set above clears only the write bits of group and others, so the expected
  // mode does not depend on the shell that runs the tests: 0777 & ~022 is 0755.
  EXPECT_EQ(testutil::Mode(Dir(st)), 0755u);
  EXPECT_TRUE(Exists(Path(st)));
  auto rep = ix->Report();
  EXPECT_TRUE(rep.rebuilt);
  EXPECT_TRUE(rep.isChanged());
  // A store without an earlier index has no generation to find, so this stays empty while the new
  // generation is filled in.
  EXPECT_EQ(rep.foundGeneration, "");
  EXPECT_EQ(rep.generation.size(), 26u);
  EXPECT_EQ(rep.Indexed, 0);
  auto c = Raw(Path(st));
  // WAL mode is stored in the database file itself, so a fresh connection reports it without
  // having set it.
  EXPECT_EQ(Lines(c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  ASSERT_TRUE(ix->Close());
}

// A new file is built under the rollback journal, so its pages are written
// once, and turns to WAL after the build's commit. A second handle opened
// just before the switch works on the same rows, before and after it.
TEST(Open, NewFileIsBuiltUnderTheRollbackJournalThenTurnsToWal) {
  TempDir dir;
  auto st = MakeStore(dir);
  WriteFile(dir / ".dornic/issues/a.md",
            "---\ntitle: T\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\nBody.\n");
  std::vector<std::string> modes;
  std::unique_ptr<Index> second;
  // The hook must be in place before the open below, which calls it between the build's commit and
  // the switch. It captures locals by reference, so it is replaced by an empty one as soon as that
  // open returns.
  beforeWalSwitch = [&] {
    auto c = Raw(Path(st));
    modes = Lines(c, "PRAGMA journal_mode");
    // The count of 1 comes from another connection, which shows that the build has already
    // committed here; an open transaction's rows would not be visible to it.
    EXPECT_EQ(Lines(c, "SELECT count(*) FROM issues"), std::vector<std::string>{"1"});
    EXPECT_FALSE(Exists(Path(st) + "-wal"));
    second = MustOpen(st);
  };
  auto ix = MustOpen(st);
  beforeWalSwitch = [] {};
  ASSERT_TRUE(ix);
  ASSERT_TRUE(second);
  // SQLite's name for its default rollback journal is "delete". The value was captured inside the
  // hook, so it describes the file before the switch.
  EXPECT_EQ(modes, std::vector<std::string>{"delete"});
  EXPECT_TRUE(ix->Report().rebuilt);
  EXPECT_FALSE(second->Report().rebuilt);
  EXPECT_EQ(second->Report().generation, ix->Report().generation);
  EXPECT_EQ(second->Report().Indexed, 1);
  auto c = Raw(Path(st));
  EXPECT_EQ(Lines(c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

  // After the switch a write of one handle is read by the other.
  WriteFile(dir / ".dornic/issues/b.md",
            "---\ntitle: U\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\nBody.\n");
  EXPECT_EQ(ix->Refresh(), Result<bool>(true));
  EXPECT_EQ(second->Generation(), Result<std::string>(ix->Report().generation));
  // The first handle has already written b.md, so this one has nothing left to write and answers
  // false. Its report still follows the new rows: Indexed goes from 1 to 2.
  EXPECT_EQ(second->Refresh(), Result<bool>(false));
  EXPECT_EQ(second->Report().Indexed, 2);
  ASSERT_TRUE(second->Close());
  ASSERT_TRUE(ix->Close());
}

// A reader holding the new file at the switch leaves it under the rollback
// journal without waiting: the open succeeds, the handle keeps working, and
// the next open turns the file to WAL.
TEST(Open, ReaderAtTheSwitchLeavesItToTheNextOpen) {
  TempDir dir;
  auto st = MakeStore(dir);
  sqlite::Conn reader;
  beforeWalSwitch = [&] {
    reader = Raw(Path(st));
    // A plain BEGIN takes no lock by itself. The SELECT that follows takes the shared lock, and
    // that lock is what keeps the file from changing its journal mode.
    MustExec(reader, "BEGIN");
    EXPECT_EQ(Lines(reader, "SELECT count(*) FROM meta"), std::vector<std::string>{"3"});
  };
  auto ix = MustOpen(st);
  beforeWalSwitch = [] {};
  ASSERT_TRUE(ix);
  MustExec(reader, "COMMIT");
  // The reader has let go by now, yet the file is still in rollback mode: the open gave up the
  // switch and did not put it off to a later moment of its own.
  EXPECT_EQ(Lines(reader, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  ASSERT_TRUE(reader.Close());

  WriteFile(dir / ".dornic/issues/a.md",
            "---\ntitle: T\nstatus: open\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\nBody.\n");
  EXPECT_EQ(ix->Refresh(), Result<bool>(true));
  EXPECT_EQ(ix->Report().Indexed, 1);
  auto next = MustOpen(st);
  ASSERT_TRUE(next);
  // Turning the file to WAL is not a change of the index, so this open reports none although it
  // alters the file's journal mode.
  EXPECT_FALSE(next->Report().isChanged());
  auto c = Raw(Path(st));
  EXPECT_EQ(Lines(c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  ASSERT_TRUE(next->Close());
  ASSERT_TRUE(ix->Close());
}

TEST(Open, SecondOpenFindsNothingChangedAndWritesNothing) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto first = MustOpen(st);
  ASSERT_TRUE(first);
  std::string gen = first->Report().generation;
  ASSERT_TRUE(first->Close());

  auto second = MustOpen(st);
  ASSERT_TRUE(second);
  auto rep = second->Report();
  EXPECT_FALSE(rep.rebuilt);
  EXPECT_FALSE(rep.isChanged());
  EXPECT_EQ(rep.foundGeneration, gen);
  EXPECT_EQ(rep.generation, gen);
  EXPECT_EQ(second->Generation(), Result<std::string>(gen));
  // A refresh that writes renews the generation, so false together with the same generation
  // afterwards shows that no write pass was committed.
  EXPECT_EQ(second->Refresh(), Result<bool>(false));
  EXPECT_EQ(second->Generation(), Result<std::string>(gen));
}

TEST(Open, DeletedDatabaseIsBuiltAgainSilently) {
  TempDir dir;
  auto st = MakeStore(dir);
  ASSERT_TRUE(MustOpen(st)->Close());
  // The empty suffix names the database itself. SQLite normally removes the other two when the
  // last connection closes, so unlink may find nothing there and its result is ignored.
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((Path(st) + suffix).c_str());
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  EXPECT_TRUE(ix->Report().rebuilt);
  EXPECT_TRUE(ix->Report().Warnings.empty());
}

TEST(Open, RebuildModeRebuildsACurrentSchema) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto first = MustOpen(st);
  ASSERT_TRUE(first);
  std::string gen = first->Report().generation;
  ASSERT_TRUE(first->Close());
  auto ix = MustOpen(st, ModeRebuild);
  ASSERT_TRUE(ix);
  EXPECT_TRUE(ix->Report().rebuilt);
  // A forced rebuild reports no found generation even though the file held one; callers can't use
  // this field to learn what was replaced.
  EXPECT_EQ(ix->Report().foundGeneration, "");
  EXPECT_NE(ix->Report().generation, gen);
}

TEST(Open, NotADatabaseIsCorruptAndRebuildReplacesIt) {
  TempDir dir;
  auto st = MakeStore(dir);
  std::string path = Path(st);
  // An SQLite file starts with a fixed header string. These 4096 bytes lack it, so SQLite answers
  // "file is not a database" instead of reporting a damaged page.
  WriteFile(path, std::string(4096, 'x'));
  WriteFile(path + "-shm", "stale");

  auto ix = Open(st, ModeRefresh);
  ASSERT_FALSE(ix.has_value());
  EXPECT_TRUE(platform::Is(ix.error(), ErrCorrupt));
  EXPECT_FALSE(platform::Is(ix.error(), ErrBusy));
  ASSERT_NE(platform::As<CorruptError>(ix.error()), nullptr);
  EXPECT_EQ(ix.error().Message(), path + ": file is not a database");
  // A refreshing open reports corruption but leaves the bytes alone; replacing the file takes
  // ModeRebuild.
  EXPECT_EQ(testutil::ReadFile(path), std::string(4096, 'x'));

  auto rebuilt = MustOpen(st, ModeRebuild);
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(rebuilt->Report().rebuilt);
  auto c = Raw(path);
  EXPECT_EQ(Lines(c, "SELECT value FROM meta WHERE key = 'schema_version'"), std::vector<std::string>{"15"});
}

TEST(Open, DamagedDatabaseIsCorrupt) {
  TempDir dir;
  auto st = MakeStore(dir);
  std::string path = Path(st);
  ::mkdir(Dir(st).c_str(), 0755);
  {
    // A database in rollback mode, so every page is in the main file.
    auto c = Raw(path);
    // The page size must be set before the first table is created, because it fixes where page 2
    // starts: at byte 4096.
    MustExec(c, "PRAGMA page_size = 4096");
    MustExec(c, "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    MustExec(c, "INSERT INTO meta VALUES ('schema_version', '15')");
  }
  // Overwrite the header of page 2 (the meta table's root).
  std::string bytes = testutil::ReadFile(path);
  // Page 2 covers bytes 4096 to 8191, so a shorter file would put the writes below out of bounds.
  ASSERT_GE(bytes.size(), 8192u);
  // Sixteen bytes cover the whole b-tree page header, and 0xff is no valid page type. Page 1 stays
  // intact, so the file still passes as a database and fails only when meta is read.
  for (int i = 4096; i < 4096 + 16; i++) bytes[i] = '\xff';
  WriteFile(path, bytes);

  auto ix = Open(st, ModeRefresh);
  ASSERT_FALSE(ix.has_value());
  EXPECT_TRUE(platform::Is(ix.error(), ErrCorrupt)) << ix.error().Message();
  // Code 11 is SQLITE_CORRUPT. The file of x bytes in the test before leads to the same ErrCorrupt
  // by the other route, "not a database".
  EXPECT_TRUE(hasPrimaryCode(ix.error(), {11}));
  EXPECT_TRUE(MustOpen(st, ModeRebuild));
}

TEST(Open, FailuresNameThePath) {
  {
    // The index directory cannot be made: its place is taken by a file.
    TempDir dir;
    auto st = MakeStore(dir);
    WriteFile(Dir(st), "");
    auto ix = Open(st, ModeRefresh);
    ASSERT_FALSE(ix.has_value());
    EXPECT_EQ(ix.error().Message(), Dir(st) + ": mkdir " + Dir(st) + ": not a directory");
  }
  {
    // A corrupt index whose sidecar cannot be removed.
    TempDir dir;
    auto st = MakeStore(dir);
    WriteFile(Path(st), std::string(4096, 'x'));
    // Putting a file below the -shm path makes that path a directory, which unlink can't remove.
    WriteFile(Path(st) + "-shm/keep", "");
    auto ix = Open(st, ModeRebuild);
    ASSERT_FALSE(ix.has_value());
    EXPECT_EQ(ix.error().Message(), Path(st) + "-shm: discard the corrupt index: is a directory");
    // The database goes before its sidecars, so a discard that stops at a sidecar has already
    // removed the main file.
    EXPECT_FALSE(Exists(Path(st)));
  }
}

TEST(Open, OptionsRunBeforeTheFirstRefresh) {
  TempDir dir;
  auto st = MakeStore(dir);
  bool called = false;
  auto ix = MustOpen(st, ModeRefresh, {[&](Index& i) {
                                          called = true;
                                          // An empty generation shows that no refresh has run yet.
                                          // The called flag is needed as well, since this check
                                          // would be skipped silently if the option never ran.
                                          EXPECT_EQ(i.report.generation, "");
                                          i.now = [] { return std::chrono::system_clock::time_point{}; };
                                        }});
  ASSERT_TRUE(ix);
  EXPECT_TRUE(called);
  EXPECT_EQ(ix->Report().generation.size(), 26u);
}

TEST(Open, ReportIsACopy) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  // Sets the handle's own report directly, so that the changes made to rep below can be told apart
  // from it.
  ix->report.parsed = {"a.md"};
  auto rep = ix->Report();
  rep.parsed.push_back("b.md");
  rep.Warnings.push_back({"x.md", 1, "field", "bad"});
  EXPECT_EQ(ix->Report().parsed, std::vector<std::string>{"a.md"});
  EXPECT_TRUE(ix->Report().Warnings.empty());
}

TEST(Open, FailedCommitLeavesTheIndexAsItWas) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto saved = commitTx;
  commitTx = [](sqlite::Tx&) -> Result<> { return platform::Fail(platform::New("disk full")); };
  auto ix = Open(st, ModeRefresh);
  // Restored before the first ASSERT, which returns from the test on failure and would otherwise
  // leave the failing commit in place for later tests.
  commitTx = saved;
  ASSERT_FALSE(ix.has_value());
  EXPECT_EQ(ix.error().Message(), Path(st) + ": commit refresh: disk full");
  auto c = Raw(Path(st));
  // Not even a table remains, so the schema is created in the same transaction as the rows and is
  // rolled back with them.
  EXPECT_EQ(Lines(c, "SELECT count(*) FROM sqlite_master"), std::vector<std::string>{"0"});
}

// Holds the database write lock on a connection of its own, as another
// command's refresh would.
struct Writer {
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first
  // write.
  explicit Writer(const std::string& path) : conn(Raw(path)) { MustExec(conn, "BEGIN IMMEDIATE"); }
  ~Writer() { (void)conn.ExecOnce("ROLLBACK"); }
  sqlite::Conn conn;
};

TEST(Open, HeldWriteLockFailsAWritingOpenAsBusyButNotAReadingOne) {
  TempDir dir;
  auto st = MakeStore(dir);
  // This first open leaves the file in WAL mode, where a writer does not block readers. The
  // reading open below depends on that.
  ASSERT_TRUE(MustOpen(st)->Close());
  Writer writer(Path(st));

  // Nothing changed: the read pass takes no write lock.
  EXPECT_TRUE(MustOpen(st));

  auto ix = Open(st, ModeRebuild);
  ASSERT_FALSE(ix.has_value());
  EXPECT_TRUE(platform::Is(ix.error(), ErrBusy));
  EXPECT_FALSE(platform::Is(ix.error(), ErrCorrupt));
  EXPECT_EQ(ix.error().Message(), Path(st) +
                                      ": the index is busy: another dornic command, such as dornic reindex, is "
                                      "rebuilding or writing it; retry when it finishes");
}

TEST(Open, LockedFileFailsThePingAsBusy) {
  TempDir dir;
  auto st = MakeStore(dir);
  ::mkdir(Dir(st).c_str(), 0755);
  // A database in rollback mode with an exclusive lock keeps every reader
  // out, so the connection cannot even read the journal mode.
  auto c = Raw(Path(st));
  // The file is made over a raw connection to keep it in rollback mode. In WAL mode an exclusive
  // transaction would still let readers in, and the open would not fail this early.
  MustExec(c, "CREATE TABLE t (x)");
  MustExec(c, "BEGIN EXCLUSIVE");
  MustExec(c, "INSERT INTO t VALUES (1)");
  auto ix = Open(st, ModeRefresh);
  ASSERT_FALSE(ix.has_value());
  EXPECT_TRUE(platform::Is(ix.error(), ErrBusy)) << ix.error().Message();
  ASSERT_NE(platform::As<BusyError>(ix.error()), nullptr);
  EXPECT_EQ(platform::As<BusyError>(ix.error())->path, Path(st));
  MustExec(c, "ROLLBACK");
}

TEST(Open, ReleasedLockIsWaitedOut) {
  TempDir dir;
  auto st = MakeStore(dir);
  ASSERT_TRUE(MustOpen(st)->Close());
  // Held by pointer so that the other thread can end the transaction early: reset() runs the
  // destructor, whose ROLLBACK frees the lock after about 200 ms.
  auto writer = std::make_unique<Writer>(Path(st));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    writer.reset();
  });
  auto ix = Open(st, ModeRebuild);
  // Joined before anything can leave the test, since destroying a running std::thread ends the
  // process and the thread uses locals by reference.
  release.join();
  EXPECT_TRUE(ix.has_value()) << ix.error().Message();
}

}  // namespace
}  // namespace dornic::index
