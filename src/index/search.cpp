#include "index/search.h"

#include <algorithm>
#include <numeric>

#include "index/index.h"
#include "index/rank.h"

namespace dornic::index {

using platform::Fail;

namespace {

std::string joined(const std::vector<std::string>& words, std::string_view sep) {
  std::string out;
  for (const std::string& t : quotedTerms(words)) out += (out.empty() ? "" : std::string(sep)) + t;
  return out;
}

// The hits joined to their files row by the rowid the full-text row shares
// with it, so no full-text row is read back (each holds a whole body).
constexpr std::string_view hitsFrom =
    "FROM fts JOIN files ON files.rowid = fts.rowid JOIN issues ON issues.path = files.path\n"
    "\t\t\tWHERE fts MATCH ? AND files.kind = ? AND issues.excluded = 0";
constexpr std::string_view hitsOrder = " ORDER BY fts.rank, issues.id";

// The same hits unsorted, each with its rank. SQLite never reorders a LEFT
// JOIN or a CROSS JOIN, so the full-text table stays the outer loop, where
// its functions work. The size row is joined for the rank; a missing one
// leaves the rank to look the size up.
std::string rankedHitsSQL() {
  std::string sql = ", ";
  sql += hitRankCall;
  sql += "\nFROM fts LEFT JOIN fts_docsize AS size ON size.id = fts.rowid CROSS JOIN files ON files.rowid = fts.rowid\n"
         "\t\t\tCROSS JOIN issues ON issues.path = files.path\n"
         "\t\t\tWHERE fts MATCH ? AND files.kind = ? AND issues.excluded = 0";
  return sql;
}

// The entries of the hits, best first and ties by id: the order of
// "ORDER BY fts.rank, issues.id", sorted here rather than by the statement,
// which would carry every whole row through its sorter.
Result<std::vector<Entry>> rankedIssues(Index& ix, sqlite::Conn& q, const std::string& expression, bool isListed) {
  if (!ix.isHitRankRegistered) {
    if (auto ok = registerHitRank(q); !ok) return Fail(queryError(ix, ok.error()));
    ix.isHitRankRegistered = true;
  }
  std::vector<double> ranks;
  auto got = selectIssues(ix, q, rankedHitsSQL(), {expression, std::string("issue")}, isListed,
                          [&](sqlite3_stmt* row, int first) { ranks.push_back(sqlite3_column_double(row, first)); });
  if (!got) return Fail(got.error());
  std::vector<std::size_t> order(got->size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
    return (*got)[a].ID < (*got)[b].ID;
  });
  applyOrder(*got, std::move(order));
  return got;
}

Result<std::vector<Entry>> searchIssues(Index& ix, std::string_view text, expressionFunc expr, bool isListed) {
  std::vector<Entry> out;
  auto words = splitWords(text);
  if (words.empty()) return out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto got = rankedIssues(ix, q, expr(words), isListed);
    if (!got) return Fail(got.error());
    out = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

}  // namespace

std::vector<std::string> quotedTerms(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::string& w : words) {
    std::string t = "\"";
    for (char c : w) t += c == '"' ? std::string("\"\"") : std::string(1, c);
    out.push_back(t + "\"");
  }
  return out;
}

std::string matchExpression(const std::vector<std::string>& words) { return joined(words, " "); }

std::string anyMatchExpression(const std::vector<std::string>& words) { return joined(words, " OR "); }

Result<std::vector<std::string>> searchIDs(Index& ix, sqlite::Conn& q, std::string_view text, expressionFunc expr) {
  auto words = splitWords(text);
  if (words.empty()) return std::vector<std::string>();
  auto ids = strings(q, "SELECT issues.id " + std::string(hitsFrom) + std::string(hitsOrder), expr(words), "issue");
  if (!ids) return Fail(queryError(ix, ids.error()));
  return ids;
}

Result<std::vector<Entry>> SearchIssues(Index& ix, std::string_view text) {
  return searchIssues(ix, text, matchExpression, true);
}

Result<std::vector<Entry>> SearchIssuesAnyWord(Index& ix, std::string_view text) {
  return searchIssues(ix, text, anyMatchExpression, true);
}

Result<std::vector<Entry>> SearchIssuesWithoutLists(Index& ix, std::string_view text) {
  return searchIssues(ix, text, matchExpression, false);
}

Result<std::vector<Entry>> SearchIssuesAnyWordWithoutLists(Index& ix, std::string_view text) {
  return searchIssues(ix, text, anyMatchExpression, false);
}

Result<std::vector<std::string>> Search(Index& ix, std::string_view text) {
  return searchIDs(ix, ix.db, text, matchExpression);
}

Result<std::string> Body(Index& ix, std::string_view path) {
  auto fail = [&](const Error& err) { return Fail(readError(ix, "read body of " + std::string(path), err)); };
  // By the rowid the full-text row shares with its files row: a lookup
  // instead of a scan of every body.
  auto rows = ix.db.Query("SELECT body FROM fts WHERE rowid = (SELECT rowid FROM files WHERE path = ?1) AND path = ?1",
                          path);
  if (!rows) return fail(rows.error());
  auto more = rows->Next();
  if (!more) return fail(more.error());
  return *more ? rows->Text(0) : std::string();
}

Result<std::unordered_map<std::string, std::string>> bodies(Index& ix, sqlite::Conn& q,
                                                            const std::vector<std::string>& paths) {
  auto list = jsonList(paths);
  if (!list) return Fail(readError(ix, "read bodies", list.error()));
  auto rows = q.Query(
      "SELECT path, body FROM fts WHERE rowid IN (SELECT rowid FROM files WHERE path IN (SELECT value FROM "
      "json_each(?1))) AND path IN (SELECT value FROM json_each(?1))",
      *list);
  if (!rows) return Fail(queryError(ix, rows.error()));
  std::unordered_map<std::string, std::string> out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return Fail(queryError(ix, more.error()));
    if (!*more) return out;
    out.try_emplace(rows->Text(0), rows->Text(1));  // the first row of a path counts
  }
}

Result<std::unordered_map<std::string, std::string>> Bodies(Index& ix, const std::vector<std::string>& paths) {
  return bodies(ix, ix.db, paths);
}

}  // namespace dornic::index
