#pragma once
// Membership: one pure decision over the facts of a load (or of the index's
// rows) that says which walked files are members, which are left out and
// why, which names clash, which member holds each alias and which names are
// refused. A name held by more than one file, or only by a file that cannot
// serve, is refused; the refusal carries the conflict that resolution
// reports. Every file of a repeated id is left out, the first one too, and
// so is every walked file below the children directory of any of them, in
// any root.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "tree/errors.h"
#include "tree/facts.h"

namespace dornic::tree {

enum class LeftOutReason {
  RepeatedIDFile = 1,   // the file's id is repeated
  BelowRepeatedID = 2,  // the file lies below a repeated id's children directory
};
using enum LeftOutReason;

enum class RefusalReason {
  NotRefused = 0,
  DuplicateRefusal = 1,  // held by more than one file
  UnusableRefusal = 2,   // held only by a file that cannot be used
};
using enum RefusalReason;

// One clash over a name. Key is the file the clash is reported at (the one
// that loses), Other the file that also holds the name (empty for an
// unusable refusal); IsAlias / IsOtherAlias: the file holds the name as an
// alias rather than as its id.
struct Conflict {
  std::string Key;
  std::string Other;
  std::string Name;
  bool IsAlias = false;
  bool IsOtherAlias = false;

  bool operator==(const Conflict&) const = default;
};

struct LeftOutFile {
  std::size_t Fact = 0;
  LeftOutReason Reason = RepeatedIDFile;

  bool operator==(const LeftOutFile&) const = default;
};

// The children directory of a file with a repeated id (whether it exists or
// not): the file's key less ".md", the id and the fact's root.
struct RepeatedIDDir {
  std::string Path;
  std::string ID;
  std::string Root;

  bool operator==(const RepeatedIDDir&) const = default;
};

struct NameClaim {
  std::size_t Fact = 0;
  bool IsAlias = false;

  bool operator==(const NameClaim&) const = default;
};

// The claims of one name (in sorted fact order, each fact's id claim before
// its alias claims) and its refusal, with the first conflict recorded.
struct NameVerdict {
  std::vector<NameClaim> Claims;
  RefusalReason Refusal = NotRefused;
  tree::Conflict Conflict;
};

// The verdict. Facts are sorted by (ID, Key) in bytes; Kept, LeftOut and
// RepeatedIDDirs follow that order. IDConflicts has one entry per file of a
// repeated id after the first, naming the first as Other; AliasConflicts the
// clashes of members, then of left-out files. Aliases maps each alias to the
// member that holds it (the first member keeps a contested alias, which is
// refused all the same); Names holds every id and alias any fact claims.
struct Membership {
  std::vector<std::size_t> Kept;
  std::vector<LeftOutFile> LeftOut;
  std::vector<RepeatedIDDir> RepeatedIDDirs;
  std::vector<tree::Conflict> IDConflicts;
  std::vector<tree::Conflict> AliasConflicts;
  std::unordered_map<std::string, std::size_t> Aliases;
  std::unordered_map<std::string, NameVerdict> Names;
};

// Decides membership over facts. Pure: the verdict does not depend on the
// order of the input, and nothing fails.
Membership DecideMembership(const std::vector<FileFact>& facts);

// dir relative to root: dir itself when root is empty or ".", or when root is
// no whole-element prefix of dir; "" when they are equal.
std::string relativeDir(std::string_view dir, std::string_view root);

// A repeated id's children directory relative to its root, with the id's
// first conflict.
struct repeatedIDDirConflict {
  std::string path;
  tree::Conflict conflict;
};

// The deepest recorded directory that equals dir or holds it; of equally
// long ones the first; nullptr when none does.
const repeatedIDDirConflict* enclosingDir(const std::vector<repeatedIDDirConflict>& dirs, std::string_view dir);

// The problem of one conflict: a duplicate-alias problem for an alias clash
// ("also an alias of" or "the id of" the other file), else a duplicate-id
// problem.
ErrorRef conflictError(const tree::Conflict& conflict);
Errors conflictErrors(const std::vector<tree::Conflict>& conflicts);

// The duplicate-id directory problem of each repeated id's children
// directory that exists as a directory (not following a final link); missing
// paths and other kinds of entry are skipped. A status failure other than
// "does not exist" ends the call with that failure.
platform::Result<Errors> repeatedIDDirProblems(nodefile::FS& fsys, const std::vector<RepeatedIDDir>& dirs);
// The same on the real disk.
platform::Result<Errors> RepeatedIDDirProblems(const std::vector<RepeatedIDDir>& dirs);

}  // namespace dornic::tree
