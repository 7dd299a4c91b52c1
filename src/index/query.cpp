/*
 * Runs statements whose arguments are known only at run time and gathers their rows into lists or
 * maps, with helpers for the text that goes into statements, errors and searches. prepareArgs does
 * the common work; queryArgs then gives the statement to a Rows, while eachRow holds it itself and
 * steps it for a callback. The collecting functions read until the rows end, and a failed step
 * returns the error instead of the values gathered so far.
 */
#include "index/query.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "index/index.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

// A statement prepared for one run with args bound; the caller finalizes it.
Result<sqlite3_stmt*> prepareArgs(sqlite3* db, std::string_view sql, const std::vector<Arg>& args) {
  if (db == nullptr) return Fail(Error::Make<sqlite::DriverError>(SQLITE_MISUSE, "sql: database is closed"));
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(sqlite::driverError(db, rc));
  // SQLite reads an unbound parameter as NULL, so a short list would quietly change the result.
  // The count is the highest parameter index: a statement that uses ?1 twice wants one argument.
  if (int want = sqlite3_bind_parameter_count(stmt); want != static_cast<int>(args.size())) {
    sqlite3_finalize(stmt);
    return Fail(platform::New("sql: expected " + std::to_string(want) + " arguments, got " +
                              std::to_string(args.size())));
  }
  for (std::size_t i = 0; i < args.size(); i++) {
    int at = static_cast<int>(i) + 1;
    rc = std::visit([&](const auto& v) { return sqlite::bindValue(stmt, at, v); }, args[i]);
    if (rc != SQLITE_OK) {
      // The error is taken before finalizing, which can change the connection's error state.
      Error err = sqlite::driverError(db, rc);
      sqlite3_finalize(stmt);
      return Fail(err);
    }
  }
  return stmt;
}

}  // namespace

Result<sqlite::Rows> queryArgs(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args) {
  auto stmt = prepareArgs(q.Handle(), sql, args);
  if (!stmt) return Fail(stmt.error());
  return sqlite::Rows(q.Handle(), *stmt, nullptr);  // finalizes the statement on every way out
}

Result<> eachRow(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args,
                 const std::function<Result<>(sqlite3_stmt*)>& row) {
  auto prepared = prepareArgs(q.Handle(), sql, args);
  if (!prepared) return Fail(prepared.error());
  // Owning the statement here finalizes it on each return and also when the callback throws.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(*prepared, sqlite3_finalize);
  for (;;) {
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return Fail(sqlite::driverError(q.Handle(), rc));
    // A failure of the callback is passed on unchanged; rows it has already handled are not
    // undone.
    if (auto ok = row(stmt.get()); !ok) return ok;
  }
}

namespace {

Result<std::vector<std::string>> texts(sqlite::Rows& rows, bool isEveryColumn) {
  std::vector<std::string> out;
  for (;;) {
    auto more = rows.Next();
    if (!more) return Fail(more.error());
    if (!*more) return out;
    // Rows are laid end to end without a mark between them: (a, b) and (c, d) give a, b, c, d, so
    // the caller must know the column count.
    int columns = isEveryColumn ? rows.Columns() : 1;
    for (int c = 0; c < columns; c++) out.push_back(rows.Text(c));
  }
}

}  // namespace

Result<std::vector<std::string>> columnTexts(sqlite::Rows& rows) { return texts(rows, false); }
Result<std::vector<std::string>> rowTexts(sqlite::Rows& rows) { return texts(rows, true); }

Result<std::vector<std::string>> strings(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args) {
  auto rows = queryArgs(q, sql, args);
  if (!rows) return Fail(rows.error());
  return columnTexts(*rows);
}

Result<pathLists> pathValues(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args) {
  auto rows = queryArgs(q, sql, args);
  if (!rows) return Fail(rows.error());
  pathLists out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return Fail(more.error());
    if (!*more) return out;
    // The first value of a path creates its list; a path without rows has no entry at all.
    out[rows->Text(0)].push_back(rows->Text(1));
  }
}

// 3 gives "?, ?, ?" and 0 gives an empty text.
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; i++) out += i == 0 ? "?" : ", ?";
  return out;
}

Result<std::string> jsonList(const std::vector<std::string>& texts) {
  // dump throws on invalid UTF-8 by default, so checking first turns that into an ordinary error.
  // An empty list becomes "[]".
  for (const std::string& t : texts)
    if (!platform::ValidUTF8(t)) return Fail(platform::New("text " + platform::Quote(t) + " is not UTF-8"));
  return nlohmann::json(texts).dump();
}

std::string dbPath(const Index& ix) { return Path(ix.store); }

Error queryError(const Index& ix, const Error& err) { return Wrap(err, dbPath(ix) + ": query"); }

Error readError(const Index& ix, std::string_view what, const Error& err) {
  return Wrap(err, dbPath(ix) + ": " + std::string(what));
}

std::string_view trimSpace(std::string_view text) {
  // Cut at both ends, one code point at a time; the end is found by
  // scanning forward, since UTF-8 cannot be decoded backwards safely.
  std::size_t start = 0, end = 0;
  bool seen = false;
  for (std::size_t i = 0; i < text.size();) {
    platform::Rune r = platform::DecodeRune(text.substr(i));
    if (!platform::IsSpace(r.value)) {
      if (!seen) start = i;
      seen = true;
      // The end moves only past a code point that is not space, so inner spaces stay. In "  a b ",
      // a sets start 2 and end 3, b moves end to 5, and the result is "a b".
      end = i + r.size;
    }
    i += r.size;
  }
  // The result is a view into the caller's text and lives no longer than that text.
  return seen ? text.substr(start, end - start) : std::string_view();
}

std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    platform::Rune r = platform::DecodeRune(text.substr(i));
    if (platform::IsSpace(r.value)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word is
      // built.
      word.clear();
    } else {
      // The source bytes are copied, not the decoded value, so a word keeps its exact spelling.
      word.append(text.substr(i, r.size));
    }
    i += r.size;
  }
  // The last word has no space after it to push it out.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace dornic::index
