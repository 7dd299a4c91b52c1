/*
 * Runs SQL over one SQLite handle and turns failing result codes into DriverError values.
 * Conn::prepare lends a kept or a fresh statement to a Rows, Query binds the arguments, Next steps
 * it, and the end of the Rows hands the statement back. The inUse flag of a cache entry is shared
 * by Conn and Rows, so a Rows has to end before its Conn is closed. Tx sends its BEGIN, COMMIT and
 * ROLLBACK through the same cache.
 */
#include "index/sqlite.h"

#include <cerrno>

#include "index/errors.h"

namespace dornic::index::sqlite {

using platform::Fail;

bool DriverError::Answers(const Error& target) const {
  if (target != platform::ErrDeviceFailed) return false;
  // SQLITE_IOERR_WRITE is 778; its low eight bits give 10, the primary code SQLITE_IOERR.
  const int primary = code_ & primaryCodeMask;
  for (int c : deviceCodes)
    if (primary == c) return true;
  if (systemErrno_ != EIO && systemErrno_ != ENOSPC && systemErrno_ != EDQUOT) return false;
  for (int c : deviceErrnoCodes)
    if (primary == c) return true;
  return false;
}

Error driverError(sqlite3* db, int code) {
  const int systemErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
  if (db != nullptr && sqlite3_extended_errcode(db) == code)
    return Error::Make<DriverError>(code, sqlite3_errmsg(db), systemErrno);
  return Error::Make<DriverError>(code, sqlite3_errstr(code), systemErrno);
}

Rows::~Rows() {
  if (stmt_ == nullptr) return;
  if (inUse_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Errors of the last step were already returned by Next, so the result of the reset is dropped.
  // A reset alone keeps the bindings, hence the separate clear.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *inUse_ = false;
}

Result<bool> Rows::Next() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Fail(driverError(db_, rc));
}

std::string Rows::Text(int col) const {
  // The text call may convert the value to UTF-8, so the byte count has to be asked for after it.
  // Using the count keeps zero bytes inside the text.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (p == nullptr) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Rows::OptText(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
  return Text(col);
}

Conn& Conn::operator=(Conn&& other) noexcept {
  if (this != &other) {
    (void)Close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Result<Conn> Conn::Open(const std::string& path) {
  Conn conn;
  int rc = sqlite3_open_v2(path.c_str(), &conn.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // Extended codes are switched on only after a successful open, so rc may be just the primary
    // code here.
    Error err = driverError(conn.db_, conn.db_ ? sqlite3_extended_errcode(conn.db_) : rc);
    return Fail(err);  // conn closes the failed handle
  }
  sqlite3_extended_result_codes(conn.db_, 1);
  return conn;
}

Result<> Conn::Close() {
  if (db_ == nullptr) return {};
  // sqlite3_close refuses with SQLITE_BUSY while a statement is left, so the kept ones go first.
  for (auto& [sql, kept] : cache_) sqlite3_finalize(kept.stmt);
  cache_.clear();
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    Error err = driverError(db_, rc);
    // A statement that is still open keeps the handle alive; close_v2 lets
    // it go once that statement is finalized, so nothing leaks.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return Fail(err);
  }
  db_ = nullptr;
  return {};
}

Result<Rows> Conn::prepare(std::string_view sql) {
  if (db_ == nullptr) return Fail(Error::Make<DriverError>(SQLITE_MISUSE, "sql: database is closed"));
  auto it = cache_.find(sql);
  if (it != cache_.end() && !it->second.inUse) {
    it->second.inUse = true;
    return Rows(db_, it->second.stmt, &it->second.inUse);
  }
  bool keep = it == cache_.end();
  sqlite3_stmt* stmt = nullptr;
  // With no tail pointer, only the first statement in sql is compiled.
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0,
                              &stmt, nullptr);
  if (rc != SQLITE_OK) return Fail(driverError(db_, rc));
  if (!keep) return Rows(db_, stmt, nullptr);
  auto& kept = cache_.emplace(std::string(sql), Kept{stmt, true}).first->second;
  return Rows(db_, stmt, &kept.inUse);
}

Result<> Conn::ExecOnce(const std::string& sql) {
  if (db_ == nullptr) return Fail(Error::Make<DriverError>(SQLITE_MISUSE, "sql: database is closed"));
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return Fail(driverError(db_, rc));
  return {};
}

int bindValue(sqlite3_stmt* stmt, int i, std::int64_t v) { return sqlite3_bind_int64(stmt, i, v); }

int bindValue(sqlite3_stmt* stmt, int i, std::string_view v) {
  // A view whose data pointer is null binds NULL, not an empty text.
  return sqlite3_bind_text64(stmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bindValue(sqlite3_stmt* stmt, int i, std::nullptr_t) { return sqlite3_bind_null(stmt, i); }

int bindValue(sqlite3_stmt* stmt, int i, const std::optional<std::string>& v) {
  return v ? bindValue(stmt, i, std::string_view(*v)) : sqlite3_bind_null(stmt, i);
}

Result<Tx> Tx::Begin(Conn& conn, std::string_view begin) {
  // The Tx keeps a pointer to conn, which therefore must outlive it and stay at its address.
  if (auto ok = conn.Exec(begin); !ok) return Fail(ok.error());
  return Tx(conn);
}

Result<> Tx::Commit() {
  if (conn_ == nullptr) return {};
  if (auto ok = conn_->Exec("COMMIT"); !ok) return ok;  // still open: the caller rolls back
  conn_ = nullptr;
  return {};
}

Result<> Tx::Rollback() {
  if (conn_ == nullptr) return {};
  // Detaching first means the destructor does not try again when ROLLBACK fails.
  Conn* conn = std::exchange(conn_, nullptr);
  // SQLite ends a transaction by itself after some failures; rolling back
  // then would only report that no transaction is active.
  if (conn->Handle() == nullptr || conn->IsAutocommit()) return {};
  return conn->Exec("ROLLBACK");
}

}  // namespace dornic::index::sqlite
