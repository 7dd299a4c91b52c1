#pragma once
// Name claims: who holds a name (an id or an alias) in a loaded tree,
// beyond its members. Before a node file is created or given a new id, the
// node store asks Tree::Claimant; four kinds of holder are tried in a fixed
// order and the first holder found is answered. ReadAliases is the alias
// reader for files that may not parse.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "tree/facts.h"

namespace dornic::tree {

// The kinds in the order Claimant tries them.
enum class ClaimKind {
  LiveClaim = 1,       // a member, by its id or one of its mapped aliases
  OrphanClaim = 2,     // a node file below a left-out directory
  DuplicateClaim = 3,  // a file left out because its id is repeated
  UnparsedClaim = 4,   // a file whose recovered aliases list the name
};
using enum ClaimKind;

// One holder of a name. Holder is the node's id for live and duplicate
// claims and the file name less ".md" otherwise; Dir is, for an orphan
// claim, the outermost left-out directory the file lies below.
struct Claim {
  std::string Path;
  std::string Holder;
  bool IsAlias = false;
  ClaimKind Kind = LiveClaim;
  std::string Dir;

  bool operator==(const Claim&) const = default;
};

// The aliases of a node file's bytes: parse's answer when it succeeds
// (isParsed true), else the aliases the raw front matter scan finds line by
// line (isParsed false). Never fails.
struct ReadAliasesResult {
  std::vector<std::string> aliases;
  bool isParsed = false;
};
ReadAliasesResult ReadAliases(std::string_view data, const AliasParseFunc& parse);

// Whether the alias reader lists name for the file at path. No reader, or a
// file that vanished, holds nothing; other read failures are returned.
platform::Result<bool> holdsAlias(const AliasFunc& aliases, const std::string& path, const std::string& name);

}  // namespace dornic::tree
