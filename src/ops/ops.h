#pragma once
// The operation layer: the one value through which the command line, the
// terminal UI and batches write Issues. An Ops binds the store, a Catalog
// that lists and resolves Issues, the node file system (the real disk, or a
// batch's staging overlay) and the store-format gate. Every operation
// checks its values before any file is read, binds a fresh Issues kind of
// the node store, and runs one create, edit, move or removal through it;
// an edit's change function sees the record as read from the file. An Ops
// holds no state between operations and is built per call or per batch.
//
// Operations on an existing Issue answer nodestore::Edited: once the Issue
// resolved, Written names it (id and path) also on failure.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "issue/graph.h"
#include "issue/issue.h"
#include "nodefile/fs.h"
#include "nodestore/edit.h"
#include "nodestore/kind.h"
#include "nodestore/move.h"
#include "nodestore/remove.h"
#include "ops/catalog.h"
#include "ops/checks.h"
#include "ops/create.h"
#include "ops/errors.h"
#include "ops/update.h"
#include "platform/error.h"
#include "platform/rfc3339.h"
#include "reflist/reflist.h"
#include "store/store.h"

namespace dornic::ops {

// A value with the error that came with it; the value may be partly set on
// failure (a Written naming the resolved node).
template <class T>
struct Answer {
  T Value{};
  platform::Error Err{};
};

struct CloseResult {
  nodestore::Written Written{};
  // Issues this close made Ready that its Closer had not reported before.
  std::vector<std::string> NewlyReady{};
};

class Closer;

class Ops {
 public:
  const store::Store& Store() const { return store_; }

  // The id of the Issue the catalog resolves ref to, or its error unchanged.
  platform::Result<std::string> ResolveIssueID(std::string_view ref) const;
  // The node of every Issue, closed ones included: the catalog's own when
  // it has them, else built from List.
  platform::Result<std::vector<issue::Node>> IssueNodes() const;
  platform::Result<issue::DepGraph> DepGraph() const;
  // The reference list of holder over entries: resolution through the
  // catalog, naming through the graph, no cycle finder.
  reflist::List ReferenceList(const issue::DepGraph& graph, std::string holder,
                              std::vector<std::string> entries) const;
  // The generic edit (EditNode) on the Issues kind.
  nodestore::Edited EditIssue(std::string_view ref, std::string_view ifMatch,
                              const nodestore::ChangeFunc<issue::Issue>& change) const;
  // "" for no plan or a plan file found in a plans directory; else "plan %q
  // is in none of the plans directories %v".
  std::string MissingPlan(std::string_view plan) const;

  // Creating.
  platform::Result<CreateResult> CreateIssue(const NewIssue& req) const;

  // Statuses and the Log. Close's status must be of a closed category,
  // Reopen's of an open one; reopen and Log entries are dated in the time's
  // own offset.
  nodestore::Edited SetStatus(std::string_view ref, std::string_view ifMatch, std::string_view status) const;
  nodestore::Edited Claim(std::string_view ref, std::string_view ifMatch) const;
  Answer<CloseResult> Close(std::string_view ref, std::string_view ifMatch, std::string_view status,
                            std::string_view reason, std::chrono::sys_seconds at) const;
  platform::Result<Closer> NewCloser() const;
  nodestore::Edited Reopen(std::string_view ref, std::string_view ifMatch, std::string_view status,
                           std::string_view reason, std::string_view author, const platform::Time& at) const;
  nodestore::Edited AppendLog(std::string_view ref, std::string_view ifMatch, std::string_view text,
                              std::string_view author, const platform::Time& at) const;

  // Updating.
  nodestore::Edited UpdateIssue(std::string_view ref, std::string_view ifMatch, const IssueUpdate& update) const;

  // Links, moves and removals.
  nodestore::Edited AddDep(std::string_view ref, std::string_view ifMatch, std::string_view dep) const;
  nodestore::Edited RemoveDep(std::string_view ref, std::string_view ifMatch, std::string_view dep) const;
  nodestore::Edited AddRelated(std::string_view ref, std::string_view ifMatch, std::string_view other) const;
  nodestore::Edited RemoveRelated(std::string_view ref, std::string_view ifMatch, std::string_view other) const;
  platform::Result<nodestore::MoveResult> MoveIssue(std::string_view ref, const nodestore::Destination& dest,
                                                    std::string_view ifMatch) const;
  platform::Result<nodestore::RemoveResult> RemoveIssue(std::string_view ref, std::string_view ifMatch,
                                                        bool shouldDropDeps) const;

  // The Issues kind of one operation: the catalog as resolver, this value's
  // file system and gate, and the catalog's name claims when it has them.
  nodestore::IssueKind issues() const;
  // The canonical ids of the dependencies of a new Issue, once each, in
  // first mention; empty references are skipped.
  platform::Result<std::vector<std::string>> resolveNewDeps(const std::vector<std::string>& refs) const;
  // The Issue a link operation edits first, with the dependency graph. A
  // failure is the answer to give: an empty Written when ref did not
  // resolve, else one naming the Issue.
  struct linkStart {
    index::Entry entry;
    issue::DepGraph graph;
  };
  std::expected<linkStart, nodestore::Edited> startLink(std::string_view ref) const;
  // The author a Log entry takes: author, else the git author; either must
  // pass CheckAuthor.
  platform::Result<std::string> logAuthor(std::string_view author) const;

 private:
  friend Ops New(store::Store store, std::shared_ptr<Catalog> catalog);
  friend Ops Staged(store::Store store, std::shared_ptr<nodefile::FS> fsys, nodestore::FormatGate gate,
                    std::shared_ptr<Catalog> catalog);
  Ops() = default;

  store::Store store_;
  std::shared_ptr<Catalog> catalog_;
  std::shared_ptr<nodefile::FS> fsys_;
  nodestore::FormatGate gate_;
};

// The real disk and the store's RequireFormat.
Ops New(store::Store store, std::shared_ptr<Catalog> catalog);
// All four as given: a batch's staging overlay, its gate and its catalog.
Ops Staged(store::Store store, std::shared_ptr<nodefile::FS> fsys, nodestore::FormatGate gate,
           std::shared_ptr<Catalog> catalog);

// The generic edit of a node of either kind: the kind's Edit, with a
// failure that is the very error the change function returned (identity,
// not text) wrapped in a ChangeError at the node's path; every other
// failure unchanged. Edit's Written is returned in every case.
template <class T>
nodestore::Edited EditNode(const nodestore::Kind<T>& kind, std::string_view ref, std::string_view ifMatch,
                           const nodestore::ChangeFunc<T>& change);

// The Resolver of the Issues kind: the catalog's Resolve, as id and path.
class issueResolver final : public nodestore::Resolver {
 public:
  explicit issueResolver(std::shared_ptr<Catalog> catalog) : catalog(std::move(catalog)) {}
  platform::Result<nodestore::Target> Resolve(const std::string& ref) override;
  std::shared_ptr<Catalog> catalog;
};

// entries without every entry equal to one of dropped; no list when nothing
// remains.
std::vector<std::string> WithoutEntries(const std::vector<std::string>& entries,
                                        const std::vector<std::string>& dropped);

}  // namespace dornic::ops
