#include "index/index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "nodefile/sys.h"
#include "platform/path.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

// Applies the connection settings; the journal mode is the first statement
// that reads the file, so a busy, foreign or damaged file fails here. The
// page cache may grow to 32 MiB (the default is 2 MiB), so a long-lived
// handle lists a large store from memory; it fills only as pages are read.
// The file is read through a memory map of up to 256 MiB: a command's first
// reads then take the file system's cached pages as they are, where each
// page would otherwise be copied in by a read of its own. Writes still go
// through the journal as before.
// A new file keeps SQLite's rollback journal until its first build is
// committed (see switchToWal).
Result<> ping(sqlite::Conn& db, bool isNew) {
  sqlite3_busy_timeout(db.Handle(), static_cast<int>(defaultBusyTimeout.count()));
  if (auto ok = db.ExecOnce("PRAGMA cache_size=-32768"); !ok) return ok;
  if (auto ok = db.ExecOnce("PRAGMA mmap_size=268435456"); !ok) return ok;
  return db.ExecOnce(isNew ? "PRAGMA journal_mode" : "PRAGMA journal_mode=WAL");
}

// Pings until the database is no longer busy or locked, for at most
// connectRetryTimeout; each ping itself waits up to the busy timeout.
Result<> connect(sqlite::Conn& db, bool isNew) {
  auto deadline = std::chrono::steady_clock::now() + connectRetryTimeout;
  for (;;) {
    auto ok = ping(db, isNew);
    if (ok || !hasPrimaryCode(ok.error(), busyCodes) || std::chrono::steady_clock::now() >= deadline) return ok;
    std::this_thread::sleep_for(connectRetryInterval);
  }
}

// Whether the database file is missing or empty: nothing but this open
// can have written it yet.
bool isNewFile(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return errno == ENOENT;
  return sb.st_size == 0;
}

// Turns a file built under the rollback journal to WAL. The first build
// of a new file writes every page once into the file itself, where WAL
// writes each twice (into the log, then by the checkpoint). The switch
// needs the file to itself: when another connection reads it just now the
// switch is left to the next open, whose ping makes it, so the build never
// waits for it. Until then a handle works the same under either journal.
Result<> switchToWal(sqlite::Conn& db) {
  beforeWalSwitch();
  sqlite3_busy_timeout(db.Handle(), 0);
  auto ok = db.ExecOnce("PRAGMA journal_mode=WAL");
  sqlite3_busy_timeout(db.Handle(), static_cast<int>(defaultBusyTimeout.count()));
  if (!ok && !hasPrimaryCode(ok.error(), busyCodes)) return ok;
  return {};
}

Error closeJoined(sqlite::Conn& db, const Error& err) {
  auto closed = db.Close();
  return closed ? err : platform::Join({err, closed.error()});
}

Result<std::unique_ptr<Index>> openFile(const store::Store& st, const std::string& path, Mode mode,
                                        const std::vector<Option>& options) {
  bool isNew = isNewFile(path);
  auto db = sqlite::Conn::Open(path);
  if (!db) return Fail(Wrap(db.error(), path));
  if (auto ok = connect(*db, isNew); !ok) return Fail(closeJoined(*db, asBusyError(path, Wrap(ok.error(), path))));
  auto ix = std::make_unique<Index>();
  ix->db = std::move(*db);
  ix->store = st;
  for (const Option& opt : options) opt(*ix);
  if (auto rep = ix->refreshPasses(mode == ModeRebuild, mode != ModeRebuild); !rep)
    return Fail(closeJoined(ix->db, rep.error()));
  if (isNew)
    if (auto ok = switchToWal(ix->db); !ok) return Fail(closeJoined(ix->db, Wrap(ok.error(), path)));
  return ix;
}

// Removes the database and its two sidecar files; a missing one is skipped.
Result<> removeIndexFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::string file = path + suffix;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      return Fail(Wrap(platform::Errno(errno), file + ": discard the corrupt index"));
  }
  return {};
}

}  // namespace

std::function<void()> beforeWalSwitch = [] {};

std::string Path(const store::Store& store) { return platform::JoinPath({store.GitDir, "dornic", "index.db"}); }

std::string Dir(const store::Store& store) { return platform::JoinPath({store.GitDir, "dornic"}); }

Result<std::unique_ptr<Index>> Open(const store::Store& store, Mode mode, const std::vector<Option>& options) {
  std::string path = Path(store);
  std::string dir = Dir(store);
  if (auto ok = nodefile::makeDirs(dir); !ok) return Fail(Wrap(ok.error(), dir));
  auto ix = openFile(store, path, mode, options);
  if (ix || !hasPrimaryCode(ix.error(), corruptCodes)) return ix;
  if (mode != ModeRebuild) return Fail(Error::Make<CorruptError>(ix.error()));
  if (auto ok = removeIndexFiles(path); !ok) return Fail(ok.error());
  ix = openFile(store, path, ModeRebuild, options);
  if (!ix && hasPrimaryCode(ix.error(), corruptCodes)) return Fail(Error::Make<CorruptError>(ix.error()));
  return ix;
}

Result<> Index::Close() { return db.Close(); }

Result<> Index::snapshot(const std::function<Result<>(sqlite::Conn&)>& read) {
  std::string path = Path(store);
  auto tx = sqlite::Tx::Begin(db, "BEGIN DEFERRED");
  if (!tx) return Fail(Wrap(tx.error(), path + ": begin read"));
  Error err;
  if (auto ok = read(db); !ok)
    err = ok.error();
  else if (auto committed = tx->Commit(); !committed)
    err = Wrap(committed.error(), path + ": end read");
  else
    return {};
  if (auto rolled = tx->Rollback(); !rolled) err = platform::Join({err, Wrap(rolled.error(), path + ": end read")});
  return Fail(err);
}

std::string Index::storeHash() const {
  return configHash(store.Config, relativeRoots(store.WorktreeRoot, store.IssueRoots()));
}

Error Index::databaseError(const Error& err) const {
  if (platform::As<platform::PathError>(err) != nullptr) return err;
  return Wrap(err, Path(store));
}

Result<bool> Index::IsSchemaForeign() {
  bool foreign = false;
  auto ok = snapshot([&](sqlite::Conn& q) -> Result<> {
    auto rows = q.Query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'meta'");
    if (!rows) return Fail(rows.error());
    auto more = rows->Next();
    if (!more) return Fail(more.error());
    if (!*more || rows->Int(0) == 0) return {};
    auto version = q.Query("SELECT value FROM meta WHERE key = ?", "schema_version");
    if (!version) return Fail(version.error());
    more = version->Next();
    if (!more) return Fail(more.error());
    foreign = *more && version->Text(0) != std::to_string(schemaVersion);
    return {};
  });
  if (!ok) return Fail(Wrap(ok.error(), "read index schema version"));
  return foreign;
}

}  // namespace dornic::index
