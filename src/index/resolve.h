#pragma once
// Name resolution from the index: what a user typed for an Issue or a Note
// (its id, an alias, a unique beginning of an id, in any case and with
// spaces for hyphens) becomes one node. The rules are the node tree's
// (tree::ResolveIn over a NameReader); the index answers the reader's two
// questions from its tables and adds what they know beyond the members:
// names refused by membership, which stay refused even for a member's own
// id, and the ids of left-out files, which count as prefix candidates.
// Errors quote the argument as given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/entries.h"
#include "index/schema.h"
#include "tree/claims.h"
#include "tree/resolve.h"

namespace dornic::index {

// The node tree's name questions, answered inside one snapshot of the
// index for one node kind. Built afresh in each snapshot, never kept.
class snapshotNames : public tree::NameReader {
 public:
  snapshotNames(Index& ix, sqlite::Conn& q, nodeTable nodes) : ix(ix), q(q), nodes(nodes) {}
  Result<tree::NameMatch> Match(const std::string& name) const override;
  // The distinct ids of the kind's walked files (kept or left out) that
  // begin with prefix, ascending by bytes; aliases never count.
  Result<std::vector<std::string>> PrefixCandidates(const std::string& prefix) const override;
  // The usable Issue that holds name as its id or alias, if exactly one.
  Result<std::optional<tree::Claim>> holder(const std::string& name) const;
  // Only Refusal and Conflict set.
  Result<tree::NameMatch> refusal(const std::string& name) const;

  Index& ix;
  sqlite::Conn& q;
  nodeTable nodes;
};

// The exclusive upper bound of the ids that begin with prefix in byte
// order: prefix with trailing 0xFF bytes dropped and its last byte raised
// by one; nullopt when nothing is left (no upper bound).
std::optional<std::string> prefixUpperBound(std::string_view prefix);

// The Issue arg names by id, alias or unique id prefix, in one snapshot.
Result<Entry> Resolve(Index& ix, std::string_view arg);
// The same by unique id prefix alone.
Result<Entry> ResolvePrefix(Index& ix, std::string_view arg);
Result<std::string> resolveID(Index& ix, sqlite::Conn& q, nodeTable nodes, std::string_view arg);
// The entry of a resolved id; a vanished one fails "id %q not found" with
// arg (answers to tree::ErrNotFound, but is no NotFoundError).
Result<Entry> resolved(Index& ix, sqlite::Conn& q, std::string_view arg, std::string_view id);

// Who holds name as an Issue id or alias, and whether the answer is
// complete (the index is clean). When not clean the caller decides from the
// node files on disk.
struct HolderAnswer {
  tree::Claim claim;
  bool isFound = false;
  bool isClean = false;
};
Result<HolderAnswer> IssueHolder(Index& ix, std::string_view name);
// Clean: the handle's last refresh reported no warning and holds a
// generation, that generation is still the stored one, and no name is
// refused, no file left out and no name stands only as a claim, of either
// kind.
Result<bool> isCleanIn(Index& ix, sqlite::Conn& q);

// Whether name is an id or alias of a usable Issue or Note, or a name
// refused for either kind. name is used as given.
Result<bool> IsNameClaimed(Index& ix, std::string_view name);

// Every id and alias of the kind's usable nodes, once each, in byte order.
Result<std::vector<std::string>> IssueNames(Index& ix);
Result<std::vector<std::string>> NoteNames(Index& ix);

}  // namespace dornic::index
