#include "index/schema.h"

#include <map>

#include "platform/digest.h"
#include "platform/format.h"
#include "store/store.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

const std::array<std::string_view, 30> schemaStatements = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE files (path TEXT PRIMARY KEY, kind TEXT NOT NULL, size INTEGER NOT NULL, "
    "mtime INTEGER NOT NULL, ctime INTEGER NOT NULL, identity TEXT NOT NULL, refreshed INTEGER NOT NULL, "
    "problems TEXT, etag TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE issues (path TEXT PRIMARY KEY, id TEXT NOT NULL, parent TEXT NOT NULL, status TEXT NOT NULL, "
    "category TEXT NOT NULL, type TEXT NOT NULL, priority INTEGER NOT NULL, plan TEXT NOT NULL, "
    "created TEXT NOT NULL, closed TEXT NOT NULL, reason TEXT NOT NULL, title TEXT NOT NULL, "
    "standing INTEGER NOT NULL DEFAULT 0, excluded INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX issues_by_id ON issues (id)",
    "CREATE INDEX issues_by_parent ON issues (parent)",
    "CREATE TABLE notes (path TEXT PRIMARY KEY, id TEXT NOT NULL, parent TEXT NOT NULL, title TEXT NOT NULL, "
    "retired INTEGER NOT NULL DEFAULT 0, excluded INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX notes_by_id ON notes (id)",
    "CREATE INDEX notes_by_parent ON notes (parent)",
    "CREATE TABLE labels (path TEXT NOT NULL, kind TEXT NOT NULL, label TEXT NOT NULL)",
    "CREATE INDEX labels_by_path ON labels (path)",
    "CREATE TABLE deps (path TEXT NOT NULL, from_id TEXT NOT NULL, to_id TEXT NOT NULL)",
    "CREATE INDEX deps_by_path ON deps (path)",
    // The dependents of an Issue are found by the id they name.
    "CREATE INDEX deps_by_to_id ON deps (to_id)",
    "CREATE TABLE related (path TEXT NOT NULL, from_id TEXT NOT NULL, to_id TEXT NOT NULL)",
    "CREATE INDEX related_by_path ON related (path)",
    "CREATE INDEX related_by_to_id ON related (to_id)",
    "CREATE TABLE aliases (path TEXT NOT NULL, kind TEXT NOT NULL, alias TEXT NOT NULL)",
    "CREATE INDEX aliases_by_path ON aliases (path)",
    // Names are resolved by alias, and an alias is checked for a second holder.
    "CREATE INDEX aliases_by_alias ON aliases (alias)",
    "CREATE TABLE refs (path TEXT NOT NULL, ref TEXT NOT NULL)",
    "CREATE INDEX refs_by_path ON refs (path)",
    "CREATE TABLE supersedes (path TEXT NOT NULL, from_id TEXT NOT NULL, to_id TEXT NOT NULL)",
    "CREATE INDEX supersedes_by_path ON supersedes (path)",
    "CREATE TABLE claims (path TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL, parse TEXT NOT NULL)",
    "CREATE INDEX claims_by_path ON claims (path)",
    "CREATE TABLE file_verdicts (path TEXT PRIMARY KEY, kind TEXT NOT NULL, id TEXT NOT NULL, "
    "verdict TEXT NOT NULL)",
    "CREATE INDEX file_verdicts_by_kind_id ON file_verdicts (kind, id)",
    "CREATE TABLE name_verdicts (kind TEXT NOT NULL, name TEXT NOT NULL, refusal TEXT NOT NULL, "
    "path TEXT NOT NULL, other TEXT NOT NULL, is_alias INTEGER NOT NULL, is_other_alias INTEGER NOT NULL, "
    "PRIMARY KEY (kind, name))",
    "CREATE VIRTUAL TABLE fts USING fts5 (path UNINDEXED, kind UNINDEXED, id, title, body)",
    // Only title and body words count towards the order of search hits.
    "INSERT INTO fts (fts, rank) VALUES ('rank', 'bm25(0.0, 0.0, 0.0, 1.0, 1.0)')",
};

namespace {

constexpr std::string_view countMetaTables = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'";

Result<std::int64_t> countOne(sqlite::Conn& q, std::string_view sql) {
  auto rows = q.Query(sql);
  if (!rows) return Fail(rows.error());
  auto more = rows->Next();
  if (!more) return Fail(more.error());
  return *more ? rows->Int(0) : 0;
}

}  // namespace

std::string configHash(const config::Config& cfg, const std::vector<std::string>& issueRoots) {
  std::string text;
  for (const auto& s : cfg.Statuses)
    text += "status " + platform::Quote(s.Name) + " " + platform::Quote(config::CategoryName(s.Category)) + "\n";
  for (const auto& t : cfg.Types) text += "type " + platform::Quote(t) + "\n";
  for (const auto& r : issueRoots) text += "issue root " + platform::Quote(r) + "\n";
  return platform::Sha256Hex(text);
}

std::vector<std::string> relativeRoots(std::string_view worktreeRoot, const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  out.reserve(roots.size());
  for (const auto& r : roots) out.push_back(store::RelativePath(worktreeRoot, r).path);
  return out;
}

Result<bool> isSchemaCurrent(sqlite::Conn& tx, std::string_view hash) {
  auto metas = countOne(tx, countMetaTables);
  if (!metas) return Fail(metas.error());
  if (*metas == 0) return false;
  std::map<std::string, std::string, std::less<>> meta;
  auto rows = tx.Query("SELECT key, value FROM meta");
  if (!rows) return Fail(Wrap(rows.error(), "read index meta"));
  for (;;) {
    auto more = rows->Next();
    if (!more) return Fail(Wrap(more.error(), "read index meta"));
    if (!*more) break;
    meta[rows->Text(0)] = rows->Text(1);
  }
  auto value = [&](std::string_view key) -> std::string_view {
    auto it = meta.find(key);
    return it == meta.end() ? std::string_view() : std::string_view(it->second);
  };
  return value("schema_version") == std::to_string(schemaVersion) && value("config_hash") == hash;
}

Result<bool> ensureSchema(sqlite::Conn& tx, std::string_view hash, bool isForced) {
  if (!isForced) {
    auto current = isSchemaCurrent(tx, hash);
    if (!current) return Fail(current.error());
    if (*current) return false;
  }
  if (auto ok = dropTables(tx); !ok) return Fail(ok.error());
  for (std::string_view stmt : schemaStatements)
    if (auto ok = tx.ExecOnce(std::string(stmt)); !ok) return Fail(Wrap(ok.error(), "create index schema"));
  constexpr std::string_view insert = "INSERT INTO meta (key, value) VALUES (?, ?)";
  std::string version = std::to_string(schemaVersion);
  if (auto ok = tx.Exec(insert, "schema_version", version); !ok) return Fail(Wrap(ok.error(), "write index meta"));
  if (auto ok = tx.Exec(insert, "config_hash", hash); !ok) return Fail(Wrap(ok.error(), "write index meta"));
  return true;
}

// FTS5 gathers the words of rows written in a transaction in memory and
// writes them out as a new segment whenever they pass its hash size, 1 MiB
// by default; it merges segments as they pile up. Over a whole store that
// is one segment per megabyte, and the merges then grow faster than the
// store. A build of the whole index widens the hash for its transaction,
// so a large store's words reach the file in a few large segments. The
// setting is a row of the full-text table's config table: the build drops
// the row before it commits, so the file holds what a build without it
// holds and later connections work with the default. Only the segment
// layout differs, never a row or a hit.
constexpr std::string_view ftsBuildHashSize = "16777216";

Result<> widenFtsHash(sqlite::Conn& tx) {
  std::string sql = "INSERT INTO fts (fts, rank) VALUES ('hashsize', " + std::string(ftsBuildHashSize) + ")";
  if (auto ok = tx.ExecOnce(sql); !ok) return Fail(Wrap(ok.error(), "widen the full-text hash"));
  return {};
}

Result<> dropFtsHashSetting(sqlite::Conn& tx) {
  if (auto ok = tx.ExecOnce("DELETE FROM fts_config WHERE k = 'hashsize'"); !ok)
    return Fail(Wrap(ok.error(), "reset the full-text hash"));
  return {};
}

Result<> dropTables(sqlite::Conn& tx) {
  // The underscore of "sqlite_" is escaped: unescaped it matches any
  // character and would spare a table of ours such as "sqliteX".
  std::vector<std::string> names;
  {
    auto rows = tx.Query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY sql LIKE 'CREATE VIRTUAL TABLE%' DESC, name");
    if (!rows) return Fail(Wrap(rows.error(), "list index tables"));
    for (;;) {
      auto more = rows->Next();
      if (!more) return Fail(Wrap(more.error(), "list index tables"));
      if (!*more) break;
      names.push_back(rows->Text(0));
    }
  }
  for (const auto& name : names) {
    // A name read from the file is quoted with its own double quotes
    // doubled, so a tampered table name cannot inject SQL.
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    quoted += '"';
    if (auto ok = tx.ExecOnce("DROP TABLE IF EXISTS " + quoted); !ok)
      return Fail(Wrap(ok.error(), "drop index table " + name));
  }
  return {};
}

}  // namespace dornic::index
