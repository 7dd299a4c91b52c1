#pragma once
// A thin layer over the SQLite C API: a connection (Conn) that keeps each
// prepared statement for reuse, one run of a statement (Rows) that resets it
// on every way out, and a transaction (Tx) that rolls back unless it was
// committed. Every value is bound as a parameter, never spliced into SQL
// text. Failures are values: a DriverError carries SQLite's extended result
// code and the driver's message unchanged.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/error.h"

namespace dornic::index::sqlite {

using platform::Error;
using platform::Result;

// A failure reported by SQLite: its extended result code, message, and the
// system's error number of the connection's last failed file operation (0
// for none).
class DriverError : public platform::ErrorValue {
 public:
  DriverError(int code, std::string message, int systemErrno = 0)
      : code_(code), message_(std::move(message)), systemErrno_(systemErrno) {}
  // The extended result code; its low 8 bits are the primary code.
  int Code() const { return code_; }
  int SystemErrno() const { return systemErrno_; }
  std::string Message() const override { return message_; }
  // A failed read or write of the database's files (SQLITE_IOERR) and a full
  // disk (SQLITE_FULL) answer to platform::ErrDeviceFailed; so do a file
  // that cannot be opened, a database that cannot be written and a locking
  // protocol failure (SQLITE_CANTOPEN, SQLITE_READONLY, SQLITE_PROTOCOL) when
  // the system's error was EIO, ENOSPC or EDQUOT. The connection keeps that
  // error through later failures of other causes, so no other code is
  // judged by it.
  bool Answers(const platform::Error& target) const override;

 private:
  int code_;
  std::string message_;
  int systemErrno_;
};

// The DriverError of code, with the connection's message when the
// connection's last failure is that code, else SQLite's text for the code,
// and the connection's system error number.
Error driverError(sqlite3* db, int code);

// One run of a prepared statement. Rows reads the statement's rows one by
// one; it resets the statement and clears its bindings when it goes away,
// so a kept statement is ready for its next run.
class Rows {
 public:
  // A run of a kept statement marks it in use until the run ends; a run of
  // a statement of its own (inUse null) finalizes it at the end.
  Rows(sqlite3* db, sqlite3_stmt* stmt, bool* inUse) : db_(db), stmt_(stmt), inUse_(inUse) {}
  Rows(Rows&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), inUse_(other.inUse_) {}
  Rows& operator=(Rows&&) = delete;
  ~Rows();

  // Steps to the next row: true when a row is ready, false at the end.
  Result<bool> Next();
  int Columns() const { return sqlite3_column_count(stmt_); }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string Text(int col) const;
  // The text of a column, or nullopt for NULL.
  std::optional<std::string> OptText(int col) const;

 private:
  friend class Conn;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool* inUse_;
};

// One connection. Statements are prepared on first use and kept until
// Close; a statement whose earlier run is still open when its text is used
// again gets a statement of its own for the new run.
class Conn {
 public:
  Conn() = default;
  Conn(Conn&& other) noexcept : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}
  Conn& operator=(Conn&& other) noexcept;
  ~Conn() { (void)Close(); }

  // Opens (creating when missing) the database file at path for reading
  // and writing, with extended result codes. SQLite reads nothing yet.
  static Result<Conn> Open(const std::string& path);
  // Finalizes every kept statement and closes the connection; closing a
  // closed Conn does nothing.
  Result<> Close();
  sqlite3* Handle() const { return db_; }
  // Whether no transaction is open.
  bool IsAutocommit() const { return sqlite3_get_autocommit(db_) != 0; }

  // Runs sql with args bound to its parameters in order.
  template <class... Args>
  Result<Rows> Query(std::string_view sql, const Args&... args);
  // Runs sql with args to its end, dropping any rows.
  template <class... Args>
  Result<> Exec(std::string_view sql, const Args&... args);
  // Runs sql, which takes no parameters, without keeping its statement: for
  // statements that run once, such as those that build the schema.
  Result<> ExecOnce(const std::string& sql);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  Result<Rows> prepare(std::string_view sql);

  sqlite3* db_ = nullptr;
  struct Kept {
    sqlite3_stmt* stmt;
    bool inUse;
  };
  // Node-based, so the inUse flag that a Rows points to stays in place.
  std::unordered_map<std::string, Kept, Hash, std::equal_to<>> cache_;
};

// A transaction on one connection, begun with the given statement ("BEGIN
// IMMEDIATE" or "BEGIN DEFERRED"). It rolls back when it goes away without
// Commit or Rollback.
class Tx {
 public:
  static Result<Tx> Begin(Conn& conn, std::string_view begin);
  Tx(Tx&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Tx& operator=(Tx&&) = delete;
  ~Tx() { (void)Rollback(); }

  Conn& Db() const { return *conn_; }
  Result<> Commit();
  // Rolls back; a transaction that SQLite already ended is no failure.
  Result<> Rollback();

 private:
  explicit Tx(Conn& conn) : conn_(&conn) {}
  Conn* conn_;
};

// Binding of one parameter (1-based); SQLite copies text.
int bindValue(sqlite3_stmt* stmt, int i, std::int64_t v);
inline int bindValue(sqlite3_stmt* stmt, int i, int v) { return bindValue(stmt, i, std::int64_t{v}); }
int bindValue(sqlite3_stmt* stmt, int i, std::string_view v);
inline int bindValue(sqlite3_stmt* stmt, int i, const std::string& v) {
  return bindValue(stmt, i, std::string_view(v));
}
inline int bindValue(sqlite3_stmt* stmt, int i, const char* v) { return bindValue(stmt, i, std::string_view(v)); }
int bindValue(sqlite3_stmt* stmt, int i, std::nullptr_t);
int bindValue(sqlite3_stmt* stmt, int i, const std::optional<std::string>& v);

template <class... Args>
Result<Rows> Conn::Query(std::string_view sql, const Args&... args) {
  auto rows = prepare(sql);
  if (!rows) return rows;
  sqlite3_stmt* stmt = rows->stmt_;
  if (int want = sqlite3_bind_parameter_count(stmt); want != static_cast<int>(sizeof...(Args)))
    return platform::Fail(platform::New("sql: expected " + std::to_string(want) + " arguments, got " +
                                        std::to_string(sizeof...(Args))));
  int i = 0, rc = SQLITE_OK;
  ((rc = rc == SQLITE_OK ? bindValue(stmt, ++i, args) : rc), ...);
  (void)i;
  if (rc != SQLITE_OK) return platform::Fail(driverError(db_, rc));
  return rows;
}

template <class... Args>
Result<> Conn::Exec(std::string_view sql, const Args&... args) {
  auto rows = Query(sql, args...);
  if (!rows) return platform::Fail(rows.error());
  for (;;) {
    auto more = rows->Next();
    if (!more) return platform::Fail(more.error());
    if (!*more) return {};
  }
}

}  // namespace dornic::index::sqlite
