#pragma once
// The index: a disposable SQLite cache of every Issue and Note file of one
// working tree, in "dornic/index.db" inside the worktree's git directory, so
// every worktree has its own and nothing of it is committed. Open creates
// the directory and the database, waits out a busy database for 5 s, and
// brings the index up to date before it hands the handle out; in rebuild
// mode it drops every table, deleting a corrupt database first.
//
// A handle has one connection; every read runs in one read snapshot on it,
// every change in the one write transaction of a refresh. A handle holds no
// lock: one task uses it at a time.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/errors.h"
#include "index/nodes.h"
#include "index/pass.h"
#include "index/schema.h"
#include "index/sqlite.h"
#include "index/stamps.h"
#include "store/store.h"

namespace dornic::index {

enum Mode : int {
  ModeRefresh = 0,  // bring the index up to date, the read-only pass first
  ModeRebuild = 1,  // drop every table and index every file again
};

inline constexpr std::chrono::milliseconds defaultBusyTimeout{5000};
inline constexpr std::chrono::seconds connectRetryTimeout{5};
inline constexpr std::chrono::milliseconds connectRetryInterval{20};
inline constexpr unsigned dirPermissions = 0755;

// Called when a database file built new is about to turn to WAL (tests
// open other connections here); does nothing.
extern std::function<void()> beforeWalSwitch;

class Index;
// Receives a new handle before its first refresh (tests set its clock).
using Option = std::function<void(Index&)>;

// The database path: GitDir/dornic/index.db.
std::string Path(const store::Store& store);
// The index directory: GitDir/dornic.
std::string Dir(const store::Store& store);

// Creates the index directory (0755, with parents), opens the database and
// refreshes it (ModeRefresh: the read-only pass first, the write pass only
// when something differs or many racy files can be settled; ModeRebuild: a
// forced rebuild). A database that
// stays busy for 5 s fails as a BusyError; a file that is not a database or
// is damaged fails as a CorruptError in ModeRefresh, and in ModeRebuild is
// removed with its "-wal" and "-shm" files before one more try.
Result<std::unique_ptr<Index>> Open(const store::Store& store, Mode mode, const std::vector<Option>& options = {});

class Index {
 public:
  // Closes the database.
  Result<> Close();
  // A copy of the report of the last successful refresh.
  index::Report Report() const { return report; }

  // The read-only pass, then the write pass only when something differs;
  // answers the report's isChanged.
  Result<bool> Refresh();
  // The write pass at once.
  Result<bool> RefreshAfterWrite();

  // Whether the database records a schema version other than this
  // program's. An empty database or one without a meta table is not foreign.
  Result<bool> IsSchemaForeign();

  // The stored generation, read in one snapshot.
  Result<std::string> Generation();
  // The generation and the stamps of every Issue and Note that counts.
  Result<index::Stamps> Stamps();
  // The generation and the stamps of those of paths that are nodes that
  // count; other paths are passed over.
  Result<index::Stamps> StampsOf(const std::vector<std::string>& paths);

  // What follows is the index package's own: the handle's state and the
  // operations its files share.
  sqlite::Conn db;
  store::Store store;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  index::Report report;  // of the last successful refresh
  keptFiles kept;        // the files table, valid while the stored generation is kept.generation
  keptIssueNodes keptNodes;  // every usable Issue's node, valid while the stored generation is keptNodes.generation
  // The count of usable Issues, valid while the stored generation is
  // keptIndexed.first.
  std::pair<std::string, int> keptIndexed;
  // Whether the connection knows the rank function of search hits.
  bool isHitRankRegistered = false;

  // Runs read in one read transaction ("BEGIN DEFERRED" ... "COMMIT") on the
  // handle's connection; a failed read or commit rolls back, and read's own
  // failure is returned unwrapped. read must run every query on the
  // connection it is given and never begin another snapshot.
  Result<> snapshot(const std::function<Result<>(sqlite::Conn&)>& read);
  // configHash of the store's configuration and Issue roots.
  std::string storeHash() const;
  // A database failure of the refresh as "DBPATH: err", unless it already
  // names a file.
  Error databaseError(const Error& err) const;
  refresher newRefresher(sqlite::Conn& tx, std::int64_t start) const;

  Result<index::Report> refreshPasses(bool isForced, bool isReadFirst);
  // The report and whether nothing differs; settleable counts the racy
  // files it compared that a write pass would settle.
  Result<std::pair<index::Report, bool>> readRefresh(std::int64_t start, std::size_t& settleable);
  // The write pass that settles racy files, when the write lock is free at
  // once; nullopt when it is held or the pass failed.
  std::optional<index::Report> settleRefresh(std::int64_t start);
  Result<index::Report> writeRefresh(std::int64_t start, bool isForced);
  // The usable Issues; without any file left out every row counts, and the
  // plain count is the cheaper one.
  Result<int> countIndexed(refresher& r, bool isAnyLeftOut);
  // Sorts the pass's warnings into report and keeps it as the handle's.
  index::Report recordReport(index::Report rep, refresher& r);

  // The stamps of the rows of one node table that count, with condition
  // appended to the query's WHERE clause and pathsJSON, when given, as its
  // one argument.
  Result<std::map<std::string, Stamp>> readStamps(sqlite::Conn& q, const nodeTable& nodes, std::string_view condition,
                                                  const std::optional<std::string>& pathsJSON);
};

}  // namespace dornic::index
