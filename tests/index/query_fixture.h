#pragma once
// Index rows for the query tests, written straight into the schema the way
// the refresh writes them for a node file: its files row, its issues or
// notes row, its list rows in file order, its full-text row under the files
// row's rowid, and its membership verdict (a left-out file's row carries
// excluded 1). A Filler works in one write transaction and commits like a
// refresh of the handle: a new generation, the kept Issue nodes patched
// with the changed paths, and the generation recorded in the handle's
// report. Tests that need real node files can replace it by writing the
// files and refreshing.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/fixture.h"
#include "index/index.h"
#include "index/nodes.h"
#include "index/stamps.h"

namespace dornic::index::testing {

// Every member has an initializer, so designated initializers may leave
// any of them out.
struct IssueRow {
  std::string path{}, id{}, parent{};
  std::string status = "open";
  std::string type = "task";
  std::int64_t priority = 2;
  std::string plan{}, created{}, closed{}, reason{}, title{};
  bool standing = false;
  std::vector<std::string> labels{}, deps{}, related{}, aliases{};
  std::string body{};
  std::string verdict = "kept";  // or "repeated-id", "below-repeated-id"
};

struct NoteRow {
  std::string path{}, id{}, parent{}, title{};
  bool retired = false;
  std::vector<std::string> labels{}, refs{}, aliases{}, supersededBy{};
  std::string body{};
  std::string verdict = "kept";
};

class Filler {
 public:
  explicit Filler(Index& ix) : ix_(ix) {
    auto tx = sqlite::Tx::Begin(ix.db, "BEGIN IMMEDIATE");
    EXPECT_TRUE(tx.has_value()) << (tx ? "" : tx.error().Message());
    if (tx) tx_.emplace(std::move(*tx));
  }

  void Issue(const IssueRow& r) {
    auto category = ix_.store.Config.CategoryOf(r.status);
    std::int64_t rowid = file(r.path, "issue", r.verdict);
    exec("INSERT INTO issues (path, id, parent, status, category, type, priority, plan, created, closed, reason, "
         "title, standing, excluded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         r.path, r.id, r.parent, r.status, category ? std::string(config::CategoryName(*category)) : "", r.type,
         r.priority, r.plan, r.created, r.closed, r.reason, r.title, std::int64_t{r.standing},
         std::int64_t{r.verdict != "kept"});
    exec("INSERT INTO fts (rowid, path, kind, id, title, body) VALUES (?, ?, ?, ?, ?, ?)", rowid, r.path, "issue",
         r.id, r.title, r.body);
    for (const auto& v : r.labels) exec("INSERT INTO labels (path, kind, label) VALUES (?, ?, ?)", r.path, "issue", v);
    for (const auto& v : r.aliases)
      exec("INSERT INTO aliases (path, kind, alias) VALUES (?, ?, ?)", r.path, "issue", v);
    for (const auto& v : r.deps) exec("INSERT INTO deps (path, from_id, to_id) VALUES (?, ?, ?)", r.path, r.id, v);
    for (const auto& v : r.related)
      exec("INSERT INTO related (path, from_id, to_id) VALUES (?, ?, ?)", r.path, r.id, v);
    verdict(r.path, "issue", r.id, r.verdict);
  }

  void Note(const NoteRow& r) {
    std::int64_t rowid = file(r.path, "note", r.verdict);
    exec("INSERT INTO notes (path, id, parent, title, retired, excluded) VALUES (?, ?, ?, ?, ?, ?)", r.path, r.id,
         r.parent, r.title, std::int64_t{r.retired}, std::int64_t{r.verdict != "kept"});
    exec("INSERT INTO fts (rowid, path, kind, id, title, body) VALUES (?, ?, ?, ?, ?, ?)", rowid, r.path, "note", r.id,
         r.title, r.body);
    for (const auto& v : r.labels) exec("INSERT INTO labels (path, kind, label) VALUES (?, ?, ?)", r.path, "note", v);
    for (const auto& v : r.aliases) exec("INSERT INTO aliases (path, kind, alias) VALUES (?, ?, ?)", r.path, "note", v);
    for (const auto& v : r.refs) exec("INSERT INTO refs (path, ref) VALUES (?, ?)", r.path, v);
    for (const auto& v : r.supersededBy)
      exec("INSERT INTO supersedes (path, from_id, to_id) VALUES (?, ?, ?)", r.path, r.id, v);
    verdict(r.path, "note", r.id, r.verdict);
  }

  // A name refused by membership ("duplicate" or "unusable").
  void NameVerdict(const std::string& kind, const std::string& name, const std::string& refusal,
                   const std::string& path, const std::string& other, bool isAlias = false,
                   bool isOtherAlias = false) {
    exec("INSERT INTO name_verdicts (kind, name, refusal, path, other, is_alias, is_other_alias) VALUES (?, ?, ?, ?, "
         "?, ?, ?)",
         kind, name, refusal, path, other, std::int64_t{isAlias}, std::int64_t{isOtherAlias});
  }

  // A name claimed by a file that is not indexed as a node.
  void Claim(const std::string& path, const std::string& kind, const std::string& name) {
    exec("INSERT INTO claims (path, kind, name, parse) VALUES (?, ?, ?, ?)", path, kind, name, "unparsed");
  }

  // Forgets every row of a file, as the refresh does for a vanished one.
  void Remove(const std::string& path) {
    exec("DELETE FROM fts WHERE rowid = (SELECT rowid FROM files WHERE path = ?)", path);
    for (std::string_view table : rowTables) exec("DELETE FROM " + std::string(table) + " WHERE path = ?", path);
    exec("DELETE FROM file_verdicts WHERE path = ?", path);
  }

  // Renews the generation, patches the kept Issue nodes with changed (as the
  // write pass does) and commits; the handle then holds the new generation
  // in its report. Answers whether the kept nodes were patched.
  bool Commit(std::vector<std::string> changed = {}) {
    std::string found = ix_.report.generation;
    std::string left = newGeneration().value();
    exec("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", "generation", left);
    std::sort(changed.begin(), changed.end());
    auto patched = patchedNodes(ix_, ix_.db, found, left, changed);
    EXPECT_TRUE(patched.has_value()) << (patched ? "" : patched.error().Message());
    auto ok = tx_->Commit();
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().Message());
    tx_.reset();
    ix_.report.foundGeneration = found;
    ix_.report.generation = left;
    if (patched && patched->second) ix_.keptNodes = std::move(patched->first);
    return patched && patched->second;
  }

 private:
  std::int64_t file(const std::string& path, const std::string& kind, const std::string&) {
    exec("INSERT INTO files (path, kind, size, mtime, ctime, identity, refreshed, problems, etag) VALUES (?, ?, ?, ?, "
         "?, ?, ?, ?, ?)",
         path, kind, std::int64_t{1}, std::int64_t{1}, std::int64_t{1}, "1:" + path, std::int64_t{0}, nullptr,
         "etag-" + path);
    return sqlite3_last_insert_rowid(ix_.db.Handle());
  }

  void verdict(const std::string& path, const std::string& kind, const std::string& id, const std::string& v) {
    exec("INSERT INTO file_verdicts (path, kind, id, verdict) VALUES (?, ?, ?, ?)", path, kind, id, v);
  }

  template <class... Args>
  void exec(const std::string& sql, const Args&... args) {
    auto ok = ix_.db.Exec(sql, args...);
    EXPECT_TRUE(ok.has_value()) << sql << ": " << (ok ? "" : ok.error().Message());
  }

  Index& ix_;
  std::optional<sqlite::Tx> tx_;
};

// A fresh store with an empty, up-to-date index.
struct QueryStore {
  testutil::TempDir dir;
  store::Store store;
  std::unique_ptr<Index> ix;

  explicit QueryStore(int format = config::Default().Format) {
    store = MakeStore(dir);
    store.Config.Format = format;
    ix = MustOpen(store);
  }
};

// The path of an Issue file below the store's open (or closed) root.
inline std::string IssuePath(const std::string& rel, bool closed = false) {
  return (closed ? ".dornic/issues-closed/" : ".dornic/issues/") + rel + ".md";
}
inline std::string NotePath(const std::string& rel) { return ".dornic/knowledge/" + rel + ".md"; }

}  // namespace dornic::index::testing
