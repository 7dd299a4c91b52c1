/*
 * Pins the on-disk layout of the index database, the hash of the configuration it was built for,
 * and the rules for when it is rebuilt. Most tests make a store in a temporary directory, open the
 * index so that the database gets built, then read or alter the file through a second, raw
 * connection. Rebuilding hangs on two rows of the meta table, schema_version and config_hash, so
 * the tests change them or the store's configuration, open again and read the report. The last
 * tests call the schema functions directly on a bare connection, without a store.
 */
#include "index/schema.h"

#include <gtest/gtest.h>

#include "index/fixture.h"
#include "index/index.h"

namespace dornic::index {
namespace {

using testing::Lines;
using testing::MakeStore;
using testing::MustExec;
using testing::MustOpen;
using testing::Raw;
using testutil::TempDir;

// A table's columns as "name TYPE[ NOT NULL][ DEFAULT x][ pkN]".
std::vector<std::string> Columns(sqlite::Conn& c, const std::string& table) {
  // In SQL, NULL joined to a string is NULL, so the default goes through coalesce; without it a
  // column with no default would lose its whole line. pk is the column's 1-based place in the
  // primary key and 0 outside it, so name_verdicts gives pk1 for kind and pk2 for name. The table
  // name is spliced into the SQL as it stands, so pass plain fixed names.
  return Lines(c, "SELECT name || ' ' || type || CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE '' END || "
                  "coalesce(' DEFAULT ' || dflt_value, '') || CASE WHEN pk > 0 THEN ' pk' || pk ELSE '' END "
                  "FROM pragma_table_info('" + table + "') ORDER BY cid");
}

TEST(Schema, BuiltDatabaseHoldsExactlyTheSchemaObjects) {
  TempDir dir;
  auto st = MakeStore(dir);
  auto ix = MustOpen(st);
  ASSERT_TRUE(ix);
  auto c = Raw(Path(st));

  // The list is exact, so a new table or index has to be added here too. SQLite itself makes the
  // sqlite_autoindex entries, one for each table here with a TEXT or composite primary key, and
  // FTS5 makes the fts_* tables that store the content of fts.
  EXPECT_EQ(Lines(c, "SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name"),
            (std::vector<std::string>{
                "index|aliases_by_alias|aliases",
                "index|aliases_by_path|aliases",
                "index|claims_by_path|claims",
                "index|deps_by_path|deps",
                "index|deps_by_to_id|deps",
                "index|file_verdicts_by_kind_id|file_verdicts",
                "index|issues_by_id|issues",
                "index|issues_by_parent|issues",
                "index|labels_by_path|labels",
                "index|notes_by_id|notes",
                "index|notes_by_parent|notes",
                "index|refs_by_path|refs",
                "index|related_by_path|related",
                "index|related_by_to_id|related",
                "index|sqlite_autoindex_file_verdicts_1|file_verdicts",
                "index|sqlite_autoindex_files_1|files",
                "index|sqlite_autoindex_issues_1|issues",
                "index|sqlite_autoindex_meta_1|meta",
                "index|sqlite_autoindex_name_verdicts_1|name_verdicts",
                "index|sqlite_autoindex_notes_1|notes",
                "index|supersedes_by_path|supersedes",
                "table|aliases|aliases",
                "table|claims|claims",
                "table|deps|deps",
                "table|file_verdicts|file_verdicts",
                "table|files|files",
                "table|fts|fts",
                "table|fts_config|fts_config",
                "table|fts_content|fts_content",
                "table|fts_data|fts_data",
                "table|fts_docsize|fts_docsize",
                "table|fts_idx|fts_idx",
                "table|issues|issues",
                "table|labels|labels",
                "table|meta|meta",
                "table|name_verdicts|name_verdicts",
                "table|notes|notes",
                "table|refs|refs",
                "table|related|related",
                "table|supersedes|supersedes",
            }));

  struct Table {
    std::string name;
    std::vector<std::string> columns;
  };
  // Columns stand in the order of their declaration, as Columns sorts by cid. A TEXT primary key
  // shows no NOT NULL unless it is declared so, as in name_verdicts. The fts columns have no type,
  // which leaves the trailing blank in "path ".
  const Table tables[] = {
      {"meta", {"key TEXT pk1", "value TEXT NOT NULL"}},
      {"files",
       {"path TEXT pk1", "kind TEXT NOT NULL", "size INTEGER NOT NULL", "mtime INTEGER NOT NULL",
        "ctime INTEGER NOT NULL", "identity TEXT NOT NULL", "refreshed INTEGER NOT NULL", "problems TEXT",
        "etag TEXT NOT NULL DEFAULT ''"}},
      {"issues",
       {"path TEXT pk1", "id TEXT NOT NULL", "parent TEXT NOT NULL", "status TEXT NOT NULL",
        "category TEXT NOT NULL", "type TEXT NOT NULL", "priority INTEGER NOT NULL", "plan TEXT NOT NULL",
        "created TEXT NOT NULL", "closed TEXT NOT NULL", "reason TEXT NOT NULL", "title TEXT NOT NULL",
        "standing INTEGER NOT NULL DEFAULT 0", "excluded INTEGER NOT NULL DEFAULT 0"}},
      {"notes",
       {"path TEXT pk1", "id TEXT NOT NULL", "parent TEXT NOT NULL", "title TEXT NOT NULL",
        "retired INTEGER NOT NULL DEFAULT 0", "excluded INTEGER NOT NULL DEFAULT 0"}},
      {"labels", {"path TEXT NOT NULL", "kind TEXT NOT NULL", "label TEXT NOT NULL"}},
      {"deps", {"path TEXT NOT NULL", "from_id TEXT NOT NULL", "to_id TEXT NOT NULL"}},
      {"related", {"path TEXT NOT NULL", "from_id TEXT NOT NULL", "to_id TEXT NOT NULL"}},
      {"aliases", {"path TEXT NOT NULL", "kind TEXT NOT NULL", "alias TEXT NOT NULL"}},
      {"refs", {"path TEXT NOT NULL", "ref TEXT NOT NULL"}},
      {"supersedes", {"path TEXT NOT NULL", "from_id TEXT NOT NULL", "to_id TEXT NOT NULL"}},
      {"claims", {"path TEXT NOT NULL", "kind TEXT NOT NULL", "name TEXT NOT NULL", "parse TEXT NOT NULL"}},
      {"file_verdicts", {"path TEXT pk1", "kind TEXT NOT NULL", "id TEXT NOT NULL", "verdict TEXT NOT NULL"}},
      {"name_verdicts",
       {"kind TEXT NOT NULL pk1", "name TEXT NOT NULL pk2", "refusal TEXT NOT NULL", "path TEXT NOT NULL",
        "other TEXT NOT NULL", "is_alias INTEGER NOT NULL", "is_other_alias INTEGER NOT NULL"}},
      {"fts", {"path ", "kind ", "id ", "title ", "body "}},
  };
  for (const auto& t : tables) EXPECT_EQ(Columns(c, t.name), t.columns) << t.name;

  // The named indexes and the full-text table are stored as written; the
  // full-text table keeps the default tokenizer and ranks by title and body.
  EXPECT_EQ(Lines(c, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{
                "CREATE INDEX aliases_by_alias ON aliases (alias)",
                "CREATE INDEX aliases_by_path ON aliases (path)",
                "CREATE INDEX claims_by_path ON claims (path)",
                "CREATE INDEX deps_by_path ON deps (path)",
                "CREATE INDEX deps_by_to_id ON deps (to_id)",
                "CREATE INDEX file_verdicts_by_kind_id ON file_verdicts (kind, id)",
                "CREATE INDEX issues_by_id ON issues (id)",
                "CREATE INDEX issues_by_parent ON issues (parent)",
                "CREATE INDEX labels_by_path ON labels (path)",
                "CREATE INDEX notes_by_id ON notes (id)",
                "CREATE INDEX notes_by_parent ON notes (parent)",
                "CREATE INDEX refs_by_path ON refs (path)",
                "CREATE INDEX related_by_path ON related (path)",
                "CREATE INDEX related_by_to_id ON related (to_id)",
                "CREATE INDEX supersedes_by_path ON supersedes (path)",
            }));
  // UNINDEXED columns are stored but not searched: path and kind come back with a hit, while a
  // word can match in id, title or body.
  EXPECT_EQ(Lines(c, "SELECT sql FROM sqlite_master WHERE name = 'fts'"),
            std::vector<std::string>{
                "CREATE VIRTUAL TABLE fts USING fts5 (path UNINDEXED, kind UNINDEXED, id, title, body)"});
  // The weights follow the column order path, kind, id, title, body. A word found in the id alone
  // therefore still makes a hit, but adds nothing to its rank.
  EXPECT_EQ(Lines(c, "SELECT k, v FROM fts_config WHERE k = 'rank'"),
            std::vector<std::string>{"rank|bm25(0.0, 0.0, 0.0, 1.0, 1.0)"});

  // The generation row is left out because this test does not fix its value. Sorting by key puts
  // config_hash before schema_version.
  auto meta = Lines(c, "SELECT key, value FROM meta WHERE key != 'generation' ORDER BY key");
  EXPECT_EQ(meta, (std::vector<std::string>{"config_hash|" + ix->storeHash(), "schema_version|15"}));
  // Works out the hash a second time from its inputs, the store's configuration and both issue
  // roots, so a stored hash made from other roots would fail here.
  EXPECT_EQ(ix->storeHash(), configHash(st.Config, {".dornic/issues", ".dornic/issues-closed"}));
}

TEST(Schema, BuildsLeaveTheFullTextConfigAsCreated) {
  // A build widens the full-text hash for its transaction only: neither the
  // first build nor a forced rebuild leaves the setting in the file.
  TempDir dir;
  auto st = MakeStore(dir);
  // Both passes use the same store: the first creates the database and the second replaces it, so
  // the rebuild is tested on a file that already has a full-text table.
  for (Mode mode : {ModeRefresh, ModeRebuild}) {
    auto ix = Open(st, mode);
    ASSERT_TRUE(ix) << ix.error().Message();
    // The index is closed before the raw read, so what the query sees is what the build left in
    // the file.
    ASSERT_TRUE((*ix)->Close());
    auto c = Raw(Path(st));
    // FTS5 keeps its persistent settings as rows of fts_config. A setting left behind by the build
    // would show up as a further key beside rank and version.
    EXPECT_EQ(Lines(c, "SELECT k FROM fts_config ORDER BY k"), (std::vector<std::string>{"rank", "version"}));
  }
}

TEST(ConfigHash, HashesStatusesTypesAndRootsOnly) {
  config::Config cfg;
  cfg.Statuses = {{"open", config::Category::Todo}, {"done", config::Category::Done}};
  cfg.Types = {"bug"};
  const std::vector<std::string> roots = {".dornic/issues"};
  // The SHA-256 of: status "open" "todo" / status "done" "done" / type "bug"
  // / issue root ".dornic/issues", one per line.
  const std::string base = "8072025c8d7d5f3b67c1b959058530d7cae18c46f06529f847d87ef21abd9375";
  // A fixed digest, not one computed here, catches a change to the hashed text itself. Such a
  // change would make existing databases look as if they were built for another configuration.
  EXPECT_EQ(configHash(cfg, roots), base);

  struct Case {
    // The changes are lambdas without captures, so they convert to plain function pointers and can
    // work on nothing but the two arguments.
    std::string name;
    void (*change)(config::Config&, std::vector<std::string>&);
    bool changesHash;
  };
  // The order of the statuses counts as well as their content, so swapping two of them gives a new
  // hash. Plans, Ready.Hide and Format do not enter it, and changing them must not cost a rebuild.
  const Case cases[] = {
      {"category", [](config::Config& c, auto&) { c.Statuses[0].Category = config::Category::Doing; }, true},
      {"status name", [](config::Config& c, auto&) { c.Statuses[0].Name = "new"; }, true},
      {"status order", [](config::Config& c, auto&) { std::swap(c.Statuses[0], c.Statuses[1]); }, true},
      {"type added", [](config::Config& c, auto&) { c.Types.push_back("chore"); }, true},
      {"closed root", [](config::Config&, auto& r) { r.push_back(".dornic/issues-closed"); }, true},
      // Quoting keeps the lines unambiguous: one type "a b" is not two types.
      {"type with blank", [](config::Config& c, auto&) { c.Types = {"bug \"x"}; }, true},
      {"labels and plans", [](config::Config& c, auto&) { c.Plans = {"elsewhere"}; }, false},
      {"ready hide", [](config::Config& c, auto&) { c.Ready.Hide = {"later"}; }, false},
      {"format", [](config::Config& c, auto&) { c.Format = 3; }, false},
  };
  for (const auto& tc : cases) {
    // Each case starts from fresh copies of the configuration and the roots, so changes do not add
    // up from one case to the next.
    config::Config c = cfg;
    auto r = roots;
    tc.change(c, r);
    EXPECT_EQ(configHash(c, r) != base, tc.changesHash) << tc.name;
  }
}

TEST(Schema, RebuildsWhenVersionOrConfigurationDiffers) {
  struct Case {
    std::string name;
    // The tampering gets both the raw database and the store, because a mismatch can come from
    // either side: an altered meta table or an altered configuration.
    void (*tamper)(sqlite::Conn&, store::Store&);
    bool rebuilt;
  };
  // The format number is not hashed itself; format 6 causes a rebuild because it changes the set
  // of issue roots, which is. A version differs in both directions, 14 as well as 16, and a
  // missing row or table counts as a mismatch, not as an error.
  const Case cases[] = {
      {"nothing changed", [](sqlite::Conn&, store::Store&) {}, false},
      {"labels changed", [](sqlite::Conn&, store::Store& s) { s.Config.Ready.Hide = {"x"}; }, false},
      {"category changed",
       [](sqlite::Conn&, store::Store& s) { s.Config.Statuses[0].Category = config::Category::Waiting; }, true},
      {"type added", [](sqlite::Conn&, store::Store& s) { s.Config.Types.push_back("epic"); }, true},
      {"format 6 drops the closed root", [](sqlite::Conn&, store::Store& s) { s.Config.Format = 6; }, true},
      {"version 14",
       [](sqlite::Conn& c, store::Store&) { MustExec(c, "UPDATE meta SET value = '14' WHERE key = 'schema_version'"); },
       true},
      {"version 16",
       [](sqlite::Conn& c, store::Store&) { MustExec(c, "UPDATE meta SET value = '16' WHERE key = 'schema_version'"); },
       true},
      {"hash row missing", [](sqlite::Conn& c, store::Store&) { MustExec(c, "DELETE FROM meta WHERE key = 'config_hash'"); },
       true},
      {"meta table missing", [](sqlite::Conn& c, store::Store&) { MustExec(c, "DROP TABLE meta"); }, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    auto st = MakeStore(dir);
    // The first open builds the database, so that the second one below has something to accept or
    // reject.
    ASSERT_TRUE(MustOpen(st)->Close());
    {
      // The block ends the raw connection before the index is opened again.
      auto c = Raw(Path(st));
      tc.tamper(c, st);
    }
    auto ix = MustOpen(st);
    ASSERT_TRUE(ix);
    EXPECT_EQ(ix->Report().rebuilt, tc.rebuilt);
    auto c = Raw(Path(st));
    // Holds for the kept databases too: whatever the case did, the file ends up with the hash of
    // the store as it is now and with version 15. Sorting by key puts the hash first.
    EXPECT_EQ(Lines(c, "SELECT value FROM meta WHERE key IN ('schema_version', 'config_hash') ORDER BY key"),
              (std::vector<std::string>{ix->storeHash(), "15"}));
  }
}

TEST(Schema, RebuildDropsEveryTableAlsoForeignAndOddlyNamedOnes) {
  TempDir dir;
  auto st = MakeStore(dir);
  ASSERT_TRUE(MustOpen(st)->Close());
  {
    auto c = Raw(Path(st));
    MustExec(c, "CREATE TABLE leftover (x)");
    // Would be spared by a pattern whose underscore matches any character.
    MustExec(c, "CREATE TABLE sqliteX (x)");
    // A name that breaks out of naive double quoting.
    MustExec(c, "CREATE TABLE \"a\"\"; DROP TABLE meta; --\" (x)");
    // A full-text table brings its own storage tables, such as other_data and other_content, which
    // have to go along with it.
    MustExec(c, "CREATE VIRTUAL TABLE other USING fts5 (x)");
    // Puts a row into one of the index's own tables, to show that the rebuild empties those and
    // does not just clear away the foreign ones.
    MustExec(c, "INSERT INTO issues (path, id, parent, status, category, type, priority, plan, created, closed, "
                "reason, title) VALUES ('p', 'i', '', 'open', 'todo', 'bug', 2, '', '', '', '', 't')");
  }
  // The version and the hash still match here, so an ordinary open would keep the database; the
  // mode alone forces the rebuild.
  auto ix = MustOpen(st, ModeRebuild);
  ASSERT_TRUE(ix);
  EXPECT_TRUE(ix->Report().rebuilt);
  auto c = Raw(Path(st));
  // The doubled quote in the CREATE above stands for one quote in the real name, which is why the
  // name is written here with a single one. LIKE 'other%' also catches the storage tables of the
  // dropped full-text table.
  EXPECT_EQ(Lines(c, "SELECT name FROM sqlite_master WHERE name IN ('leftover', 'sqliteX', 'a\"; DROP TABLE meta; --') "
                     "OR name LIKE 'other%'"),
            std::vector<std::string>{});
  EXPECT_EQ(Lines(c, "SELECT count(*) FROM issues"), std::vector<std::string>{"0"});
  // 14 tables of the schema, fts among them, plus the 5 that FTS5 keeps for it make 19, so nothing
  // foreign is left and nothing is missing.
  EXPECT_EQ(Lines(c, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), std::vector<std::string>{"19"});
}

TEST(Schema, IsSchemaForeignReadsOnlyTheVersion) {
  struct Case {
    std::string name;
    std::string sql;
    bool foreign;
  };
  // Foreign means that a version is stored and differs from the current one. A missing row or
  // table is not foreign, although opening the index would rebuild for a missing table, and
  // neither is another configuration hash.
  const Case cases[] = {
      {"current", "", false},
      {"older", "UPDATE meta SET value = '14' WHERE key = 'schema_version'", true},
      {"newer", "UPDATE meta SET value = '16' WHERE key = 'schema_version'", true},
      {"other hash", "UPDATE meta SET value = 'x' WHERE key = 'config_hash'", false},
      {"no version row", "DELETE FROM meta WHERE key = 'schema_version'", false},
      {"no meta table", "DROP TABLE meta", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    auto st = MakeStore(dir);
    auto ix = MustOpen(st);
    ASSERT_TRUE(ix);
    if (!tc.sql.empty()) {
      auto c = Raw(Path(st));
      // The change has to come after the index was opened, since opening would rebuild the
      // database and undo it.
      MustExec(c, tc.sql);
    }
    auto foreign = ix->IsSchemaForeign();
    // A missing meta table has to come back as a plain false, not as an error.
    ASSERT_TRUE(foreign.has_value()) << foreign.error().Message();
    EXPECT_EQ(*foreign, tc.foreign);
  }
}

TEST(Schema, EmptyDatabaseIsNotCurrentAndNotForeign) {
  TempDir dir;
  auto c = Raw(dir / "index.db");
  // As in the refresh: inside one write transaction.
  MustExec(c, "BEGIN IMMEDIATE");
  // The database has no tables yet, so this covers a missing meta table: the answer is false, not
  // a failed read.
  auto current = isSchemaCurrent(c, "hash");
  ASSERT_TRUE(current.has_value());
  EXPECT_FALSE(*current);

  // The result says whether the schema was built: true here, and false further down where the
  // stored hash already matches.
  auto built = ensureSchema(c, "hash", false);
  ASSERT_TRUE(built.has_value()) << built.error().Message();
  EXPECT_TRUE(*built);
  current = isSchemaCurrent(c, "hash");
  ASSERT_TRUE(current.has_value());
  EXPECT_TRUE(*current);
  // Current: kept unless forced.
  EXPECT_EQ(ensureSchema(c, "hash", false), Result<bool>(false));
  EXPECT_EQ(ensureSchema(c, "hash", true), Result<bool>(true));
  // The schema is complete, but it was stored for "hash", so asking for "other" builds it again
  // without force.
  EXPECT_EQ(ensureSchema(c, "other", false), Result<bool>(true));
  // COMMIT would fail without an open transaction, so this also shows that ensureSchema left the
  // caller's transaction open.
  MustExec(c, "COMMIT");
}

TEST(Schema, FailuresNameTheirStep) {
  TempDir dir;
  auto c = Raw(dir / "index.db");
  // A view is not a table, so it stays and is in the way of the schema.
  MustExec(c, "CREATE VIEW files AS SELECT 1");
  auto built = ensureSchema(c, "hash", true);
  ASSERT_FALSE(built.has_value());
  // The text before the colon names the step that failed, and SQLite's own message follows
  // unchanged.
  EXPECT_EQ(built.error().Message(), "create index schema: view files already exists");

  auto bad = Raw(dir / "other.db");
  // Here meta exists but lacks the value column. Unlike a missing table, that is reported as an
  // error and not as an outdated schema.
  MustExec(bad, "CREATE TABLE meta (key)");
  auto current = isSchemaCurrent(bad, "hash");
  ASSERT_FALSE(current.has_value());
  EXPECT_EQ(current.error().Message(), "read index meta: no such column: value");
}

}  // namespace
}  // namespace dornic::index
