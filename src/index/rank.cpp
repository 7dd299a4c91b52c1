#include "index/rank.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/error.h"

namespace dornic::index {

using platform::Fail;

namespace {

// What one query's rows share, made at its first row: the weight of each
// column (arguments that are constants), the average row size in tokens
// and each phrase's inverse document frequency.
struct queryStats {
  std::vector<double> weights;
  std::vector<double> idf;
  std::vector<double> freq;  // of the current row, per phrase
  double avgdl = 0;
};

int countRow(const Fts5ExtensionApi*, Fts5Context*, void* user) {
  ++*static_cast<sqlite3_int64*>(user);
  return SQLITE_OK;
}

// The weights follow the size argument; a column without one weighs 1.
int makeStats(const Fts5ExtensionApi* api, Fts5Context* fts, int nVal, sqlite3_value** apVal, queryStats& s) {
  int columns = api->xColumnCount(fts);
  s.weights.assign(static_cast<std::size_t>(columns), 1.0);
  for (int c = 0; c < columns && c + 1 < nVal; c++)
    s.weights[static_cast<std::size_t>(c)] = sqlite3_value_double(apVal[c + 1]);
  int phrases = api->xPhraseCount(fts);
  s.idf.assign(static_cast<std::size_t>(phrases), 0.0);
  s.freq.assign(static_cast<std::size_t>(phrases), 0.0);
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return rc;
  s.avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  for (int i = 0; i < phrases; i++) {
    sqlite3_int64 hits = 0;
    if ((rc = api->xQueryPhrase(fts, i, &hits, countRow)) != SQLITE_OK) return rc;
    // Floored at 1e-6 as bm25 does: a phrase in more than half the rows
    // would otherwise weigh negative.
    double idf = std::log((static_cast<double>(rows - hits) + 0.5) / (static_cast<double>(hits) + 0.5));
    s.idf[static_cast<std::size_t>(i)] = idf <= 0.0 ? 1e-6 : idf;
  }
  return SQLITE_OK;
}

void deleteStats(void* p) { delete static_cast<queryStats*>(p); }

// The total of a size row: one SQLite varint per column, in column order.
// Columns without tokens (the unindexed ones) hold 0, so the total is the
// one FTS5 gives for the row. False when the blob is not columns varints.
bool sizeTotal(sqlite3_value* sizes, int columns, int& total) {
  if (sqlite3_value_type(sizes) != SQLITE_BLOB) return false;
  const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(sizes));
  const int n = sqlite3_value_bytes(sizes);
  int at = 0;
  std::int64_t sum = 0;
  for (int c = 0; c < columns; c++) {
    std::uint64_t v = 0;
    for (int k = 0;; k++) {
      if (at >= n || k == 5) return false;  // a count of a row fits in 32 bits
      unsigned char byte = p[at++];
      v = (v << 7) | (byte & 0x7f);
      if ((byte & 0x80) == 0) break;
    }
    sum += static_cast<std::int64_t>(v);
  }
  if (at != n || sum > INT32_MAX) return false;
  total = static_cast<int>(sum);
  return true;
}

// bm25 with k1 = 1.2 and b = 0.75, negated so that the best hit is the
// least. The operations and their order are bm25's, so the value is the
// same double: hits that tie under bm25 tie here, and no order changes.
void hitRank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int nVal,
             sqlite3_value** apVal) noexcept {
  const double k1 = 1.2;
  const double b = 0.75;
  int rc = SQLITE_OK;
  auto* s = static_cast<queryStats*>(api->xGetAuxdata(fts, 0));
  if (s == nullptr) {
    s = new (std::nothrow) queryStats;
    if (s == nullptr) return sqlite3_result_error_nomem(ctx);
    try {
      rc = makeStats(api, fts, nVal, apVal, *s);
    } catch (const std::bad_alloc&) {
      rc = SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK) {
      delete s;
      return sqlite3_result_error_code(ctx, rc);
    }
    if ((rc = api->xSetAuxdata(fts, s, deleteStats)) != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
  }
  const int columns = static_cast<int>(s->weights.size());
  for (std::size_t i = 0; i < s->freq.size(); i++) {
    double f = 0.0;
    Fts5PhraseIter it;
    int col = 0, off = 0;
    if ((rc = api->xPhraseFirst(fts, static_cast<int>(i), &it, &col, &off)) != SQLITE_OK)
      return sqlite3_result_error_code(ctx, rc);
    for (; col >= 0; api->xPhraseNext(fts, &it, &col, &off)) {
      if (col >= columns) return sqlite3_result_error_code(ctx, SQLITE_CORRUPT_VTAB);
      f += s->weights[static_cast<std::size_t>(col)];
    }
    s->freq[i] = f;
  }
  int size = 0;
  if (nVal < 1 || !sizeTotal(apVal[0], columns, size))
    if ((rc = api->xColumnSize(fts, -1, &size)) != SQLITE_OK) return sqlite3_result_error_code(ctx, rc);
  const double rowTokens = static_cast<double>(size);
  double score = 0.0;
  for (std::size_t i = 0; i < s->freq.size(); i++)
    score += s->idf[i] * ((s->freq[i] * (k1 + 1.0)) / (s->freq[i] + k1 * (1 - b + b * rowTokens / s->avgdl)));
  sqlite3_result_double(ctx, -1.0 * score);
}

}  // namespace

Result<> registerHitRank(sqlite::Conn& db) {
  sqlite3* h = db.Handle();
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(h, "SELECT fts5(?1)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  if (rc == SQLITE_OK && sqlite3_step(stmt) != SQLITE_ROW) rc = sqlite3_errcode(h);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK) return Fail(sqlite::driverError(h, rc));
  if (api == nullptr) return Fail(sqlite::driverError(h, SQLITE_MISUSE));
  if ((rc = api->xCreateFunction(api, "dornic_rank", nullptr, hitRank, nullptr)) != SQLITE_OK)
    return Fail(sqlite::driverError(h, rc));
  return {};
}

}  // namespace dornic::index
