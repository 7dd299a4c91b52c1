/*
 * Decides from the given facts alone which walked files become members, which are left out, and
 * which names are refused and on what grounds. Sorting the facts by id and then key comes first,
 * and decides which file counts as the first holder of a name. The phases then run in a fixed
 * sequence, each reading what earlier ones stored. As the first refusal of a name stands, that
 * sequence also ranks the reasons. The free functions compare paths as text and turn conflicts
 * into errors; only the check of repeated ids' directories asks the filesystem.
 */
#include "tree/membership.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "nodefile/fs.h"
#include "tree/walk.h"

namespace dornic::tree {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view withoutMD(std::string_view key) {
  if (key.ends_with(".md")) key.remove_suffix(3);
  return key;
}

// The working state of one decision.
class decider {
 public:
  // Keeps a reference, and several maps hold views into the facts' strings, so the facts must
  // outlive the decider and stay unchanged.
  explicit decider(const std::vector<FileFact>& facts) : facts_(facts) {}

  Membership decide() {
    std::vector<std::size_t> order(facts_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const FileFact& x = facts_[a];
      const FileFact& y = facts_[b];
      if (x.ID != y.ID) return x.ID < y.ID;
      return x.Key < y.Key;
    });
    // Only walked files can be kept or left out. The others take part later, through order, as
    // claimants of names.
    std::vector<std::size_t> walked;
    for (std::size_t f : order)
      if (facts_[f].Origin == WalkOrigin) walked.push_back(f);

    // Placement needs every repeated id and its directory, alias mapping needs the full set of
    // kept ids, and refuseUnusable needs both the left-out files and the gathered claims.
    findRepeatedIDs(walked);
    place(walked);
    mapMemberAliases();
    mapLeftOutAliases();
    gatherClaims(order);
    refuseUnusable(order);
    for (auto& [name, conflict] : refusals_) {
      NameVerdict& v = verdict_.Names[name];
      v.Refusal = unusables_.contains(name) ? UnusableRefusal : DuplicateRefusal;
      v.Conflict = conflict;
    }
    // Moves the verdict out, so a decider serves for one decision.
    return std::move(verdict_);
  }

 private:
  // first is the file with the lowest key; conflict is the pair it forms with the second one.
  struct repeatedID {
    std::size_t first;
    Conflict conflict;
  };

  // The first refusal of a name wins.
  void refuse(const std::string& name, const Conflict& c) { refusals_.try_emplace(name, c); }

  void findRepeatedIDs(const std::vector<std::size_t>& walked) {
    std::unordered_map<std::string_view, std::size_t> firstOf;
    for (std::size_t f : walked) {
      const FileFact& fact = facts_[f];
      auto [it, isNew] = firstOf.try_emplace(fact.ID, f);
      if (isNew) continue;
      // Every later file is paired with the first. Keys a/x.md, b/x.md and c/x.md sharing one id
      // give the conflicts b with a and c with a, and the refusal keeps b with a.
      Conflict c{fact.Key, facts_[it->second].Key, fact.ID, false, false};
      verdict_.IDConflicts.push_back(c);
      refuse(fact.ID, c);
      repeated_.try_emplace(fact.ID, repeatedID{it->second, c});
    }
    // A second pass, because the first file of an id is known to be repeated only after a later
    // one turns up. Each file of the id, the first included, adds the directory named like it:
    // a/x.md adds a/x.
    for (std::size_t f : walked) {
      const FileFact& fact = facts_[f];
      auto it = repeated_.find(fact.ID);
      if (it == repeated_.end()) continue;
      std::string dir(withoutMD(fact.Key));
      dirs_.push_back({relativeDir(dir, fact.Root), it->second.conflict});
      verdict_.RepeatedIDDirs.push_back({std::move(dir), fact.ID, fact.Root});
    }
  }

  void place(const std::vector<std::size_t>& walked) {
    for (std::size_t f : walked) {
      const FileFact& fact = facts_[f];
      if (auto it = repeated_.find(fact.ID); it != repeated_.end()) {
        verdict_.LeftOut.push_back({f, RepeatedIDFile});
        // All files of a repeated id are left out, but only the first passes this conflict on to
        // its aliases. Those of the others are left to refuseUnusable.
        if (it->second.first == f) standsFor_.emplace(f, it->second.conflict);
        continue;
      }
      // Paths relative to each file's own root: a repeated id in one root
      // also leaves out the same relative place below every other root.
      if (const auto* enc = dirs_.empty() ? nullptr : enclosingDir(dirs_, relativeDir(fact.Dir, fact.Root))) {
        verdict_.LeftOut.push_back({f, BelowRepeatedID});
        refuse(fact.ID, enc->conflict);
        standsFor_.emplace(f, enc->conflict);
        continue;
      }
      verdict_.Kept.push_back(f);
      keptByID_.emplace(fact.ID, f);
    }
  }

  // The clash of an alias with a member's id or a member's alias, if any.
  std::optional<Conflict> memberClash(const FileFact& fact, const std::string& alias) const {
    // Ids are checked before aliases, so a name that is a member's id is reported as such and
    // never enters the alias map.
    if (auto it = keptByID_.find(alias); it != keptByID_.end())
      return Conflict{fact.Key, facts_[it->second].Key, alias, true, false};
    if (auto it = verdict_.Aliases.find(alias); it != verdict_.Aliases.end())
      return Conflict{fact.Key, facts_[it->second].Key, alias, true, true};
    return std::nullopt;
  }

  void mapMemberAliases() {
    for (std::size_t f : verdict_.Kept) {
      for (const std::string& alias : mappedAliases(facts_[f])) {
        // The first member in id order keeps the alias in the map. A later claimant does not
        // remove it, but the name is refused as well, so a name can be both mapped and refused.
        if (auto c = memberClash(facts_[f], alias)) {
          verdict_.AliasConflicts.push_back(*c);
          refuse(alias, *c);
        } else {
          verdict_.Aliases.emplace(alias, f);
        }
      }
    }
  }

  // Runs after the members so that their names take precedence. Aliases of left-out files are only
  // remembered in seen, to find clashes among themselves, and never reach the verdict's alias map.
  void mapLeftOutAliases() {
    std::unordered_map<std::string, std::string_view> seen;
    for (const LeftOutFile& lf : verdict_.LeftOut) {
      const FileFact& fact = facts_[lf.Fact];
      for (const std::string& alias : mappedAliases(fact)) {
        std::optional<Conflict> c = memberClash(fact, alias);
        if (!c)
          if (auto it = seen.find(alias); it != seen.end())
            c = Conflict{fact.Key, std::string(it->second), alias, true, true};
        if (c) {
          verdict_.AliasConflicts.push_back(*c);
          refuse(alias, *c);
          continue;
        }
        seen.emplace(alias, fact.Key);
        // The aliases of a file that was left out report the clash that
        // left it out.
        if (auto it = standsFor_.find(lf.Fact); it != standsFor_.end()) refuse(alias, it->second);
      }
    }
  }

  void gatherClaims(const std::vector<std::size_t>& order) {
    verdict_.Names.reserve(order.size() * 2);
    for (std::size_t f : order) {
      const FileFact& fact = facts_[f];
      // Claims follow the sorted order, which settles whom refuseHeld names as the other claimant.
      // Files that were not walked are included.
      verdict_.Names[fact.ID].Claims.push_back({f, false});
      for (const std::string& alias : fact.Aliases) verdict_.Names[alias].Claims.push_back({f, true});
    }
  }

  void refuseUnusable(const std::vector<std::size_t>& order) {
    // Flags by fact index, which spare a search through LeftOut for each file.
    std::vector<char> leftOut(facts_.size(), 0);
    for (const LeftOutFile& lf : verdict_.LeftOut) leftOut[lf.Fact] = 1;
    for (std::size_t f : order) {
      const FileFact& fact = facts_[f];
      if (!isUnusable(fact) && !leftOut[f]) continue;
      refuseHeld(f, fact.ID, false);
      for (const std::string& alias : fact.Aliases) refuseHeld(f, alias, true);
    }
  }

  // Refuses a name of a file that cannot serve, naming the first other file
  // that claims it; with no other claimant the name is unusable.
  void refuseHeld(std::size_t f, const std::string& name, bool isAlias) {
    // Leaving early also keeps the name out of unusables_; otherwise decide would turn an earlier
    // duplicate refusal into an unusable one.
    if (refusals_.contains(name)) return;
    Conflict c{facts_[f].Key, "", name, isAlias, false};
    bool hasOther = false;
    for (const NameClaim& claim : verdict_.Names[name].Claims) {
      // A file's own claims are no rivals, even if it claims the name twice.
      if (claim.Fact == f) continue;
      c.Other = facts_[claim.Fact].Key;
      c.IsOtherAlias = claim.IsAlias;
      hasOther = true;
      break;
    }
    if (!hasOther) unusables_.insert(name);
    refuse(name, c);
  }

  const std::vector<FileFact>& facts_;
  Membership verdict_;
  std::unordered_map<std::string, repeatedID> repeated_;
  std::vector<repeatedIDDirConflict> dirs_;
  // For a left-out file, the conflict that its aliases are refused with.
  std::unordered_map<std::size_t, Conflict> standsFor_;
  std::unordered_map<std::string_view, std::size_t> keptByID_;
  std::unordered_map<std::string, Conflict> refusals_;
  std::unordered_set<std::string> unusables_;
};

}  // namespace

Membership DecideMembership(const std::vector<FileFact>& facts) { return decider(facts).decide(); }

// Compares text only and cleans neither side. With root issues, issues/a/b gives a/b and issues
// itself gives an empty string; a directory that does not lie below the root comes back whole.
std::string relativeDir(std::string_view dir, std::string_view root) {
  if (root.empty() || root == ".") return std::string(dir);
  if (!dir.starts_with(root)) return std::string(dir);
  if (dir.size() == root.size()) return {};
  std::string_view rest = dir.substr(root.size());
  if (isSeparator(root.back())) return std::string(rest);
  if (isSeparator(rest.front())) return std::string(rest.substr(1));
  // The root matched only part of a name (issues against issues-closed/x).
  return std::string(dir);
}

// The longest match wins, so the nearest enclosing directory is named. p/x encloses p/x and p/x/y
// but not p/xy, because a separator must follow the match. The pointer leads into dirs and is null
// when nothing encloses dir.
const repeatedIDDirConflict* enclosingDir(const std::vector<repeatedIDDirConflict>& dirs, std::string_view dir) {
  const repeatedIDDirConflict* best = nullptr;
  for (const repeatedIDDirConflict& d : dirs) {
    if (!dir.starts_with(d.path)) continue;
    if (dir.size() != d.path.size() && !isSeparator(dir[d.path.size()])) continue;
    if (!best || d.path.size() > best->path.size()) best = &d;
  }
  return best;
}

ErrorRef conflictError(const Conflict& c) {
  if (c.IsAlias) return DuplicateAliasError(c.Key, c.Other, c.Name, c.IsOtherAlias);
  return DuplicateIDError(c.Key, c.Other, c.Name);
}

Errors conflictErrors(const std::vector<Conflict>& conflicts) {
  Errors out;
  for (const Conflict& c : conflicts) out.push_back(conflictError(c));
  return out;
}

platform::Result<Errors> repeatedIDDirProblems(nodefile::FS& fsys, const std::vector<RepeatedIDDir>& dirs) {
  Errors out;
  for (const RepeatedIDDir& d : dirs) {
    // Lstat does not follow links, so a link at this place is not reported as a directory. A
    // missing path is normal, as a node need not have a children directory; any other failure ends
    // the check.
    auto st = fsys.Lstat(d.Path);
    if (!st) {
      if (platform::Is(st.error(), platform::ErrNotExist)) continue;
      return platform::Fail(st.error());
    }
    if (st->IsDir()) out.push_back(DuplicateIDDirectoryError(d.Path, d.ID));
  }
  return out;
}

platform::Result<Errors> RepeatedIDDirProblems(const std::vector<RepeatedIDDir>& dirs) {
  return repeatedIDDirProblems(diskFS(), dirs);
}

}  // namespace dornic::tree
