/*
 * Turns tree, alias and read problems of node files into findings and messages that callers can
 * print. TreeKind picks the code for a problem, NameClashes spreads id conflicts over the files
 * involved, with clashMessage wording each one, and AliasFindings runs the alias check and codes
 * what it rejects. The functions share no state, so they can be called in any order.
 */
#include "diagnose/finding.h"

#include <unordered_map>

#include <fmt/format.h>

#include "platform/format.h"
#include "tree/ids.h"

namespace dornic::diagnose {

std::string Finding::String() const {
  std::string out;
  AppendTo(out);
  return out;
}

// Adds to what out already holds and never clears it, so many findings can go into one buffer.
void Finding::AppendTo(std::string& out) const {
  out += Path;
  if (Line > 0) {
    out += ':';
    out += std::to_string(Line);
  }
  out += ": ";
  out += Message;
}

std::optional<Kind> TreeKind(const platform::Error& problem) {
  using platform::Is;
  if (Is(problem, tree::ErrInvalidID)) return KindInvalidID;
  if (Is(problem, tree::ErrInvalidAlias)) return KindInvalidAlias;
  if (Is(problem, tree::ErrRepeatedAlias)) return KindRepeatedAlias;
  if (Is(problem, tree::ErrDuplicate)) return KindDuplicate;
  if (Is(problem, tree::ErrOrphanDirectory)) return KindOrphanDirectory;
  if (Is(problem, tree::ErrNotRegular) || Is(problem, tree::ErrTooLarge)) return KindNotRegular;
  return std::nullopt;
}

std::optional<Kind> TreeKind(const tree::Error& problem) { return TreeKind(problem.Err); }

std::vector<Finding> NameClashes(const std::vector<tree::Conflict>& conflicts) {
  // Per name, in the order names first appear: the first conflict's Other,
  // then every conflict's Key.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::unordered_map<std::string, std::size_t> groupOf;
  for (const tree::Conflict& c : conflicts) {
    // groups.size() is the index the new group is about to get, so it is read before the
    // push_back. An index stays valid when groups reallocates, where a pointer to an element would
    // not.
    auto [it, isNew] = groupOf.try_emplace(c.Name, groups.size());
    if (isNew) groups.push_back({c.Name, {c.Other}});
    groups[it->second].second.push_back(c.Key);
  }
  std::vector<Finding> out;
  for (const auto& [name, files] : groups) {
    // Conflicts a.md and b.md, both with Other c.md, give the files c.md, a.md, b.md and more = 1:
    // the file reported on and the one it names are taken off. The first conflict adds two files,
    // so more is never negative and files[1] exists.
    int more = static_cast<int>(files.size()) - 2;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string& other = i == 0 ? files[1] : files[0];
      out.push_back({files[i], 0, KindDuplicate, clashMessage(name, other, more)});
    }
  }
  return out;
}

std::string clashMessage(std::string_view id, std::string_view other, int moreCount) {
  if (moreCount == 0)
    return fmt::format("{} id {}: also the id of {}; both are left out", tree::ErrDuplicate.Message(),
                       platform::Quote(id), other);
  return fmt::format("{} id {}: also the id of {} and {} more; all are left out", tree::ErrDuplicate.Message(),
                     platform::Quote(id), other, moreCount);
}

std::vector<Finding> AliasFindings(std::string_view relPath, std::string_view kind, std::string_view id,
                                   const std::vector<std::string>& aliases, int line) {
  std::vector<Finding> out;
  // A problem that TreeKind does not know still becomes a finding, with an empty code.
  for (const tree::ErrorRef& p : tree::CheckAliases(relPath, kind, id, aliases).Problems)
    out.push_back({p->Path, line, TreeKind(*p).value_or(Kind()), p->Detail()});
  return out;
}

// Returns the bare sentinel in place of err, so text that callers wrapped around it does not reach
// the message.
platform::Error ReadRefusal(const platform::Error& err) {
  if (platform::Is(err, tree::ErrNotRegular)) return tree::ErrNotRegular;
  if (platform::Is(err, tree::ErrTooLarge)) return tree::ErrTooLarge;
  return {};
}

std::string LinkedCopyMessage(std::string_view id, std::string_view other, std::string_view noun) {
  return fmt::format(
      "{} id {}: the same file as {}, under a second name, as a move stopped after its link leaves it; remove the "
      "name that is not at the {}'s own path",
      tree::ErrDuplicate.Message(), platform::Quote(id), other, noun);
}

}  // namespace dornic::diagnose
