/*
 * Decides which indexed files and names count, and keeps the decisions in the file_verdicts and
 * name_verdicts tables. persistMembership first lets persistChangedMembership settle a small pass
 * by looking only at the files it touched; when that answers false, or after a rebuild, each kind
 * is decided in full. The full way gathers facts, has tree::DecideMembership judge them, adds
 * findings to r.warnings and writes only the verdict rows that differ. The excluded column of the
 * node tables follows the file verdicts, and r.verdictChanged collects the paths whose verdict row
 * came, went or changed. isMembershipStored takes the same decision but compares it with the
 * stored rows instead of writing it.
 */
#include "index/verdicts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "diagnose/finding.h"
#include "index/errors.h"
#include "index/indexfile.h"
#include "index/query.h"
#include "platform/format.h"
#include "platform/path.h"
#include "store/store.h"
#include "tree/ids.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

// The position in this array is also the index into changedOf on the fast path, so both have to
// keep the same order.
constexpr nodeTable bothKinds[] = {issueNodes, noteNodes};

std::string jsonArray(const std::vector<std::string>& items) { return nlohmann::json(items).dump(); }

// The second column of each row by the first, in row order, and the first
// columns in order of first appearance.
struct pathNames {
  std::unordered_map<std::string, std::vector<std::string>> byPath;
  std::vector<std::string> order;
};

template <class... Args>
Result<pathNames> namesByPath(sqlite::Conn& q, std::string_view sql, const Args&... args) {
  // Rows (a, x), (b, y), (a, z) give a the names x and z, b the name y, and the order a, b.
  auto rows = q.Query(sql, args...);
  if (!rows) return Fail(rows.error());
  pathNames out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return Fail(more.error());
    if (!*more) return out;
    auto [it, isNew] = out.byPath.try_emplace(rows->Text(0));
    if (isNew) out.order.push_back(it->first);
    it->second.push_back(rows->Text(1));
  }
}

// Meant for a SELECT EXISTS, which yields one row holding 0 or 1. A query without any row also
// answers false.
template <class... Args>
Result<bool> exists(sqlite::Conn& q, std::string_view sql, const Args&... args) {
  auto rows = q.Query(sql, args...);
  if (!rows) return Fail(rows.error());
  auto more = rows->Next();
  if (!more) return Fail(more.error());
  return *more && rows->Int(0) != 0;
}

// Runs query once per key with the key, then args.
template <class... Args>
Result<> deleteRows(refresher& r, std::string_view query, std::string_view what, const std::vector<std::string>& keys,
                    const Args&... args) {
  for (const auto& key : keys)
    if (auto ok = r.tx.Exec(query, key, args...); !ok)
      return Fail(Wrap(ok.error(), "drop the " + std::string(what) + " of " + key));
  return {};
}

// Below this many verdicts each is inserted by a statement of its own.
constexpr std::size_t minVerdictBatch = 64;

// The verdicts as one JSON array of [path, id, verdict] arrays, or nullopt
// when a text is not UTF-8 and cannot travel in JSON.
std::optional<std::string> verdictBatch(const std::vector<fileVerdict>& verdicts) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& v : verdicts) {
    if (!platform::ValidUTF8(v.path) || !platform::ValidUTF8(v.id)) return std::nullopt;
    // Three strings in braces become an inner array; the library makes an object only from a list
    // made up of key and value pairs. The verdict needs no UTF-8 check because it is one of the
    // fixed words.
    rows.push_back({v.path, v.id, v.verdict});
  }
  return rows.dump();
}

Result<> insertFileVerdicts(refresher& r, std::string_view kind, const std::vector<fileVerdict>& verdicts) {
  // Many verdicts (every file of a rebuild) go in one statement over a
  // JSON array; the rows are the same, in the same order.
  if (verdicts.size() >= minVerdictBatch)
    if (auto batch = verdictBatch(verdicts)) {
      // json_each gives the array position as key, so ordering by it keeps the order of the list,
      // and "value ->> 0" takes the path out of one inner array. The kind is bound first because
      // its placeholder stands first in the text.
      if (auto ok = r.tx.Exec("INSERT INTO file_verdicts (path, kind, id, verdict)\n\t\tSELECT value ->> 0, ?, value ->> "
                              "1, value ->> 2 FROM json_each(?) ORDER BY key",
                              kind, *batch);
          !ok)
        return Fail(Wrap(ok.error(), "store the file verdicts"));
      return {};
    }
  // Reached with fewer than 64 verdicts, and also with more when a text could not travel in JSON.
  for (const auto& v : verdicts)
    if (auto ok = r.tx.Exec("INSERT INTO file_verdicts (path, kind, id, verdict) VALUES (?, ?, ?, ?)", v.path, kind,
                            v.id, v.verdict);
        !ok)
      return Fail(Wrap(ok.error(), "store the verdict of " + v.path));
  return {};
}

Result<> insertNameVerdicts(refresher& r, std::string_view kind, const std::vector<nameVerdict>& verdicts) {
  for (const auto& v : verdicts)
    if (auto ok = r.tx.Exec("INSERT INTO name_verdicts\n\t\t(kind, name, refusal, path, other, is_alias, "
                            "is_other_alias) VALUES (?, ?, ?, ?, ?, ?, ?)",
                            kind, v.name, v.refusal, v.path, v.other, std::int64_t{v.isAlias},
                            std::int64_t{v.isOtherAlias});
        !ok)
      return Fail(Wrap(ok.error(), "store the verdict of " + platform::Quote(v.name)));
  return {};
}

Result<std::vector<fileVerdict>> storedFileVerdicts(refresher& r, std::string_view kind) {
  auto fail = [](const Error& err) { return Fail(Wrap(err, "read file verdicts")); };
  // The order matters: diffVerdicts merges this list with the fresh one, and areVerdictsStored
  // compares the two element by element. It has to agree with the sort by path in fileVerdictsOf.
  auto rows = r.tx.Query("SELECT path, id, verdict FROM file_verdicts WHERE kind = ? ORDER BY path", kind);
  if (!rows) return fail(rows.error());
  std::vector<fileVerdict> out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return fail(more.error());
    if (!*more) return out;
    out.push_back({rows->Text(0), rows->Text(1), rows->Text(2)});
  }
}

Result<std::vector<nameVerdict>> storedNameVerdicts(refresher& r, std::string_view kind) {
  auto fail = [](const Error& err) { return Fail(Wrap(err, "read name verdicts")); };
  // Ordered by name for the same reason, to agree with the sort in nameVerdictsOf.
  auto rows = r.tx.Query(
      "SELECT name, refusal, path, other, is_alias, is_other_alias\n\t\tFROM name_verdicts WHERE kind = ? ORDER BY "
      "name",
      kind);
  if (!rows) return fail(rows.error());
  std::vector<nameVerdict> out;
  for (;;) {
    auto more = rows->Next();
    if (!more) return fail(more.error());
    if (!*more) return out;
    out.push_back({rows->Text(0), rows->Text(1), rows->Text(2), rows->Text(3), rows->Int(4) != 0, rows->Int(5) != 0});
  }
}

// The stored rows against the new ones, both sorted by key with each key
// once: the keys whose rows go (stale), the new rows to insert, and the
// keys whose row came, went or changed. One merge of the two lists.
template <class V, class Key>
void diffVerdicts(const std::vector<V>& stored, const std::vector<V>& fresh, Key key, std::vector<std::string>& stale,
                  std::vector<V>& inserts, std::vector<std::string>& changed) {
  // Stored a, b, d against fresh a, b, c, where only b has a new verdict: a is skipped, b is stale
  // and inserted, c is inserted, d is stale. That leaves stale b, d; inserts b, c; changed b, c,
  // d.
  std::size_t i = 0, j = 0;
  while (i < stored.size() || j < fresh.size()) {
    // The test for the end of fresh comes first, so fresh[j] is not read past the end once only
    // stored rows remain.
    if (j == fresh.size() || (i < stored.size() && key(stored[i]) < key(fresh[j]))) {
      stale.push_back(key(stored[i]));
      changed.push_back(key(stored[i++]));
      continue;
    }
    if (i < stored.size() && key(stored[i]) == key(fresh[j])) {
      // The stored row is used up whether or not it is equal. When it differs, control falls
      // through to the insert below, so the key lands in changed once although its row is both
      // deleted and inserted.
      bool isSame = stored[i++] == fresh[j];
      if (isSame) {
        j++;
        continue;
      }
      stale.push_back(key(fresh[j]));
    }
    inserts.push_back(fresh[j]);
    changed.push_back(key(fresh[j++]));
  }
}

Result<std::vector<std::string>> updateFileVerdicts(refresher& r, std::string_view kind,
                                                    const std::vector<fileVerdict>& verdicts) {
  auto stored = storedFileVerdicts(r, kind);
  if (!stored) return Fail(stored.error());
  std::vector<std::string> stale, changed;
  std::vector<fileVerdict> inserts;
  diffVerdicts(*stored, verdicts, [](const fileVerdict& v) -> const std::string& { return v.path; }, stale, inserts,
               changed);
  // The deletes must run before the inserts. They go by path alone, so in the other order they
  // would take away the new row of each changed path.
  if (auto ok = deleteRows(r, "DELETE FROM file_verdicts WHERE path = ?", "file verdicts", stale); !ok)
    return Fail(ok.error());
  if (auto ok = insertFileVerdicts(r, kind, inserts); !ok) return Fail(ok.error());
  return changed;
}

Result<> updateNameVerdicts(refresher& r, std::string_view kind, const std::vector<nameVerdict>& verdicts) {
  auto stored = storedNameVerdicts(r, kind);
  if (!stored) return Fail(stored.error());
  std::vector<std::string> stale, changed;
  std::vector<nameVerdict> inserts;
  diffVerdicts(*stored, verdicts, [](const nameVerdict& v) -> const std::string& { return v.name; }, stale, inserts,
               changed);
  // One name can have a verdict in both kinds, so the delete is narrowed by kind as well. The
  // changed names are not passed on; only changed file paths feed r.verdictChanged.
  if (auto ok = deleteRows(r, "DELETE FROM name_verdicts WHERE name = ? AND kind = ?", "name verdicts", stale, kind);
      !ok)
    return ok;
  return insertNameVerdicts(r, kind, inserts);
}

// Marks the rows of paths excluded when their verdict leaves them out, and
// included otherwise; rows that already hold the value are not touched.
Result<> updateExcluded(refresher& r, const nodeTable& nodes, const std::vector<fileVerdict>& verdicts,
                        const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  // The set holds views into verdicts, which outlives it. A path that has no verdict in the list
  // counts as included, and the fast path relies on this by passing an empty list.
  std::unordered_set<std::string_view> leftOut;
  for (const auto& v : verdicts)
    if (v.verdict != "kept") leftOut.insert(v.path);
  std::vector<std::string> include, exclude;
  for (const auto& p : paths) (leftOut.contains(p) ? exclude : include).push_back(p);
  // After a rebuild every row was written in this pass, included.
  if (r.isSchemaNew) include.clear();
  std::string sql = "UPDATE " + std::string(nodes.table) +
                    " SET excluded = ?\n\t\t\tWHERE excluded <> ? AND path IN (SELECT value FROM json_each(?))";
  // The value is bound twice, once for SET and once for the test that skips rows already holding
  // it. A path listed more than once does no harm, since the list is only searched by IN.
  for (auto [list, value] : {std::pair{&include, 0}, std::pair{&exclude, 1}}) {
    if (list->empty()) continue;
    if (auto ok = r.tx.Exec(sql, value, value, jsonArray(*list)); !ok)
      return Fail(Wrap(ok.error(), "exclude left-out " + std::string(nodes.table)));
  }
  return {};
}

// Picks out of paths those with a row in this kind's table, which is how a mixed list of parsed
// files is split into issues and notes.
Result<std::vector<std::string>> nodePathsAmong(refresher& r, const nodeTable& nodes,
                                                const std::vector<std::string>& paths) {
  if (paths.empty()) return std::vector<std::string>{};
  auto got = strings(r.tx,
                    "SELECT path FROM " + std::string(nodes.table) +
                        "\n\t\tWHERE path IN (SELECT value FROM json_each(?)) ORDER BY path",
                    jsonArray(paths));
  if (!got) return Fail(Wrap(got.error(), "read changed " + std::string(nodes.table)));
  return got;
}

// Answers whether the ids and aliases of paths are all different from one another and from the
// names of every other file of the kind. A false answer is no finding by itself; it only sends the
// caller to the full decision.
Result<bool> areNamesUnique(refresher& r, const nodeTable& nodes, const std::vector<std::string>& paths) {
  if (paths.empty()) return true;
  auto fail = [](const Error& err) { return Fail(Wrap(err, "read changed names")); };
  std::string pathsJSON = jsonArray(paths);
  auto aliases = namesByPath(
      r.tx, "SELECT path, alias FROM aliases\n\t\tWHERE kind = ? AND path IN (SELECT value FROM json_each(?)) ORDER BY rowid",
      nodes.kind, pathsJSON);
  if (!aliases) return fail(aliases.error());
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const auto& p : paths) {
    names.push_back(tree::IDOf(p));
    if (auto it = aliases->byPath.find(p); it != aliases->byPath.end())
      names.insert(names.end(), it->second.begin(), it->second.end());
  }
  // Clashes among the changed files have to be found here, because the statement below leaves out
  // all of these paths. A file with alias y and another with alias y stop at the second y, and so
  // does a file whose alias repeats its own id.
  for (const auto& n : names)
    if (!seen.insert(n).second) return false;
  // The numbered parameters let the names (?1) and the paths (?2) appear twice while being bound
  // once.
  auto clash = exists(r.tx,
                      "SELECT EXISTS (SELECT 1 FROM " + std::string(nodes.table) +
                          "\n\t\t\tWHERE id IN (SELECT value FROM json_each(?1)) AND path NOT IN (SELECT value FROM "
                          "json_each(?2)))\n\t\tOR EXISTS (SELECT 1 FROM aliases WHERE kind = ?3\n\t\t\tAND alias IN "
                          "(SELECT value FROM json_each(?1)) AND path NOT IN (SELECT value FROM json_each(?2)))",
                      jsonArray(names), pathsJSON, nodes.kind);
  if (!clash) return fail(clash.error());
  return !*clash;
}

// Keeps the verdicts of the fast path: removed files lose theirs, new
// files get "kept"; answers the paths whose verdict row came or went.
Result<std::vector<std::string>> keepChangedFiles(refresher& r, const std::vector<std::string> (&changedOf)[2],
                                                  const std::vector<std::string>& removed) {
  std::vector<std::string> all = changedOf[0];
  all.insert(all.end(), changedOf[1].begin(), changedOf[1].end());
  all.insert(all.end(), removed.begin(), removed.end());
  auto stored = namesByPath(r.tx, "SELECT path, verdict FROM file_verdicts\n\t\tWHERE path IN (SELECT value FROM json_each(?))",
                            jsonArray(all));
  if (!stored) return Fail(Wrap(stored.error(), "read file verdicts"));
  std::vector<std::string> changed;
  // Only removed files that had a verdict row count as changed; the same list then serves as the
  // keys to delete.
  for (const auto& p : removed)
    if (stored->byPath.contains(p)) changed.push_back(p);
  if (auto ok = deleteRows(r, "DELETE FROM file_verdicts WHERE path = ?", "file verdicts", changed); !ok)
    return Fail(ok.error());
  for (int k = 0; k < 2; k++) {
    std::vector<fileVerdict> fresh;
    // A file that already has a row needs no update: the caller has checked that no stored verdict
    // differs from "kept".
    for (const auto& p : changedOf[k])
      if (!stored->byPath.contains(p)) {
        fresh.push_back({p, tree::IDOf(p), "kept"});
        changed.push_back(p);
      }
    if (auto ok = insertFileVerdicts(r, bothKinds[k].kind, fresh); !ok) return Fail(ok.error());
  }
  return changed;
}

// The names of a file's claims rows as the tree keeps its aliases.
std::vector<std::string> claimedAliases(const std::string& path, const std::vector<std::string>& names) {
  return tree::CheckAliases(path, "node", tree::IDOf(path), names).Kept;
}

void warnOnAliasClashes(refresher& r, const kindFacts& read, const tree::Membership& m) {
  for (const auto& c : m.AliasConflicts) {
    // A file that is not clean gets no alias warning.
    if (!read.isClean.contains(c.Key)) continue;
    std::string other;
    bool isOtherAlias = false;
    if (read.isClean.contains(c.Other)) {
      other = c.Other;
      isOtherAlias = c.IsOtherAlias;
    } else {
      auto it = m.Names.find(c.Name);
      if (it == m.Names.end()) continue;
      // The other side of the conflict is not clean, so the first clean file that claims the name
      // before this one takes its place. With claims by a (has problems), b and c, the conflict of
      // c with a is reported against b, while that of b with a finds no clean claim before its own
      // and is dropped.
      for (const auto& nc : it->second.Claims) {
        const std::string& key = read.facts[nc.Fact].Key;
        if (key == c.Key) break;
        if (read.isClean.contains(key)) {
          other = key;
          isOtherAlias = nc.IsAlias;
          break;
        }
      }
      if (other.empty()) continue;
    }
    auto problem = tree::DuplicateAliasError(c.Key, other, c.Name, isOtherAlias);
    r.warnings.push_back({c.Key, 0, diagnose::KindDuplicate, problem->Detail()});
  }
}

Result<> warnBelowRepeatedIDs(refresher& r, kindFacts& read, const tree::Membership& m) {
  std::unordered_set<std::string> below;
  for (const auto& lo : m.LeftOut)
    if (lo.Reason == tree::BelowRepeatedID) {
      below.insert(read.facts[lo.Fact].Key);
      // Taking these files out of isClean also silences warnOnAliasClashes for them, which is why
      // that function has to run after this one.
      read.isClean.erase(read.facts[lo.Fact].Key);
    }
  // Files below a repeated id are not shown, nor are their own findings.
  if (!below.empty())
    std::erase_if(r.warnings, [&](const diagnose::Finding& f) { return below.contains(f.Path); });
  std::vector<tree::RepeatedIDDir> dirs = mirroredDirs(m.RepeatedIDDirs, read.roots);
  // The problems are worked out on paths that start at the working tree's root; each finding is
  // turned back into a relative path below.
  for (auto& d : dirs) d.Path = r.worktreeRoot + "/" + d.Path;
  auto problems = tree::RepeatedIDDirProblems(dirs);
  if (!problems) return Fail(relativePathError(r.worktreeRoot, problems.error()));
  for (const auto& p : *problems)
    r.warnings.push_back({store::RelativePath(r.worktreeRoot, p->Path).path, 0,
                          diagnose::TreeKind(*p).value_or(""), p->Detail()});
  return {};
}

Result<> storeMembership(refresher& r, const nodeTable& nodes, const kindFacts& read, const tree::Membership& m,
                         const std::vector<std::string>& parsed) {
  std::vector<fileVerdict> verdicts = fileVerdictsOf(read.facts, m);
  auto changed = updateFileVerdicts(r, nodes.kind, verdicts);
  if (!changed) return Fail(changed.error());
  r.verdictChanged.insert(r.verdictChanged.end(), changed->begin(), changed->end());
  if (auto ok = updateNameVerdicts(r, nodes.kind, nameVerdictsOf(m)); !ok) return ok;
  // Parsed files are looked at even when their verdict stayed the same, because the comparison of
  // verdicts says nothing about the excluded value in their node rows.
  std::vector<std::string> paths = parsed;
  paths.insert(paths.end(), changed->begin(), changed->end());
  return updateExcluded(r, nodes, verdicts, paths);
}

Result<> persistMembershipOf(refresher& r, const nodeTable& nodes, const std::vector<std::string>& parsed) {
  auto decided = decideMembership(r, nodes.kind);
  if (!decided) return Fail(decided.error());
  return storeMembership(r, nodes, decided->first, decided->second, parsed);
}

Result<bool> areVerdictsStored(refresher& r, std::string_view kind, const kindFacts& read,
                               const tree::Membership& m) {
  auto files = storedFileVerdicts(r, kind);
  if (!files) return Fail(files.error());
  // Both lists are sorted by path, so a plain comparison of the vectors finds a missing, an extra
  // or a changed row alike.
  if (*files != fileVerdictsOf(read.facts, m)) return false;
  auto names = storedNameVerdicts(r, kind);
  if (!names) return Fail(names.error());
  return *names == nameVerdictsOf(m);
}

}  // namespace

Result<> persistMembership(refresher& r, const std::vector<std::string>& parsed,
                           const std::vector<std::string>& removed, bool isRebuilt) {
  if (!isRebuilt) {
    auto kept = persistChangedMembership(r, parsed, removed);
    if (!kept) return Fail(kept.error());
    // A false answer comes before the fast path has written anything, so the full decision starts
    // from untouched verdict tables.
    if (*kept) return {};
  }
  for (const nodeTable& nodes : bothKinds)
    if (auto ok = persistMembershipOf(r, nodes, parsed); !ok) return ok;
  return {};
}

// Settles a small pass without reading the facts of all files. It answers true when the verdicts
// are stored, and false when the full decision is needed: too many files, an existing refusal or
// claim, or a changed name that is not unique.
Result<bool> persistChangedMembership(refresher& r, const std::vector<std::string>& parsed,
                                      const std::vector<std::string>& removed) {
  if (parsed.size() + removed.size() > maxChangedMembership) return false;
  auto refusing = hasStoredRefusals(r.tx, true);
  if (!refusing) return Fail(refusing.error());
  // A change may lift an old refusal from a file that is not part of this pass, and only the full
  // decision would notice that.
  if (*refusing) return false;
  std::vector<std::string> changedOf[2];
  // Both kinds are checked before the first write below, so that a clash among the notes cannot
  // leave the issues half stored.
  for (int k = 0; k < 2; k++) {
    auto paths = nodePathsAmong(r, bothKinds[k], parsed);
    if (!paths) return Fail(paths.error());
    auto unique = areNamesUnique(r, bothKinds[k], *paths);
    if (!unique) return Fail(unique.error());
    if (!*unique) return false;
    changedOf[k] = std::move(*paths);
  }
  auto changed = keepChangedFiles(r, changedOf, removed);
  if (!changed) return Fail(changed.error());
  r.verdictChanged.insert(r.verdictChanged.end(), changed->begin(), changed->end());
  for (int k = 0; k < 2; k++) {
    std::vector<std::string> paths = changedOf[k];
    // The changed paths mix both kinds and the removed files; a path without a row in this kind's
    // table simply updates nothing.
    paths.insert(paths.end(), changed->begin(), changed->end());
    if (auto ok = updateExcluded(r, bothKinds[k], {}, paths); !ok) return Fail(ok.error());
  }
  return true;
}

// Gathers the facts DecideMembership works on: first the files of the files table in path order,
// then the paths known only from claims, in the order of their first claim. After a rebuild
// passFacts builds the same layout from what the pass holds in memory.
Result<kindFacts> membershipFacts(refresher& r, std::string_view kind) {
  if (r.isSchemaNew) return passFacts(r, kind);
  kindFacts out;
  // With fewer than two roots the list stays empty, and rootOf then answers an empty text for
  // every path.
  if (kind == issueNodes.kind && r.issueRoots.size() >= 2) out.roots = r.issueRoots;
  auto claims = namesByPath(r.tx, "SELECT path, name FROM claims WHERE kind = ? ORDER BY rowid", kind);
  if (!claims) return Fail(claims.error());
  auto parses = namesByPath(r.tx, "SELECT DISTINCT path, parse FROM claims WHERE kind = ?", kind);
  if (!parses) return Fail(parses.error());
  // The aliases and the files in path order, read side by side: the
  // aliases of one path come in their row order, so no map by path is
  // needed for the many clean files.
  auto aliases = r.tx.Query("SELECT path, alias FROM aliases WHERE kind = ? ORDER BY path, rowid", kind);
  if (!aliases) return Fail(aliases.error());
  auto rows = r.tx.Query("SELECT path, problems IS NOT NULL FROM files WHERE kind = ? ORDER BY path", kind);
  if (!rows) return Fail(rows.error());

  auto rootOf = [&](const std::string& path) -> std::string {
    // The slash keeps a root from matching a sibling with a longer name: root "a/b" takes "a/b/x"
    // but not "a/bc/x".
    for (const auto& root : out.roots)
      if (path.starts_with(root + "/")) return root;
    return "";
  };
  auto parseOf = [&](const std::string& path) {
    auto it = parses->byPath.find(path);
    // A file that has problems but no claims row gets the parse state with value 0.
    return it == parses->byPath.end() ? static_cast<tree::ParseState>(0) : parseStateOf(it->second.front());
  };
  auto claimNames = [&](const std::string& path) {
    auto it = claims->byPath.find(path);
    return it == claims->byPath.end() ? std::vector<std::string>{} : claimedAliases(path, it->second);
  };
  // The first alias row is fetched ahead, because aliasesOf expects aliasRow and aliasPath to
  // describe a row it has not used yet.
  auto aliasRow = aliases->Next();
  if (!aliasRow) return Fail(aliasRow.error());
  std::string aliasPath = *aliasRow ? aliases->Text(0) : std::string();
  // Moves past the aliases of paths before path and takes those of path.
  auto aliasesOf = [&](const std::string& path, std::vector<std::string>* into) -> Result<> {
    // With alias rows a:x, a:y, c:z and files a, b, c, the call for a takes x and y and stops at
    // c, the call for b takes nothing, and the call for c takes z. This works only while both
    // statements order by path and the calls come in that order, since a passed row is not read
    // again.
    while (*aliasRow && aliasPath <= path) {
      if (into != nullptr && aliasPath == path) into->push_back(aliases->Text(1));
      aliasRow = aliases->Next();
      if (!aliasRow) return Fail(aliasRow.error());
      if (*aliasRow) aliasPath = aliases->Text(0);
    }
    return {};
  };
  for (;;) {
    auto more = rows->Next();
    if (!more) return Fail(more.error());
    if (!*more) break;
    std::string path = rows->Text(0);
    bool hasProblems = rows->Int(1) != 0;
    tree::FileFact f{path, tree::IDOf(path), "", platform::Dir(path), rootOf(path), {}, tree::ParsedFile,
                     !hasProblems, tree::WalkOrigin};
    // Aliases of a file with problems are stepped over and discarded; its names come from its
    // claims instead.
    if (auto ok = aliasesOf(path, hasProblems ? nullptr : &f.Aliases); !ok) return Fail(ok.error());
    if (hasProblems) {
      f.Aliases = claimNames(path);
      f.Parse = parseOf(path);
    } else {
      // The end is a hint for the insert that fits because the paths arrive in ascending order.
      out.isClean.insert(out.isClean.end(), path);
    }
    out.facts.push_back(std::move(f));
  }
  // The indexed files are in path order, so a path is found by halving.
  std::size_t indexed = out.facts.size();
  auto isIndexed = [&](const std::string& path) {
    // The end is worked out anew on each call, as the appends below may move the vector's storage.
    auto end = out.facts.begin() + static_cast<std::ptrdiff_t>(indexed);
    auto it = std::lower_bound(out.facts.begin(), end, path,
                               [](const tree::FileFact& f, const std::string& p) { return f.Key < p; });
    return it != end && it->Key == path;
  };
  for (const auto& path : claims->order) {
    // A path with a files row already has its fact; a second one would make the file compete with
    // itself for its names.
    if (isIndexed(path)) continue;
    out.facts.push_back({path, tree::IDOf(path), "", platform::Dir(path), rootOf(path), claimNames(path),
                         parseOf(path), false, tree::ClaimOnlyOrigin});
  }
  return out;
}

// Builds the facts from r.indexed and r.walkClaims without reading a table. The search further
// down relies on r.indexed being in path order.
kindFacts passFacts(const refresher& r, std::string_view kind) {
  kindFacts out;
  if (kind == issueNodes.kind && r.issueRoots.size() >= 2) out.roots = r.issueRoots;
  auto rootOf = [&](const std::string& path) -> std::string {
    for (const auto& root : out.roots)
      if (path.starts_with(root + "/")) return root;
    return "";
  };
  // The indexed files, in path order as the walk found them.
  for (const indexedNames& f : r.indexed) {
    if (f.kind != kind) continue;
    tree::FileFact fact{f.path, tree::IDOf(f.path), "", platform::Dir(f.path), rootOf(f.path), {}, tree::ParsedFile,
                        !f.hasProblems, tree::WalkOrigin};
    if (f.hasProblems) {
      fact.Aliases = claimedAliases(f.path, f.names);
      fact.Parse = f.parse;
    } else {
      // Names of a clean file are taken as they are, while those of a file with problems first
      // pass through the alias check.
      fact.Aliases = f.names;
      out.isClean.insert(out.isClean.end(), f.path);
    }
    out.facts.push_back(std::move(fact));
  }
  // Then each path of the walk's claims, in the order of its first claim.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::pair<std::vector<std::string>, tree::ParseState>> claimed;
  for (const claim& c : r.walkClaims) {
    if (c.kind != kind) continue;
    // The first claim of a path sets its parse state; later ones only add a name. Claims p:x, q:y,
    // p:z give the order p, q and the names x, z for p.
    auto [it, isNew] = claimed.try_emplace(c.path, std::vector<std::string>{}, c.parse);
    if (isNew) order.push_back(c.path);
    it->second.first.push_back(c.name);
  }
  std::size_t indexed = out.facts.size();
  for (const auto& path : order) {
    auto end = out.facts.begin() + static_cast<std::ptrdiff_t>(indexed);
    auto at = std::lower_bound(out.facts.begin(), end, path,
                               [](const tree::FileFact& f, const std::string& p) { return f.Key < p; });
    if (at != end && at->Key == path) continue;
    const auto& [names, parse] = claimed.at(path);
    out.facts.push_back({path, tree::IDOf(path), "", platform::Dir(path), rootOf(path), claimedAliases(path, names),
                         parse, false, tree::ClaimOnlyOrigin});
  }
  return out;
}

Result<std::pair<kindFacts, tree::Membership>> decideMembership(refresher& r, std::string_view kind) {
  auto read = membershipFacts(r, kind);
  if (!read) return Fail(Wrap(read.error(), "read indexed names"));
  tree::Membership m = tree::DecideMembership(read->facts);
  // Runs before the alias warnings because it shrinks isClean, which they consult. It also drops
  // earlier findings of the files below a repeated id.
  if (auto ok = warnBelowRepeatedIDs(r, *read, m); !ok) return Fail(ok.error());
  auto clashes = diagnose::NameClashes(m.IDConflicts);
  r.warnings.insert(r.warnings.end(), clashes.begin(), clashes.end());
  warnOnAliasClashes(r, *read, m);
  // The facts and the membership travel as a pair because the membership refers to files by their
  // position in facts. Reordering or removing facts after the decision would make those positions
  // point at other files.
  return std::pair{std::move(*read), std::move(m)};
}

// Adds to each directory its counterparts under all roots, each path once. Directory "a/x" with
// root "a" and the roots "a" and "b" gives "a/x" and "b/x"; the second "a/x" is dropped by the
// set.
std::vector<tree::RepeatedIDDir> mirroredDirs(const std::vector<tree::RepeatedIDDir>& dirs,
                                              const std::vector<std::string>& roots) {
  std::vector<tree::RepeatedIDDir> out;
  std::unordered_set<std::string> seen;
  auto add = [&](tree::RepeatedIDDir d) {
    if (seen.insert(d.Path).second) out.push_back(std::move(d));
  };
  for (const auto& d : dirs) {
    add(d);
    // A directory without a root, or one that does not lie below it, is listed alone.
    if (d.Root.empty() || !d.Path.starts_with(d.Root + "/")) continue;
    std::string rest = d.Path.substr(d.Root.size() + 1);
    for (const auto& root : roots) add({root + "/" + rest, d.ID, root});
  }
  return out;
}

std::vector<fileVerdict> fileVerdictsOf(const std::vector<tree::FileFact>& facts, const tree::Membership& m) {
  std::vector<fileVerdict> out;
  out.reserve(m.Kept.size() + m.LeftOut.size());
  for (std::size_t f : m.Kept) out.push_back({facts[f].Key, facts[f].ID, "kept"});
  // Reasons count from 1 while the table of words counts from 0, hence the step back by one.
  for (const auto& lo : m.LeftOut)
    out.push_back({facts[lo.Fact].Key, facts[lo.Fact].ID,
                   std::string(leftOutVerdicts[static_cast<int>(lo.Reason) - 1])});
  std::sort(out.begin(), out.end(), [](const fileVerdict& a, const fileVerdict& b) { return a.path < b.path; });
  return out;
}

std::vector<nameVerdict> nameVerdictsOf(const tree::Membership& m) {
  std::vector<nameVerdict> out;
  for (const auto& [name, v] : m.Names) {
    // Only refusals get a row, so a name_verdicts table without rows means that no name is
    // refused; hasStoredRefusals depends on that.
    if (v.Refusal == tree::NotRefused) continue;
    const auto& c = v.Conflict;
    out.push_back({name, std::string(refusalNames[static_cast<int>(v.Refusal) - 1]), c.Key, c.Other, c.IsAlias,
                   c.IsOtherAlias});
  }
  std::sort(out.begin(), out.end(), [](const nameVerdict& a, const nameVerdict& b) { return a.name < b.name; });
  return out;
}

// Compares a fresh decision with the stored verdicts and changes no table, but decideMembership
// still adds its findings to r.warnings. The first kind that differs or fails ends the check, so
// the second one is then not decided.
Result<bool> isMembershipStored(refresher& r) {
  for (const nodeTable& nodes : bothKinds) {
    auto decided = decideMembership(r, nodes.kind);
    if (!decided) return Fail(decided.error());
    auto stored = areVerdictsStored(r, nodes.kind, decided->first, decided->second);
    if (!stored || !*stored) return stored;
  }
  return true;
}

Result<bool> hasStoredRefusals(sqlite::Conn& q, bool isClaimCounted) {
  std::string sql =
      "SELECT EXISTS (SELECT 1 FROM name_verdicts)\n\t\tOR EXISTS (SELECT 1 FROM file_verdicts WHERE verdict <> ?)";
  // The claims are counted for the fast path, where one claim is enough to ask for the full
  // decision; hasRefusingVerdicts leaves them out.
  if (isClaimCounted) sql += " OR EXISTS (SELECT 1 FROM claims)";
  auto got = exists(q, sql, "kept");
  if (!got) return Fail(Wrap(got.error(), "read membership verdicts"));
  return got;
}

Result<bool> hasRefusingVerdicts(refresher& r) { return hasStoredRefusals(r.tx, false); }

}  // namespace dornic::index
