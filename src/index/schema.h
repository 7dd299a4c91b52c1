#pragma once
// The schema of the index database and the rule that rebuilds it. The meta
// table records the schema version and a hash of the configuration that
// shapes the stored rows; when either differs from this program's, the
// refresh drops every table in the file and creates the schema again inside
// its write transaction, so a half-built schema never remains.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "index/sqlite.h"

namespace dornic::index {

using platform::Error;
using platform::Result;

inline constexpr int schemaVersion = 15;

// The statements that create the schema, in the order they run.
extern const std::array<std::string_view, 30> schemaStatements;

// A node table and the kind text its rows carry in every kind column.
struct nodeTable {
  std::string_view kind;
  std::string_view table;
};
inline constexpr nodeTable issueNodes{"issue", "issues"};
inline constexpr nodeTable noteNodes{"note", "notes"};

// The tables whose rows belong to one node file and are cleared together
// when the file is forgotten.
inline constexpr std::array<std::string_view, 10> rowTables = {
    "files", "issues", "notes", "labels", "deps", "related", "aliases", "refs", "supersedes", "claims"};

// Stored names of the tree's parse states (1 to 3), left-out reasons (1 to
// 2) and refusals (1 to 2), indexed by value - 1.
inline constexpr std::array<std::string_view, 3> parseStateNames = {"parsed", "unparsed", "unread"};
inline constexpr std::array<std::string_view, 2> leftOutVerdicts = {"repeated-id", "below-repeated-id"};
inline constexpr std::array<std::string_view, 2> refusalNames = {"duplicate", "unusable"};

// The SHA-256, in 64 lower-case hexadecimal digits, of the lines
// "status %q %q\n" (name, category) per configured status, "type %q\n" per
// type and "issue root %q\n" per root, in that order. No other setting
// enters it.
std::string configHash(const config::Config& cfg, const std::vector<std::string>& issueRoots);

// The roots relative to worktreeRoot in slash form.
std::vector<std::string> relativeRoots(std::string_view worktreeRoot, const std::vector<std::string>& roots);

// Whether the database holds a meta table recording schema version 15 and
// exactly this configuration hash.
Result<bool> isSchemaCurrent(sqlite::Conn& tx, std::string_view hash);

// Unless isForced and the schema is current, drops every table and creates
// the schema with its meta rows; answers whether it did. Runs inside the
// caller's write transaction.
Result<bool> ensureSchema(sqlite::Conn& tx, std::string_view hash, bool isForced);
// Around the build of a whole index in one transaction: widenFtsHash lets
// the full-text table gather far more words in memory before it writes a
// segment, and dropFtsHashSetting, before the commit, removes the setting
// from the file again.
Result<> widenFtsHash(sqlite::Conn& tx);
Result<> dropFtsHashSetting(sqlite::Conn& tx);

// Drops every table of the file, also tables of other program versions:
// virtual tables first (their shadow tables go with them), then the rest
// by name.
Result<> dropTables(sqlite::Conn& tx);

}  // namespace dornic::index
