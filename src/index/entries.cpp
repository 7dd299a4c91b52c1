#include "index/entries.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include <fmt/format.h>

#include "index/index.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/rfc3339.h"
#include "tree/errors.h"

namespace dornic::index {

using platform::Fail;
using platform::Wrap;

namespace {

// The list tables of an entry, in the order they are read.
struct issueList {
  std::string_view table, column;
  std::vector<std::string> Entry::* field;
};
constexpr issueList issueLists[] = {
    {"labels", "label", &Entry::Labels},
    {"deps", "to_id", &Entry::Deps},
    {"related", "to_id", &Entry::Related},
    {"aliases", "alias", &Entry::Aliases},
};

constexpr std::string_view idColumn = "SELECT id FROM issues";
constexpr std::string_view entryColumns =
    "SELECT id, path, parent, status, category, type, priority,\n\tplan, created, closed, reason, title, standing FROM "
    "issues";

// Entries in row order, from a statement of entryColumns. Columns are read
// in place, so only the texts an Entry keeps are copied.
// At most expected rows are foreseen: room for them is made at once, since
// growing a vector of entries would move and fault in every entry again.
Result<std::vector<Entry>> scanIssues(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args,
                                      std::size_t expected, const extraColumns& extra = {}) {
  std::vector<Entry> out;
  out.reserve(expected);
  auto ok = eachRow(q, sql, args, [&](sqlite3_stmt* row) -> Result<> {
    auto created = parseTime(columnView(row, 8));
    if (!created) return Fail(created.error());
    auto closed = parseTime(columnView(row, 9));
    if (!closed) return Fail(closed.error());
    Entry& e = out.emplace_back();
    e.ID = columnView(row, 0);
    e.Path = columnView(row, 1);
    e.ParentID = columnView(row, 2);
    e.Status = columnView(row, 3);
    e.Category = config::ParseCategory(columnView(row, 4));
    e.Type = columnView(row, 5);
    e.Priority = sqlite3_column_int64(row, 6);
    e.Plan = columnView(row, 7);
    e.Created = *created;
    e.Closed = *closed;
    e.Reason = columnView(row, 10);
    e.Title = columnView(row, 11);
    e.IsStanding = sqlite3_column_int64(row, 12) != 0;
    if (extra) extra(row, 13);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

// The paths of the entries copied side by side into arena, as views in
// entry order. Lookups and sorts then read one small block of memory
// instead of one scattered string per entry.
std::vector<std::string_view> packedPaths(const std::vector<Entry>& entries, std::string& arena) {
  std::size_t size = 0;
  for (const Entry& e : entries) size += e.Path.size();
  arena.clear();
  arena.reserve(size);
  for (const Entry& e : entries) arena += e.Path;
  std::vector<std::string_view> out;
  out.reserve(entries.size());
  std::size_t at = 0;
  for (const Entry& e : entries) {
    out.emplace_back(arena.data() + at, e.Path.size());
    at += e.Path.size();
  }
  return out;
}

// Above this many entries the list tables are read whole in rowid order
// and filtered in memory: one pass over a table is cheaper than one index
// lookup per path and a sort of the rows found.
constexpr std::size_t manyEntries = 256;

// Fills the lists of the entries from the list tables, in file order. The
// rows of one file are consecutive, so a path is looked up once per run.
// Cheapest on entries in the order they were read from the issues table.
Result<> readIssueLists(sqlite::Conn& q, std::vector<Entry>& entries) {
  std::string arena;
  std::vector<std::string_view> paths = packedPaths(entries, arena);
  pathFinder finder(paths);
  std::string selection;
  std::vector<Arg> args;
  if (entries.size() <= manyEntries) {
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const Entry& e : entries) paths.push_back(e.Path);
    auto list = jsonList(paths);
    if (!list) return Fail(list.error());
    selection = "WHERE list.path IN (SELECT value FROM json_each(?))";
    args.emplace_back(std::move(*list));
  }
  for (const issueList& l : issueLists) {
    std::string sql = fmt::format("SELECT list.path, list.{} FROM {} AS list\n\t\t\t{} ORDER BY list.rowid", l.column,
                                  l.table, selection);
    finder.Restart();
    auto ok = eachPathRun(q, sql, args, finder, [&](std::size_t i, std::vector<std::string>& run) {
      auto& field = entries[i].*l.field;
      field.reserve(field.size() + run.size());
      std::move(run.begin(), run.end(), std::back_inserter(field));
    });
    if (!ok) return Fail(ok.error());
  }
  return {};
}

// The entries in tree order, as issueOrder sorts them in SQL.
void sortInTreeOrder(const Index& ix, std::vector<Entry>& entries) {
  std::vector<std::string_view> paths;
  paths.reserve(entries.size());
  for (const Entry& e : entries) paths.emplace_back(e.Path);
  applyOrder(entries, treeOrderPositions(ix, paths));
}

// How many rows the issues table holds, as a bound for the room to make;
// 0 when it cannot be read, which then shows in the query that follows.
std::size_t issueRowBound(sqlite::Conn& q) {
  std::size_t rows = 0;
  if (auto n = q.Query("SELECT count(*) FROM issues"); n)
    if (auto more = n->Next(); more && *more) rows = static_cast<std::size_t>(n->Int(0));
  return rows;
}

// The entries that a query of entryColumns selects, in row order, or in
// tree order when isSorted is set.
Result<std::vector<Entry>> loadSelected(Index& ix, sqlite::Conn& q, const std::string& sql,
                                        const std::vector<Arg>& args, bool isSorted = false) {
  auto fail = [&](const Error& err) { return Fail(readError(ix, "read issues", err)); };
  auto got = scanIssues(q, sql, args, issueRowBound(q));
  if (!got) return fail(got.error());
  if (got->empty()) return got;
  if (auto ok = readIssueLists(q, *got); !ok) return fail(ok.error());
  if (isSorted) sortInTreeOrder(ix, *got);
  return got;
}

Error notFound(std::string_view id) {
  return platform::Wrapped(fmt::format("id {} {}", platform::Quote(id), tree::ErrNotFound.Message()),
                           {tree::ErrNotFound});
}

std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); n++) i += platform::DecodeRune(s.substr(i)).size;
  return n;
}

// The open and closed roots' prefixes ("root/"); closed is empty below
// store format 7, where there is one root.
struct rootPrefixes {
  std::string open, closed;
};

rootPrefixes prefixesOf(const Index& ix) {
  auto roots = relativeRoots(ix.store.WorktreeRoot, ix.store.IssueRoots());
  rootPrefixes p;
  if (roots.size() >= 2) {
    p.open = roots[0] + "/";
    p.closed = roots[1] + "/";
  }
  return p;
}

}  // namespace

pathFinder::pathFinder(const std::vector<std::string_view>& paths) : paths_(paths) {}

std::size_t pathFinder::Find(std::string_view path) {
  if (next_ < paths_.size() && paths_[next_] == path) return next_++;
  if (!isIndexed_) index();
  std::size_t h = std::hash<std::string_view>()(path);
  for (auto it = std::lower_bound(byHash_.begin(), byHash_.end(), std::pair{h, std::size_t{0}});
       it != byHash_.end() && it->first == h; ++it) {
    if (paths_[it->second] == path) {
      next_ = it->second + 1;
      return it->second;
    }
  }
  return none;
}

void pathFinder::index() {
  isIndexed_ = true;
  byHash_.reserve(paths_.size());
  for (std::size_t i = 0; i < paths_.size(); i++) byHash_.emplace_back(std::hash<std::string_view>()(paths_[i]), i);
  std::sort(byHash_.begin(), byHash_.end());
}

Result<> eachPathRun(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args, pathFinder& finder,
                     const std::function<void(std::size_t, std::vector<std::string>&)>& add) {
  std::vector<std::string> run;
  std::string last;
  bool isStarted = false;
  std::size_t at = pathFinder::none;
  auto flush = [&] {
    if (at != pathFinder::none && !run.empty()) add(at, run);
    run.clear();
  };
  auto ok = eachRow(q, sql, args, [&](sqlite3_stmt* row) -> Result<> {
    std::string_view path = columnView(row, 0);
    if (!isStarted || path != last) {
      isStarted = true;
      flush();
      at = finder.Find(path);
      last.assign(path);
    }
    if (at != pathFinder::none) run.emplace_back(columnView(row, 1));
    return {};
  });
  if (!ok) return Fail(ok.error());
  flush();
  return {};
}

void applyOrder(std::vector<Entry>& entries, std::vector<std::size_t> order) {
  // order[i] is the position whose entry belongs at i; follow each cycle.
  for (std::size_t i = 0; i < order.size(); i++) {
    if (order[i] == i) continue;
    std::size_t at = i;
    Entry held = std::move(entries[i]);
    while (order[at] != i) {
      std::size_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at] = at;
  }
}


issue::Node Entry::Node() const { return {ID, ParentID, Category, IsStanding, Labels, Deps, Aliases}; }

bool Filter::isEveryUsableIssue() const {
  return IsClosedIncluded && Statuses.empty() && Categories.empty() && Labels.empty() && NoLabels.empty() &&
         Types.empty() && Priorities.empty() && ParentID.empty() && PlanContains.empty() && Plan == PlanAny &&
         Limit == 0;
}

std::pair<std::string, std::vector<Arg>> Filter::sql(const std::string& order,
                                                     const std::vector<Arg>& orderArgs) const {
  std::vector<std::string> conds = {"excluded = 0"};
  std::vector<Arg> args;
  auto anyOf = [&](std::string_view column, std::size_t n) {
    if (n > 0) conds.push_back(fmt::format("{} IN ({})", column, placeholders(n)));
  };
  anyOf("status", Statuses.size());
  args.insert(args.end(), Statuses.begin(), Statuses.end());
  anyOf("category", Categories.size());
  for (config::Category c : Categories) args.emplace_back(std::string(config::CategoryName(c)));
  anyOf("type", Types.size());
  args.insert(args.end(), Types.begin(), Types.end());
  anyOf("priority", Priorities.size());
  args.insert(args.end(), Priorities.begin(), Priorities.end());
  for (const std::string& label : Labels) {
    conds.push_back(
        "EXISTS (SELECT 1 FROM labels WHERE labels.path = issues.path AND labels.kind = ? AND label = ?)");
    args.emplace_back(std::string("issue"));
    args.emplace_back(label);
  }
  if (!NoLabels.empty()) {
    conds.push_back(
        "NOT EXISTS (SELECT 1 FROM labels WHERE labels.path = issues.path AND labels.kind = ? AND label IN (" +
        placeholders(NoLabels.size()) + "))");
    args.emplace_back(std::string("issue"));
    args.insert(args.end(), NoLabels.begin(), NoLabels.end());
  }
  if (!ParentID.empty()) {
    conds.push_back("parent = ?");
    args.emplace_back(ParentID);
  }
  if (!PlanContains.empty()) {
    conds.push_back("instr(plan, ?) > 0");
    args.emplace_back(PlanContains);
  }
  if (Plan == PlanSet) conds.push_back("plan <> ''");
  if (Plan == PlanUnset) conds.push_back("plan = ''");
  if (!IsClosedIncluded) {
    conds.push_back("category NOT IN (?, ?)");
    args.emplace_back(std::string("done"));
    args.emplace_back(std::string("dropped"));
  }
  std::string query = std::string(idColumn) + " WHERE ";
  for (std::size_t i = 0; i < conds.size(); i++) query += (i ? " AND " : "") + conds[i];
  if (!order.empty()) query += " ORDER BY " + order;
  args.insert(args.end(), orderArgs.begin(), orderArgs.end());
  if (Limit > 0) {
    query += " LIMIT ?";
    args.emplace_back(std::int64_t{Limit});
  }
  return {std::move(query), std::move(args)};
}

std::string formatTime(const issue::Timestamp& t) { return t ? platform::FormatRFC3339(*t) : std::string(); }

Result<issue::Timestamp> parseTime(std::string_view text) {
  if (text.empty()) return issue::Timestamp{};
  auto t = platform::ParseRFC3339(text);
  if (!t) return Fail(Wrap(t.error(), "index holds a bad time " + platform::Quote(text)));
  return issue::Timestamp{t->UTC};
}

std::pair<std::string, std::vector<Arg>> issueOrder(const Index& ix) {
  rootPrefixes p = prefixesOf(ix);
  if (p.closed.empty()) return {"path", {}};
  auto skip = static_cast<std::int64_t>(codePoints(p.closed) + 1);
  return {"CASE WHEN instr(path, ?) = 1 THEN ? || substr(path, ?) ELSE path END, path", {p.closed, p.open, skip}};
}

std::function<std::string(std::string_view)> issueOrderKey(const Index& ix) {
  rootPrefixes p = prefixesOf(ix);
  return [p = std::move(p)](std::string_view path) {
    if (!p.closed.empty() && path.starts_with(p.closed)) return p.open + std::string(path.substr(p.closed.size()));
    return std::string(path);
  };
}

std::vector<std::size_t> treeOrderPositions(const Index& ix, const std::vector<std::string_view>& paths) {
  // The order keys side by side in one block, so that a comparison is one
  // memcmp over memory that stays in cache.
  rootPrefixes p = prefixesOf(ix);
  std::string arena;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, size of each key
  spans.reserve(paths.size());
  for (std::string_view path : paths) {
    std::size_t at = arena.size();
    if (!p.closed.empty() && path.starts_with(p.closed)) {
      arena += p.open;
      arena += path.substr(p.closed.size());
    } else {
      arena += path;
    }
    spans.emplace_back(at, arena.size() - at);
  }
  auto key = [&](std::size_t i) { return std::string_view(arena).substr(spans[i].first, spans[i].second); };
  auto less = [&](std::size_t a, std::size_t b) {
    if (int c = key(a).compare(key(b)); c != 0) return c < 0;
    return paths[a] < paths[b];
  };
  std::vector<std::size_t> out(paths.size());
  std::iota(out.begin(), out.end(), std::size_t{0});
  // Rows come mostly in tree order already, in a few ascending runs (the
  // refresh indexes files in path order; a closed root or later edits add
  // runs). Merging neighbouring runs until one is left costs n log(runs)
  // comparisons instead of the n log n of a full sort.
  std::vector<std::size_t> bounds = {0};
  for (std::size_t i = 1; i < out.size(); i++)
    if (less(i, i - 1)) bounds.push_back(i);
  bounds.push_back(out.size());
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged = {0};
    for (std::size_t r = 0; r + 2 < bounds.size(); r += 2) {
      std::inplace_merge(out.begin() + bounds[r], out.begin() + bounds[r + 1], out.begin() + bounds[r + 2], less);
      merged.push_back(bounds[r + 2]);
    }
    if (merged.back() != out.size()) merged.push_back(out.size());
    bounds = std::move(merged);
  }
  return out;
}

Result<std::vector<std::string>> listIDs(Index& ix, sqlite::Conn& q, const Filter& filter) {
  auto [order, orderArgs] = issueOrder(ix);
  auto [query, args] = filter.sql(order, orderArgs);
  auto ids = strings(q, query, args);
  if (!ids) return Fail(queryError(ix, ids.error()));
  return ids;
}

Result<std::vector<std::string>> ListIDs(Index& ix, const Filter& filter) { return listIDs(ix, ix.db, filter); }

Result<std::unordered_map<std::string, Entry>> loadIssues(Index& ix, sqlite::Conn& q,
                                                          const std::vector<std::string>& ids) {
  auto fail = [&](const Error& err) { return Fail(readError(ix, "read issues", err)); };
  auto idList = jsonList(ids);
  if (!idList) return fail(idList.error());
  auto got = scanIssues(
      q, std::string(entryColumns) + "\n\t\tWHERE excluded = 0 AND id IN (SELECT value FROM json_each(?))",
      {std::move(*idList)}, ids.size());
  if (!got) return fail(got.error());
  std::unordered_map<std::string, Entry> out;
  if (got->empty()) return out;
  if (auto ok = readIssueLists(q, *got); !ok) return fail(ok.error());
  for (Entry& e : *got) out.insert_or_assign(e.ID, std::move(e));
  return out;
}

Result<std::vector<Entry>> issues(Index& ix, sqlite::Conn& q, const std::vector<std::string>& ids) {
  std::vector<Entry> out;
  if (ids.empty()) return out;
  auto byID = loadIssues(ix, q, ids);
  if (!byID) return Fail(byID.error());
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    auto it = byID->find(id);
    if (it == byID->end()) return Fail(notFound(id));
    out.push_back(it->second);
  }
  return out;
}

Result<std::vector<Entry>> loadAllIssues(Index& ix, sqlite::Conn& q) {
  return loadSelected(ix, q, std::string(entryColumns) + " WHERE excluded = 0", {}, true);
}

Result<std::vector<Entry>> selectIssues(Index& ix, sqlite::Conn& q, std::string_view from,
                                        const std::vector<Arg>& args, bool isListed, const extraColumns& extra) {
  constexpr std::string_view columns =
      "SELECT issues.id, issues.path, issues.parent, issues.status, issues.category, issues.type, issues.priority,\n"
      "\tissues.plan, issues.created, issues.closed, issues.reason, issues.title, issues.standing ";
  auto got = scanIssues(q, std::string(columns) + std::string(from), args, issueRowBound(q), extra);
  if (!got) return Fail(queryError(ix, got.error()));
  if (got->empty() || !isListed) return got;
  if (auto ok = readIssueLists(q, *got); !ok) return Fail(readError(ix, "read issues", ok.error()));
  return got;
}

Result<std::vector<Entry>> list(Index& ix, sqlite::Conn& q, const Filter& filter) {
  if (filter.isEveryUsableIssue()) return loadAllIssues(ix, q);
  // The id query's conditions select the entries at once, so no second
  // lookup by id is needed. Only a limit needs the order in SQL; otherwise
  // the entries are sorted in memory.
  if (filter.Limit > 0) {
    auto [order, orderArgs] = issueOrder(ix);
    auto [sql, args] = filter.sql(order, orderArgs);
    return loadSelected(ix, q, std::string(entryColumns) + sql.substr(idColumn.size()), args);
  }
  auto [sql, args] = filter.sql("", {});
  return loadSelected(ix, q, std::string(entryColumns) + sql.substr(idColumn.size()), args, true);
}

Result<std::vector<Entry>> List(Index& ix, const Filter& filter) {
  std::vector<Entry> out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto got = list(ix, q, filter);
    if (!got) return Fail(got.error());
    out = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

Result<std::optional<Entry>> readIssue(Index& ix, sqlite::Conn& q, std::string_view id) {
  auto byID = loadIssues(ix, q, {std::string(id)});
  if (!byID) return Fail(byID.error());
  auto it = byID->find(std::string(id));
  if (it == byID->end()) return std::optional<Entry>();
  return std::optional<Entry>(std::move(it->second));
}

Result<std::optional<Entry>> Issue(Index& ix, std::string_view id) {
  std::optional<Entry> out;
  auto ok = ix.snapshot([&](sqlite::Conn& q) -> Result<> {
    auto got = readIssue(ix, q, id);
    if (!got) return Fail(got.error());
    out = std::move(*got);
    return {};
  });
  if (!ok) return Fail(ok.error());
  return out;
}

Result<std::vector<std::string>> RelatedBy(Index& ix, std::string_view id) {
  constexpr std::string_view sql =
      "SELECT DISTINCT holder.id FROM related\n\t\t\tJOIN issues AS holder ON holder.path = related.path\n\t\t\t"
      "WHERE holder.excluded = 0 AND holder.id <> ?1 AND (\n\t\t\t\trelated.to_id IN (SELECT id FROM issues WHERE "
      "id = ?1 AND excluded = 0)\n\t\t\t\tOR related.to_id IN (SELECT aliases.alias FROM aliases\n\t\t\t\t\tJOIN "
      "issues AS target ON target.path = aliases.path\n\t\t\t\t\tWHERE aliases.kind = ?2 AND target.id = ?1 AND "
      "target.excluded = 0\n\t\t\t\t\t\tAND NOT EXISTS (SELECT 1 FROM aliases AS other WHERE other.kind = ?2\n\t\t\t"
      "\t\t\t\tAND other.alias = aliases.alias AND other.path <> aliases.path)\n\t\t\t\t\t\tAND NOT EXISTS (SELECT 1 "
      "FROM issues AS owner WHERE owner.id = aliases.alias))\n\t\t\t)\n\t\t\tORDER BY holder.id";
  auto ids = strings(ix.db, sql, id, "issue");
  if (!ids) return Fail(queryError(ix, ids.error()));
  return ids;
}

Entry EntryOf(std::string_view path, std::string_view id, std::string_view parentID, const issue::Issue& rec,
              const config::Config& cfg) {
  Entry e;
  e.ID = id;
  e.Path = path;
  for (char& c : e.Path)
    if (c == '\\') c = '/';
  e.ParentID = parentID;
  e.Status = rec.Status;
  e.Category = cfg.CategoryOf(rec.Status);
  e.Type = rec.Type;
  e.Priority = rec.Priority;
  e.Plan = rec.Plan;
  e.Created = rec.Created;
  e.Closed = rec.Closed;
  e.Reason = rec.Reason;
  e.Title = rec.Title;
  e.IsStanding = rec.IsStanding;
  e.Labels = rec.Labels;
  e.Deps = rec.Deps;
  e.Related = rec.Related;
  e.Aliases = rec.Aliases;
  return e;
}

}  // namespace dornic::index
