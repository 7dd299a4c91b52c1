#pragma once
// The rank of full-text hits, computed by an FTS5 function of this program
// that gives, for every row, the very value FTS5's own bm25 gives: the same
// formula over the same statistics, in the same order of floating-point
// steps. It reads each phrase's positions once instead of building the
// row's sorted list of every hit, and takes the row's size in tokens from
// the statement's join with the table's size rows instead of one lookup
// per row; those two are what bm25 spends most of a broad search on.

#include <string_view>

#include "index/sqlite.h"

namespace dornic::index {

using platform::Result;

// The SQL call of the rank over the full-text table fts, whose size row
// (the fts_docsize row of the same rowid) the statement joins as size: the
// sizes, then the weights of the columns path, kind, id, title and body as
// the table's rank option gives them to bm25 (only title and body words
// count). A call without a well-formed size row looks the size up itself.
inline constexpr std::string_view hitRankCall = "dornic_rank(fts, size.sz, 0.0, 0.0, 0.0, 1.0, 1.0)";

// Makes dornic_rank known to the connection's FTS5. Called once per
// connection, before the first statement that uses it is prepared.
Result<> registerHitRank(sqlite::Conn& db);

}  // namespace dornic::index
