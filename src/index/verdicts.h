#pragma once
// Membership verdicts. A node file counts as a member of its kind only when
// its id is its own: every file of a repeated id is left out, and so is
// every file in or below the children directory of one of them; a name that
// more than one file claims, or that only unfit files claim, is refused.
// The node tree decides this over facts built from the index's own rows;
// the index keeps the outcome as file verdicts, name verdicts and the
// excluded mark of node rows, written as differences, so queries and name
// resolution never load the tree from disk.
//
// A write pass with at most maxChangedMembership changed paths in an index
// without refusals or claims, whose changed names clash with nothing, keeps
// the verdicts without deciding the whole tree (the fast path).

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/pass.h"
#include "index/schema.h"
#include "tree/membership.h"

namespace dornic::index {

inline constexpr std::size_t maxChangedMembership = 256;

struct fileVerdict {
  std::string path;
  std::string id;
  std::string verdict;  // "kept", "repeated-id" or "below-repeated-id"
  bool operator==(const fileVerdict&) const = default;
};

struct nameVerdict {
  std::string name;
  std::string refusal;  // "duplicate" or "unusable"
  std::string path;     // the file whose claim is refused
  std::string other;    // the file that holds the name against it; empty for "unusable"
  bool isAlias = false;
  bool isOtherAlias = false;
  bool operator==(const nameVerdict&) const = default;
};

// What the index knows of one kind's files, as the tree decides over them.
struct kindFacts {
  std::vector<tree::FileFact> facts;  // indexed files in path order, then claim-only paths
  std::set<std::string> isClean;      // indexed files without findings
  std::vector<std::string> roots;     // mirrored Issue roots; empty for one root and for Notes
};

// Once per write pass, after the walk claims are replaced: the fast path
// unless isRebuilt, else (or when it gives way) the full decision of both
// kinds.
Result<> persistMembership(refresher& r, const std::vector<std::string>& parsed,
                           const std::vector<std::string>& removed, bool isRebuilt);
// The fast path; answers whether it kept the verdicts. Writes nothing when
// it gives way.
Result<bool> persistChangedMembership(refresher& r, const std::vector<std::string>& parsed,
                                      const std::vector<std::string>& removed);

// The kind's facts, the decision over them, and its warnings appended to
// r's warnings.
Result<std::pair<kindFacts, tree::Membership>> decideMembership(refresher& r, std::string_view kind);
// The facts of one kind from the index's rows; after a rebuild from what
// the pass itself read and claimed (passFacts), which are the same.
Result<kindFacts> membershipFacts(refresher& r, std::string_view kind);
kindFacts passFacts(const refresher& r, std::string_view kind);

// Each directory once, and with mirrored roots the same directory under
// every root.
std::vector<tree::RepeatedIDDir> mirroredDirs(const std::vector<tree::RepeatedIDDir>& dirs,
                                              const std::vector<std::string>& roots);

// Sorted by path and by name.
std::vector<fileVerdict> fileVerdictsOf(const std::vector<tree::FileFact>& facts, const tree::Membership& m);
std::vector<nameVerdict> nameVerdictsOf(const tree::Membership& m);

// The read pass's check: whether, for both kinds, the stored verdicts equal
// a fresh decision (whose warnings join r's).
Result<bool> isMembershipStored(refresher& r);
// Whether any name is refused or any file left out; with isClaimCounted
// also whether any claims row exists.
Result<bool> hasStoredRefusals(sqlite::Conn& q, bool isClaimCounted);
Result<bool> hasRefusingVerdicts(refresher& r);

}  // namespace dornic::index
