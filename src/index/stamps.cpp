/*
 * Reads and renews the random generation text of the index, and reads the path and etag stamps of
 * its nodes. Each public read runs inside one snapshot, so a generation and the stamps returned
 * with it describe the same contents. Stamps and StampsOf share readAll and differ only in the SQL
 * condition and its JSON list of paths. renewGeneration writes through the pass's transaction, so
 * the new text becomes visible together with the pass's other changes.
 */
#include "index/stamps.h"

#include <nlohmann/json.hpp>

#include "index/index.h"
#include "platform/digest.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

Result<std::string> newGeneration() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  unsigned char bytes[26];
  if (auto drawn = platform::RandomBytes(bytes, sizeof bytes); !drawn) return Fail(drawn.error());
  std::string out(sizeof bytes, ' ');
  // 256 is a multiple of 32, so the mask favours no letter: byte 225 gives 225 & 31 = 1, the
  // letter B. The 26 letters carry 130 random bits.
  for (std::size_t i = 0; i < sizeof bytes; i++) out[i] = alphabet[bytes[i] & 31];
  return out;
}

Result<std::string> readGeneration(sqlite::Conn& q) {
  auto rows = q.Query("SELECT value FROM meta WHERE key = ?", "generation");
  if (!rows) return Fail(Wrap(rows.error(), "read index generation"));
  auto more = rows->Next();
  if (!more) return Fail(Wrap(more.error(), "read index generation"));
  return *more ? rows->Text(0) : std::string();
}

Result<> renewGeneration(refresher& r) {
  auto generation = newGeneration();
  if (!generation) return Fail(Wrap(generation.error(), "write index generation"));
  auto ok = r.tx.Exec("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", "generation", *generation);
  if (!ok) return Fail(Wrap(ok.error(), "write index generation"));
  return {};
}

Result<std::map<std::string, Stamp>> Index::readStamps(sqlite::Conn& q, const nodeTable& nodes,
                                                       std::string_view condition,
                                                       const std::optional<std::string>& pathsJSON) {
  // The condition is appended right after the WHERE clause, so it must be empty or start with "
  // AND". It must hold one parameter exactly when pathsJSON is set, since Query refuses a wrong
  // count of arguments.
  std::string sql = "SELECT node.id, files.path, files.etag\n\t\tFROM " + std::string(nodes.table) +
                    " AS node JOIN files ON files.path = node.path\n\t\tWHERE node.excluded = 0" +
                    std::string(condition);
  auto fail = [&](const Error& err) {
    return Fail(Wrap(err, Path(store) + ": read " + std::string(nodes.kind) + " stamps"));
  };
  auto rows = pathsJSON ? q.Query(sql, *pathsJSON) : q.Query(sql);
  if (!rows) return fail(rows.error());
  std::map<std::string, Stamp> out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return fail(more.error());
    if (!*more) return out;
    // If two rows share an id, the later one replaces the earlier.
    out[rows->Text(0)] = Stamp{rows->Text(1), rows->Text(2)};
  }
}

Result<std::string> Index::Generation() {
  std::string gen;
  auto ok = snapshot([&](sqlite::Conn& q) -> Result<> {
    auto g = readGeneration(q);
    if (!g) return Fail(g.error());
    gen = std::move(*g);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return gen;
}

namespace {

// Reads the generation and both kinds' stamps in one snapshot.
Result<Stamps> readAll(Index& ix, std::string_view condition, const std::optional<std::string>& pathsJSON) {
  Stamps out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto g = readGeneration(q);
    if (!g) return Fail(g.error());
    out.Generation = std::move(*g);
    auto issues = ix.readStamps(q, issueNodes, condition, pathsJSON);
    if (!issues) return Fail(issues.error());
    out.Issues = std::move(*issues);
    auto notes = ix.readStamps(q, noteNodes, condition, pathsJSON);
    if (!notes) return Fail(notes.error());
    out.Notes = std::move(*notes);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

}  // namespace

Result<Stamps> Index::Stamps() { return readAll(*this, "", std::nullopt); }

Result<Stamps> Index::StampsOf(const std::vector<std::string>& paths) {
  // JSON cannot carry bytes that are not UTF-8; they are replaced, so such
  // a path has no stamp.
  std::string list = nlohmann::json(paths).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // An empty list becomes "[]", which matches no path: the result then has the generation and two
  // empty maps.
  return readAll(*this, " AND node.path IN (SELECT value FROM json_each(?))", list);
}

}  // namespace dornic::index
