#pragma once
// The records that one refresh of the index fills and hands back: the
// Report a refresh returns and the handle keeps, the state of one pass
// (refresher), a node file as the walk found it (foundFile), a files row as
// the index recorded it (recordedFile), the claims of files left out of the
// tree, the kept-files cache, and the operations the refresh calls only
// through replaceable function values so that tests can stand in for them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "diagnose/finding.h"
#include "index/sqlite.h"
#include "nodefile/fileinfo.h"
#include "nodestore/reader.h"
#include "tree/facts.h"

namespace dornic::index {

using platform::Error;
using platform::Result;

// What a refresh found. Paths are working-tree relative in slash form.
struct Report {
  bool rebuilt = false;                 // the schema was created anew, every file indexed again
  std::vector<std::string> parsed;      // files re-read and indexed, in walk order
  std::vector<std::string> removed;     // recorded files dropped because they are gone, sorted
  bool walkClaimsChanged = false;       // the claims of files left out of the tree changed
  std::string foundGeneration;          // the generation at the pass's start; empty after a rebuild
  std::string generation;               // the generation after the pass
  std::vector<std::string> stampPaths;  // write pass: parsed, removed and changed verdicts, sorted, once each
  int Indexed = 0;                      // usable Issues, open and closed
  std::vector<diagnose::Finding> Warnings;

  // Whether the pass rebuilt the schema, re-read or removed a file, or
  // changed the walk claims. Verdicts, generation and warnings alone do not
  // count.
  bool isChanged() const;

  // For a caller that holds stamps of the generation since: when since is
  // the generation this pass started from, the paths whose stamps may differ
  // and the generation to hold from now on; otherwise isKnown is false and
  // the caller reads every stamp again.
  struct StampChanges {
    std::vector<std::string> paths;
    std::string generation;
    bool isKnown = false;
  };
  StampChanges StampsChangedSince(std::string_view since) const;
};

// One node file the walk found. Times are Unix nanoseconds; ctime is 0 when
// it cannot be read; identity is "<dev>:<ino>".
struct foundFile {
  std::string path;      // working-tree relative, slash form
  std::string absolute;  // as the walk gives it
  std::string kind;      // "issue" or "note"
  std::string id;
  std::string parentID;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  std::int64_t ctime = 0;
  std::string identity;
};

// A name (id or alias) claimed by a file that is not indexed as a node.
struct claim {
  std::string name;
  std::string path;
  std::string kind;
  tree::ParseState parse = tree::UnreadFile;
};

// One files row without its path and kind.
struct recordedFile {
  std::int64_t size = 0;
  std::int64_t mtime = 0;
  std::int64_t ctime = 0;
  std::string identity;
  std::int64_t refreshed = 0;           // the start of the pass that wrote the row
  std::optional<std::string> problems;  // the file's findings as a JSON array
  std::string etag;                     // empty for a file whose read was refused
  bool operator==(const recordedFile&) const = default;
};

// The files rows by path, kept in path order in one block. A pass looks up
// the found files, which come in path order too, from a hint that moves
// forward with them, so comparing a walk with the rows is one sweep.
class fileMap {
 public:
  using value_type = std::pair<std::string, recordedFile>;

  fileMap() = default;
  // The rows in any order; they are sorted by path.
  explicit fileMap(std::vector<value_type> rows);

  // The row of path, or nullptr. With a hint, the search starts at the
  // hint's row and the hint is left after the row found, so ascending
  // paths cost one step each.
  const recordedFile* find(std::string_view path) const;
  const recordedFile* find(std::string_view path, std::size_t& hint) const;
  // Sets the row of path: appended when path sorts after every row (as in
  // a pass that sets rows in path order), else put in its place.
  void set(std::string_view path, recordedFile rec);

  bool empty() const { return rows_.empty(); }
  std::size_t size() const { return rows_.size(); }
  void clear() { rows_.clear(); }
  void reserve(std::size_t n) { rows_.reserve(n); }
  std::vector<value_type>::const_iterator begin() const { return rows_.begin(); }
  std::vector<value_type>::const_iterator end() const { return rows_.end(); }

 private:
  std::vector<value_type> rows_;
};

// The whole files table as it stood under one generation. The map is shared
// and never changed once kept; a write pass builds a new one.
struct keptFiles {
  std::string generation;
  std::shared_ptr<const fileMap> files;
};

// The state of one refresh pass.
// What the membership decision needs of one file a rebuild indexed, kept
// from the pass's own reading: names are its aliases in file order when it
// read without findings, else the names of its claims rows in order.
struct indexedNames {
  std::string path;
  std::string kind;
  bool hasProblems = false;
  std::vector<std::string> names;
  tree::ParseState parse{};
};

struct refresher {
  sqlite::Conn& tx;  // inside the pass's transaction
  config::Config config;
  nodestore::Reader<issue::Issue> issues;  // checks values against config
  nodestore::Reader<knowledge::Note> notes;
  std::string worktreeRoot;
  std::vector<std::string> issueRoots;  // working-tree relative, slash form
  std::int64_t refreshed = 0;           // the refresh's start, whole seconds, in Unix nanoseconds
  bool isSchemaNew = false;             // the pass built the schema: no row exists to forget
  fileMap files;                        // the files rows after the write pass
  std::vector<diagnose::Finding> warnings;
  std::vector<claim> walkClaims;
  std::vector<std::string> verdictChanged;
  // After isSchemaNew: every indexed file in walk order, so the membership
  // facts need not be read back from the rows just written.
  std::vector<indexedNames> indexed = {};
};

// A refresh's start is cut down to this, so that a file changed in the
// second a pass started counts as racy.
inline constexpr std::chrono::seconds racyGranularity{1};

// The operations a refresh reaches only through these values.
extern std::function<Result<>(sqlite::Tx&)> commitTx;
extern std::function<Result<std::string>(const std::string&)> readNodeFile;
extern std::function<Result<nodefile::FileInfo>(const std::string&)> lstat;

// The three lists joined, sorted in byte order, each path once.
std::vector<std::string> stampPaths(const std::vector<std::string>& parsed, const std::vector<std::string>& removed,
                                    const std::vector<std::string>& verdictChanged);

// How many workers take the link status of node files: the processors this
// process may run on, at most 8.
int statWorkers();

}  // namespace dornic::index
