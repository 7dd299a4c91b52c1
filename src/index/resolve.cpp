/*
 * Answers name lookups by putting SQL queries behind the node tree's NameReader interface, so the
 * tree code decides what a typed name means while the tables supply ids, aliases and refusals. The
 * public lookups open one snapshot each and run their queries on its connection. Results leave the
 * snapshot callback through captured locals, and a failure inside it comes back as the snapshot's
 * own result. The same reader also serves the questions of who holds a name and whether it is
 * taken, the first paired with a check that the index is clean.
 */
#include "index/resolve.h"

#include <fmt/format.h>

#include "index/index.h"
#include "platform/format.h"
#include "platform/path.h"
#include "tree/errors.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

// Reads at most two rows of a one-column query: the value when exactly one
// row came back.
Result<std::optional<std::string>> soleText(Result<sqlite::Rows> rows) {
  if (!rows) return Fail(rows.error());
  std::optional<std::string> out;
  for (int n = 0;; n++) {
    auto more = rows->Next();
    if (!more) return Fail(more.error());
    if (!*more) return out;
    // A second row makes the answer ambiguous, which callers see just like no row at all. With two
    // rows, n = 0 stores the first value and n = 1 discards it. This is why the queries passed in
    // use LIMIT 2: LIMIT 1 would hide the duplicate.
    if (n == 1) return std::optional<std::string>();
    out = rows->Text(0);
  }
}

Result<std::string> runResolve(Index& ix, sqlite::Conn& q, nodeTable nodes, std::string_view arg, bool prefixOnly) {
  // The reader holds references to ix and q, so it must not outlive the snapshot that supplied q.
  snapshotNames names(ix, q, nodes);
  return prefixOnly ? tree::ResolvePrefixIn(names, arg) : tree::ResolveIn(names, arg);
}

Result<Entry> resolveIssue(Index& ix, std::string_view arg, bool prefixOnly) {
  Entry out;
  // The id is resolved and its entry read on the same connection within one snapshot, so both
  // steps see the same rows.
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto id = runResolve(ix, q, issueNodes, arg, prefixOnly);
    if (!id) return Fail(id.error());
    auto e = resolved(ix, q, arg, *id);
    if (!e) return Fail(e.error());
    out = std::move(*e);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

Result<bool> hasRow(sqlite::Conn& q, std::string_view sql) {
  auto rows = q.Query(sql);
  if (!rows) return Fail(rows.error());
  return rows->Next();
}

// The id and alias names of a kind's usable nodes.
Result<std::vector<std::string>> names(Index& ix, nodeTable nodes) {
  std::vector<std::string> out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    // UNION drops duplicates, so a text that is both an id and an alias is listed once, and ORDER
    // BY 1 sorts the combined result. The aliases table is shared by both kinds, hence its kind
    // filter. The table name is formatted in because SQL cannot bind identifiers; it comes from a
    // nodeTable, not from user input.
    std::string sql = fmt::format(
        "SELECT id FROM {0} WHERE excluded = 0 UNION SELECT aliases.alias FROM aliases JOIN {0} AS node ON "
        "node.path = aliases.path WHERE aliases.kind = ? AND node.excluded = 0 ORDER BY 1",
        nodes.table);
    auto got = strings(q, sql, nodes.kind);
    if (!got) return Fail(queryError(ix, got.error()));
    out = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

}  // namespace

std::optional<std::string> prefixUpperBound(std::string_view prefix) {
  // Examples: "ab" gives "ac", "a\xFF" gives "b", and "\xFF" alone gives nullopt. The unsigned
  // casts matter where char is signed, since a 0xFF byte would then compare as -1.
  std::string upper(prefix);
  while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF) upper.pop_back();
  if (upper.empty()) return std::nullopt;
  // Cannot wrap around: the loop has removed trailing 0xFF bytes, so this byte is at most 0xFE.
  upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
  return upper;
}

Result<tree::NameMatch> snapshotNames::refusal(const std::string& name) const {
  auto rows = q.Query(
      "SELECT refusal, path, other, is_alias, is_other_alias FROM name_verdicts WHERE kind = ? AND name = ?",
      nodes.kind, name);
  if (!rows) return Fail(queryError(ix, rows.error()));
  auto more = rows->Next();
  if (!more) return Fail(queryError(ix, more.error()));
  tree::NameMatch m;
  // No stored verdict leaves the match at its defaults, which Match then fills in.
  if (!*more) return m;
  std::string stored = rows->Text(0);
  // The stored text must be one of refusalNames; anything else is an error, so an unknown verdict
  // is not mistaken for an unrefused name.
  if (stored == refusalNames[0])
    m.Refusal = tree::DuplicateRefusal;
  else if (stored == refusalNames[1])
    m.Refusal = tree::UnusableRefusal;
  else
    return Fail(platform::New(fmt::format("{}: unknown refusal {} of {} {}", dbPath(ix), platform::Quote(stored),
                                          nodes.kind, platform::Quote(name))));
  m.Conflict = {rows->Text(1), rows->Text(2), name, rows->Int(3) != 0, rows->Int(4) != 0};
  return m;
}

Result<tree::NameMatch> snapshotNames::Match(const std::string& name) const {
  // The refusal is read first and stays in m, so a refused name keeps its Refusal and Conflict
  // even when an id is found below.
  auto m = refusal(name);
  if (!m) return Fail(m.error());
  auto id = soleText(q.Query(fmt::format("SELECT id FROM {} WHERE id = ? AND excluded = 0 LIMIT 2", nodes.table),
                             name));
  if (!id) return Fail(queryError(ix, id.error()));
  // An id takes precedence over an alias: once a single usable node has this id, aliases are not
  // queried.
  if (*id) {
    m->ID = std::move(**id);
    return m;
  }
  auto alias = soleText(q.Query(fmt::format("SELECT node.id FROM {} AS node JOIN aliases ON aliases.path = node.path "
                                            "WHERE aliases.kind = ? AND aliases.alias = ? AND node.excluded = 0 LIMIT 2",
                                            nodes.table),
                                nodes.kind, name));
  if (!alias) return Fail(queryError(ix, alias.error()));
  if (*alias) {
    m->ID = std::move(**alias);
    m->IsAlias = true;
  }
  return m;
}

Result<std::vector<std::string>> snapshotNames::PrefixCandidates(const std::string& prefix) const {
  // Without this check an empty prefix would have no upper bound and match every id of the kind.
  if (prefix.empty()) return std::vector<std::string>();
  // A range on the (kind, id) index instead of a scan: the ids that begin
  // with the prefix's bytes are exactly those from the prefix up to its
  // upper bound.
  auto upper = prefixUpperBound(prefix);
  // file_verdicts has one row per path, so files sharing an id would repeat it without DISTINCT.
  // The verdict is not filtered, which keeps left-out files as candidates. SQLite's default text
  // comparison is bytewise, matching how the bound is built.
  auto ids = upper ? strings(q, "SELECT DISTINCT id FROM file_verdicts WHERE kind = ? AND id >= ? AND id < ? ORDER BY id",
                             nodes.kind, prefix, *upper)
                   : strings(q, "SELECT DISTINCT id FROM file_verdicts WHERE kind = ? AND id >= ? ORDER BY id",
                             nodes.kind, prefix);
  if (!ids) return Fail(queryError(ix, ids.error()));
  return ids;
}

Result<std::optional<tree::Claim>> snapshotNames::holder(const std::string& name) const {
  auto m = Match(name);
  if (!m) return Fail(m.error());
  if (m->ID.empty()) return std::optional<tree::Claim>();
  // Looked up by m->ID rather than name, because name may be an alias.
  auto path = soleText(q.Query(fmt::format("SELECT path FROM {} WHERE id = ? AND excluded = 0 LIMIT 2", nodes.table),
                               m->ID));
  if (!path) return Fail(queryError(ix, path.error()));
  if (!*path) return std::optional<tree::Claim>();
  return tree::Claim{platform::FromSlash(**path), m->ID, m->IsAlias, tree::LiveClaim, ""};
}

Result<std::string> resolveID(Index& ix, sqlite::Conn& q, nodeTable nodes, std::string_view arg) {
  return runResolve(ix, q, nodes, arg, false);
}

Result<Entry> resolved(Index& ix, sqlite::Conn& q, std::string_view arg, std::string_view id) {
  auto e = readIssue(ix, q, id);
  if (!e) return Fail(e.error());
  // The message quotes what the user typed, not the id it resolved to.
  if (!*e)
    return Fail(platform::Wrapped(fmt::format("id {} {}", platform::Quote(arg), tree::ErrNotFound.Message()),
                                  {tree::ErrNotFound}));
  return std::move(**e);
}

Result<Entry> Resolve(Index& ix, std::string_view arg) { return resolveIssue(ix, arg, false); }

Result<Entry> ResolvePrefix(Index& ix, std::string_view arg) { return resolveIssue(ix, arg, true); }

Result<bool> isCleanIn(Index& ix, sqlite::Conn& q) {
  // Settled from the handle's report before any query. An empty generation is rejected here, since
  // it would otherwise equal an empty stored one.
  if (!ix.report.Warnings.empty() || ix.report.generation.empty()) return false;
  // A failure that names a file is passed on as it is; others get the
  // database path in front.
  auto located = [&](const Error& err) {
    return platform::As<platform::PathError>(err) != nullptr ? err : Wrap(err, dbPath(ix));
  };
  auto gen = readGeneration(q);
  if (!gen) return Fail(located(gen.error()));
  if (*gen != ix.report.generation) return false;
  // None of these queries filters by kind, so one left-out Note also makes answers about Issues
  // unclean.
  for (std::string_view sql : {"SELECT 1 FROM name_verdicts LIMIT 1",
                               "SELECT 1 FROM file_verdicts WHERE verdict <> 'kept' LIMIT 1",
                               "SELECT 1 FROM claims LIMIT 1"}) {
    auto any = hasRow(q, sql);
    if (!any) return Fail(located(Wrap(any.error(), "read membership verdicts")));
    if (*any) return false;
  }
  return true;
}

Result<HolderAnswer> IssueHolder(Index& ix, std::string_view name) {
  HolderAnswer out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    // Checked in the same snapshot as the holder, so both describe one state of the index. A
    // refused name may still yield a holder, but its name_verdicts row makes isClean false.
    auto clean = isCleanIn(ix, q);
    if (!clean) return Fail(clean.error());
    auto held = snapshotNames(ix, q, issueNodes).holder(std::string(name));
    if (!held) return Fail(held.error());
    out.isClean = *clean;
    out.isFound = held->has_value();
    if (*held) out.claim = std::move(**held);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

Result<bool> IsNameClaimed(Index& ix, std::string_view name) {
  bool claimed = false;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    for (nodeTable nodes : {issueNodes, noteNodes}) {
      auto m = snapshotNames(ix, q, nodes).Match(std::string(name));
      if (!m) return Fail(m.error());
      // A refused name counts as claimed even when no single node holds it and ID is empty.
      if (!m->ID.empty() || m->Refusal != tree::NotRefused) {
        claimed = true;
        return {};
      }
    }
    return {};
  });
  if (!ok) return Fail(ok.error());
  return claimed;
}

Result<std::vector<std::string>> IssueNames(Index& ix) { return names(ix, issueNodes); }

Result<std::vector<std::string>> NoteNames(Index& ix) { return names(ix, noteNodes); }

}  // namespace dornic::index
