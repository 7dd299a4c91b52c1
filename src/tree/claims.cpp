/*
 * Finds which file already holds a name, as its id or as an alias. The search goes from the nodes
 * indexed in memory to orphan files, then to repeated files left out of the tree, and last, if the
 * caller gives a recovering reader, through the files again with that reader. The first hit ends
 * it, and a read or listing failure ends it as an error instead of passing for a free name.
 */
#include "tree/claims.h"

#include <algorithm>

#include "rawfm/aliases.h"
#include "tree/ids.h"
#include "tree/tree.h"

namespace dornic::tree {

using platform::Fail;
using platform::Result;

// The flag is true only when parse gave the aliases; with no parse, or one that yields nothing,
// the raw scan answers and the flag is false.
ReadAliasesResult ReadAliases(std::string_view data, const AliasParseFunc& parse) {
  if (parse)
    if (auto a = parse(data)) return {std::move(*a), true};
  return {rawfm::Aliases(data), false};
}

Result<bool> holdsAlias(const AliasFunc& aliases, const std::string& path, const std::string& name) {
  if (!aliases) return false;
  auto a = aliases(path);
  if (!a) {
    // The file vanished while it was examined: it holds nothing.
    if (platform::Is(a.error(), platform::ErrNotExist)) return false;
    // Other failures are passed on, since answering false would report a name as unheld without
    // having looked.
    return Fail(a.error());
  }
  return std::find(a->begin(), a->end(), name) != a->end();
}

Result<std::optional<Claim>> Tree::Claimant(const std::string& name, const std::string& except,
                                            const AliasFunc& recover) const {
  if (auto c = liveClaim(name, except)) return c;
  auto orphan = orphanClaim(name, except);
  // Returns on a failure as well as on a hit; only a successful empty answer goes on to the
  // duplicates.
  if (!orphan || *orphan) return orphan;
  auto dup = duplicateClaim(name, except);
  if (dup || !recover) return dup;
  return unparsedClaim(name, except, recover);
}

std::optional<Claim> Tree::liveClaim(const std::string& name, const std::string& except) const {
  if (auto it = byID_.find(name); it != byID_.end() && nodes_[it->second].Path != except) {
    const Node& n = nodes_[it->second];
    return Claim{n.Path, n.ID, false, LiveClaim, ""};
  }
  // A name that is the excepted node's own id is still looked up among the
  // aliases.
  if (auto it = byAlias_.find(name); it != byAlias_.end() && nodes_[it->second].Path != except) {
    const Node& n = nodes_[it->second];
    return Claim{n.Path, n.ID, true, LiveClaim, ""};
  }
  return std::nullopt;
}

Result<std::optional<Tree::orphanHit>> Tree::findOrphanFile(
    const std::string& except, const std::function<Result<bool>(const OrphanFile&)>& matches) const {
  for (const std::string& dir : orphanDirs_) {
    orphanListing listing = listOrphanFiles(*fsys_, dir);
    // One listing failure fails the search before any file of that directory is tested, but a
    // match in an earlier directory has already returned.
    if (!listing.failures.empty()) return Fail(listing.failures.front());
    for (const OrphanFile& file : listing.files) {
      if (file.Path == except) continue;
      auto yes = matches(file);
      if (!yes) return Fail(yes.error());
      if (*yes) return orphanHit{file.Path, dir};
    }
  }
  return std::nullopt;
}

Result<std::optional<Claim>> Tree::orphanClaim(const std::string& name, const std::string& except) const {
  auto hit = findOrphanFile(except, [&](const OrphanFile& file) -> Result<bool> {
    // The id comes from the path alone, so even an entry that is not a regular file claims its id;
    // only regular files are read for aliases.
    if (IDOf(file.Path) == name) return true;
    if (!file.IsRegular) return false;
    return holdsAlias(aliases_, file.Path, name);
  });
  if (!hit) return Fail(hit.error());
  if (!*hit) return std::nullopt;
  std::string holder = IDOf((*hit)->path);
  // A match whose id differs from name can only have come through an alias.
  bool isAlias = holder != name;
  return Claim{std::move((*hit)->path), std::move(holder), isAlias, OrphanClaim, std::move((*hit)->dir)};
}

std::optional<Claim> Tree::duplicateClaim(const std::string& name, const std::string& except) const {
  for (std::size_t i : repeatedFiles_) {
    const Node& n = leftOut_[i];
    if (n.Path == except) continue;
    if (n.ID == name) return Claim{n.Path, n.ID, false, DuplicateClaim, ""};
    if (std::find(n.Aliases.begin(), n.Aliases.end(), name) != n.Aliases.end())
      return Claim{n.Path, n.ID, true, DuplicateClaim, ""};
  }
  return std::nullopt;
}

// Tests aliases only, as Claimant has tried the ids before. A hit in an orphan file is also
// reported as UnparsedClaim, with no directory.
Result<std::optional<Claim>> Tree::unparsedClaim(const std::string& name, const std::string& except,
                                                 const AliasFunc& recover) const {
  auto claimOf = [](const std::string& path) { return Claim{path, IDOf(path), true, UnparsedClaim, ""}; };
  for (const Node& n : nodes_) {
    if (n.Path == except) continue;
    auto yes = holdsAlias(recover, n.Path, name);
    if (!yes) return Fail(yes.error());
    if (*yes) return claimOf(n.Path);
  }
  auto hit = findOrphanFile(except, [&](const OrphanFile& file) -> Result<bool> {
    if (!file.IsRegular) return false;
    return holdsAlias(recover, file.Path, name);
  });
  if (!hit) return Fail(hit.error());
  if (*hit) return claimOf((*hit)->path);
  for (std::size_t i : repeatedFiles_) {
    const Node& n = leftOut_[i];
    if (n.Path == except) continue;
    auto yes = holdsAlias(recover, n.Path, name);
    if (!yes) return Fail(yes.error());
    if (*yes) return claimOf(n.Path);
  }
  return std::nullopt;
}

}  // namespace dornic::tree
