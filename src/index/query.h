#pragma once
// What the reads of the index share: statements whose parameters are known
// only at run time, the one-column and path-and-value queries, the JSON
// array in which a list of ids or paths travels as one parameter, and the
// "DBPATH: query: cause" form of their failures. Every value is bound as a
// parameter; only fixed names of this package (tables, columns) are ever
// joined into SQL text.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "index/sqlite.h"

namespace dornic::index {

using platform::Error;
using platform::Result;

class Index;

// One parameter of a statement built at run time.
using Arg = std::variant<std::int64_t, std::string>;

// Runs sql with args bound in order. The statement is prepared for this run
// alone: a statement whose text depends on its arguments is not kept.
Result<sqlite::Rows> queryArgs(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args);

// Runs sql with args bound in order and calls row with the statement for
// each row; its text columns are read in place with columnView. Stops at
// the first failure of a step or of row. For large reads, where a copy of
// every column would cost more than the query itself.
Result<> eachRow(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args,
                 const std::function<Result<>(sqlite3_stmt*)>& row);
// The text of a column in place, empty for NULL; valid until the next step.
// The size is asked first, so that an empty column costs one call: for
// UTF-8 text it converts nothing, and the text that follows is the one
// measured.
inline std::string_view columnView(sqlite3_stmt* stmt, int col) {
  int n = sqlite3_column_bytes(stmt, col);
  if (n == 0) return {};
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  if (p == nullptr) return {};
  return std::string_view(p, static_cast<std::size_t>(n));
}

// The first column of every row, in row order.
Result<std::vector<std::string>> columnTexts(sqlite::Rows& rows);
// Every column of every row as text, row after row.
Result<std::vector<std::string>> rowTexts(sqlite::Rows& rows);

// strings: a one-column text query, its values in row order.
Result<std::vector<std::string>> strings(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args);
template <class... Args>
Result<std::vector<std::string>> strings(sqlite::Conn& q, std::string_view sql, const Args&... args) {
  auto rows = q.Query(sql, args...);
  if (!rows) return platform::Fail(rows.error());
  return columnTexts(*rows);
}

// From each path (the first column) to the second column's values in row
// order.
using pathLists = std::unordered_map<std::string, std::vector<std::string>>;
Result<pathLists> pathValues(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args);

// n question marks joined by ", ".
std::string placeholders(std::size_t n);

// The texts as one JSON array of strings. Bytes that are not UTF-8 cannot
// travel in JSON; such a text is refused (a node file's path or id always
// is UTF-8, so this only guards against a tampered index).
Result<std::string> jsonList(const std::vector<std::string>& texts);

// The index database path of the handle.
std::string dbPath(const Index& ix);
// "DBPATH: query: err".
Error queryError(const Index& ix, const Error& err);
// "DBPATH: what: err".
Error readError(const Index& ix, std::string_view what, const Error& err);

// text without Unicode white space at either end.
std::string_view trimSpace(std::string_view text);
// text split at runs of Unicode white space; no empty word.
std::vector<std::string> splitWords(std::string_view text);

}  // namespace dornic::index
