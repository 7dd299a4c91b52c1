#pragma once
// Which Issues there are, from the index: the Entry every caller receives
// for a usable Issue, the Filter callers ask with, and tree order, the one
// order in which Issues are listed. From store format 7 an Issue under the
// closed root sorts as if it lay at the same place under the open root, so
// both roots read as one tree; ties go to the real path. Rows left out by
// membership (excluded) are never seen here. A listing costs a fixed number
// of statements: ids and paths travel as one JSON array parameter.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/config.h"
#include "index/query.h"
#include "issue/issue.h"
#include "issue/readiness.h"

namespace dornic::index {

// One usable Issue as the index holds it. Lists are in file order and empty
// when the file has none; Ext is never filled by the index.
struct Entry {
  std::string ID;
  std::string Path;  // working-tree relative, slash form
  std::string ParentID;
  std::string Status;
  std::optional<config::Category> Category;  // nullopt: the status is not configured
  std::string Type;
  std::int64_t Priority = 0;
  std::string Plan;
  issue::Timestamp Created;
  issue::Timestamp Closed;
  std::string Reason;
  std::string Title;
  bool IsStanding = false;
  std::vector<std::string> Labels, Deps, Related, Aliases;
  std::map<std::string, std::string> Ext;

  bool operator==(const Entry&) const = default;
  // The Issue as the dependency graph sees it.
  issue::Node Node() const;
};

enum PlanState : int {
  PlanAny = 0,    // no condition
  PlanSet = 1,    // the Issue names a plan
  PlanUnset = 2,  // it names none
};

// The zero value lists every open usable Issue. Lists are "any of" except
// Labels (every one) and NoLabels (none of them).
struct Filter {
  std::vector<std::string> Statuses{};
  std::vector<config::Category> Categories{};
  std::vector<std::string> Labels{};
  std::vector<std::string> NoLabels{};
  std::vector<std::string> Types{};
  std::vector<std::int64_t> Priorities{};
  std::string ParentID{};
  std::string PlanContains{};  // byte substring of the plan, case-sensitive
  int Plan = PlanAny;          // a PlanState; any other value is no condition
  bool IsClosedIncluded = false;
  int Limit = 0;  // 0 or less: no limit

  bool isEveryUsableIssue() const;
  // The id query under the given order (none when empty), and its
  // arguments.
  std::pair<std::string, std::vector<Arg>> sql(const std::string& order, const std::vector<Arg>& orderArgs) const;
};

// Stored times: RFC 3339 in UTC with whole seconds ("" for unset).
std::string formatTime(const issue::Timestamp& t);
// "" is unset; text that does not read fails "index holds a bad time %q: %w".
Result<issue::Timestamp> parseTime(std::string_view text);

// The Issues that match, in tree order, in one read snapshot.
Result<std::vector<Entry>> List(Index& ix, const Filter& filter);
Result<std::vector<Entry>> list(Index& ix, sqlite::Conn& q, const Filter& filter);
// Only their ids, in tree order, by one statement.
Result<std::vector<std::string>> ListIDs(Index& ix, const Filter& filter);
Result<std::vector<std::string>> listIDs(Index& ix, sqlite::Conn& q, const Filter& filter);

// The usable Issue whose id is exactly id (aliases are not consulted); not
// found is nullopt, no error.
Result<std::optional<Entry>> Issue(Index& ix, std::string_view id);
Result<std::optional<Entry>> readIssue(Index& ix, sqlite::Conn& q, std::string_view id);

// The ids of the other usable Issues whose related list names this Issue by
// id or by an alias that only it holds, sorted.
Result<std::vector<std::string>> RelatedBy(Index& ix, std::string_view id);

// The Entry the index would hold for the file: what List returns for it
// once it is indexed.
Entry EntryOf(std::string_view path, std::string_view id, std::string_view parentID, const issue::Issue& rec,
              const config::Config& cfg);

// Tree order as an SQL expression over the path column with its arguments,
// and the same order in memory: sort by the key of the path, then the path.
std::pair<std::string, std::vector<Arg>> issueOrder(const Index& ix);
std::function<std::string(std::string_view)> issueOrderKey(const Index& ix);

// The positions of paths in tree order: out[i] is the position of the
// path that sorts i-th.
std::vector<std::size_t> treeOrderPositions(const Index& ix, const std::vector<std::string_view>& paths);

// The entries of ids in that order; an id without a usable row fails with
// "id %q not found" (answers to tree::ErrNotFound).
Result<std::vector<Entry>> issues(Index& ix, sqlite::Conn& q, const std::vector<std::string>& ids);
Result<std::unordered_map<std::string, Entry>> loadIssues(Index& ix, sqlite::Conn& q,
                                                          const std::vector<std::string>& ids);
Result<std::vector<Entry>> loadAllIssues(Index& ix, sqlite::Conn& q);
// The entries of the issues rows a query selects, in its row order: from is
// the query after its columns, from its FROM clause on, with the issues
// table named issues. One statement per list table, whatever the count;
// none when isListed is false, and the lists stay empty. from may begin
// with further columns (", expr FROM ..."): extra then reads them from each
// row, the first of them at column first.
using extraColumns = std::function<void(sqlite3_stmt* row, int first)>;
Result<std::vector<Entry>> selectIssues(Index& ix, sqlite::Conn& q, std::string_view from, const std::vector<Arg>& args,
                                        bool isListed = true, const extraColumns& extra = {});

// Finds a path's position among paths. The rows of the list tables mostly
// come in the order of the paths (both follow the order in which files were
// indexed), so the position after the last one found is tried first. A
// sorted table of path hashes, built at the first miss, serves the others
// (such as the rows of closed Issues or of Notes, which have no entry);
// being one block, it costs no allocation per path.
class pathFinder {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  // paths must outlive the finder.
  explicit pathFinder(const std::vector<std::string_view>& paths);
  pathFinder(const std::vector<std::string_view>&&) = delete;
  void Restart() { next_ = 0; }
  // The position of path, or none.
  std::size_t Find(std::string_view path);

 private:
  void index();

  const std::vector<std::string_view>& paths_;
  std::size_t next_ = 0;
  bool isIndexed_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> byHash_;  // hash of the path, position; sorted
};

// Runs sql, whose rows are (path, value) with the rows of one path
// consecutive, and hands add each run's values, gathered so that a list is
// allocated once at its size, with the position finder gives the path; the
// runs of paths it does not know are dropped.
Result<> eachPathRun(sqlite::Conn& q, std::string_view sql, const std::vector<Arg>& args, pathFinder& finder,
                     const std::function<void(std::size_t, std::vector<std::string>&)>& add);

// Puts entries in the order of positions: order[i] is the position of the
// entry that belongs at i. Each entry moves at most once and no second
// buffer of entries is made.
void applyOrder(std::vector<Entry>& entries, std::vector<std::size_t> order);

}  // namespace dornic::index
