/*
 * Removes one node and the references other nodes of its kind hold to it. Remove loads the tree,
 * resolves the ref and triages the tree's problems, then planNodeRemoval collects the whole change
 * in memory, asking planRefDrop about one other file at a time. Nothing is written until that plan
 * is applied under the write lock; the bytes read while planning travel in it, so planning can
 * come before the lock. removalFailure words what goes wrong while planning, removalApplyFailure
 * what goes wrong while applying.
 */
#include "nodestore/remove.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "frontmatter/decode.h"
#include "nodefile/etag.h"
#include "nodefile/read.h"
#include "nodestore/move.h"
#include "nodestore/others.h"
#include "platform/path.h"
#include "tree/claims.h"
#include "tree/plan.h"
#include "tree/tree.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

// Duplicates go too: entries a, b, a with names a leave only b. Nothing is added or reordered, so
// a caller can tell from the size alone whether something was dropped.
std::vector<std::string> dropRefs(const std::vector<std::string>& entries, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& e : entries)
    if (std::find(names.begin(), names.end(), e) == names.end()) out.push_back(e);
  return out;
}

template <class T>
Result<refDrop> planRefDrop(const Kind<T>& kind, const std::string& path, const std::vector<std::string>& names) {
  // A vanished file holds no references and gives an empty drop. A refused or unparsable one is
  // marked unread and the removal goes on without it; any other read error ends the planning.
  otherFile file = readOtherNodeFile(kind, path);
  if (file.err) {
    if (platform::Is(file.err, platform::ErrNotExist)) return refDrop{};
    if (isRefusedRead(file.err)) return refDrop{{}, {}, false, true};
    return Fail(file.err);
  }
  auto rec = kind.codec().Parse(kind.relative(file.path), file.bytes);
  if (!rec) return refDrop{{}, {}, false, true};
  refDrop out;
  for (const refField<T>& field : kind.codec().refs) {
    std::vector<std::string> entries = field.get(*rec);
    std::vector<std::string> kept = dropRefs(entries, names);
    // An equal size means no entry matched, so the field is not set again. When that holds for
    // every field, keys stays empty and the file gets no rewrite.
    if (kept.size() == entries.size()) continue;
    *rec = field.set(*rec, std::move(kept));
    out.keys.push_back(field.key);
    out.isBlocking = out.isBlocking || field.blocksRemoval;
  }
  // The rewrite pairs the bytes as read with the record serialized after all fields were filtered,
  // so one file named in several fields is still written once.
  if (!out.keys.empty()) out.rewrite = tree::Rewrite{file.path, std::move(file.bytes), kind.codec().Serialize(*rec)};
  return out;
}

template <class T>
platform::Error dependentsError(const Kind<T>& kind, std::vector<tree::Node> dependents, const tree::Node& node) {
  // Sorting by the path with forward slashes makes the message the same whatever the scan order or
  // the platform's separator.
  std::stable_sort(dependents.begin(), dependents.end(), [](const tree::Node& a, const tree::Node& b) {
    return platform::ToSlash(a.Path) < platform::ToSlash(b.Path);
  });
  std::vector<std::string> ids;
  for (const tree::Node& d : dependents) ids.push_back(d.ID);
  // Formatted before ids is moved into the error on the next line; dependents b and c of node a
  // give "a is a dependency of b, c" after the noun.
  std::string message = fmt::format("{} {} is a dependency of {}", kind.codec().Noun, node.ID, fmt::join(ids, ", "));
  return platform::Error::Make<DependentsError>(kind.relative(node.Path), node.ID, std::move(ids), std::move(message));
}

template <class T>
Result<nodeRemoval> planNodeRemoval(const Kind<T>& kind, const tree::Tree& loaded, const tree::Node& node,
                                    std::string_view ifMatch, bool shouldDropDeps) {
  // The tree's own refusals come first, then the etag check, and last the dependents, so a node
  // failing several checks reports the earliest.
  auto removal = tree::PlanRemove(loaded, node.ID, kind.codec().nounPhrase);
  if (!removal) return Fail(removal.error());
  auto data = nodefile::ReadRegularFile(node.Path);
  if (!data) return Fail(data.error());
  // The file step removes the file only while it still holds these bytes,
  // so an edit made after this read is never lost with it.
  removal->ExpectContent(*data);
  if (!ifMatch.empty())
    if (std::string etag = nodefile::ETag(*data); ifMatch != etag)
      return Fail(kind.conflictError(node.Path, ifMatch, etag));

  // Others may name the node by an alias, so references are matched against the id and the
  // aliases. When the loaded node carries none, they are parsed from the bytes just read.
  std::vector<std::string> names{node.ID};
  if (!node.Aliases.empty())
    names.insert(names.end(), node.Aliases.begin(), node.Aliases.end());
  else
    for (std::string& a : tree::ReadAliases(*data, kind.aliasParser(kind.relative(node.Path))).aliases)
      names.push_back(std::move(a));

  nodeRemoval plan{std::move(*removal), {}, {}, {}, {}};
  std::vector<tree::Rewrite> kept;
  std::vector<tree::Node> dependents;
  // Left-out nodes are scanned as well, since their files can still name the node that goes away.
  for (const auto* group : {&loaded.Nodes(), &loaded.LeftOut()}) {
    for (const tree::Node& other : *group) {
      if (other.ID == node.ID) continue;
      auto drop = planRefDrop(kind, other.Path, names);
      if (!drop) return Fail(drop.error());
      // An unread drop carries no rewrite, so the next line moves on to the following node after
      // noting the path.
      if (drop->isUnread) plan.unread.push_back(other.Path);
      if (!drop->rewrite) continue;
      for (const std::string& key : drop->keys) plan.dropped[key].push_back(other.ID);
      if (drop->isBlocking) dependents.push_back(other);
      plan.rewritten.push_back(drop->rewrite->Path);
      kept.push_back(std::move(*drop->rewrite));
    }
  }
  // Refusing only after the full scan lets the error name every dependent found, not just the
  // first.
  if (!dependents.empty() && !shouldDropDeps) return Fail(dependentsError(kind, std::move(dependents), node));
  for (tree::Rewrite& rw : kept) {
    // The comment check needs rw.Original, so it must run before rw is moved into the plan.
    if (frontmatter::HasComments(rw.Original)) plan.commented.push_back(rw.Path);
    plan.Removal.Plan.AddRewrite(std::move(rw));
  }
  return plan;
}

template <class T>
platform::Error removalFailure(const Kind<T>& kind, const platform::Error& err, const tree::Node& node,
                               const tree::Errors& problems) {
  // These already say what the caller needs and keep their type; wrapping them in a FileError
  // would hide it.
  if (platform::As<ConflictError>(err) || platform::As<DependentsError>(err) || platform::Is(err, tree::ErrNotFound))
    return err;
  std::string at = node.Path;
  if (auto* dir = platform::As<tree::ChildrenDirError>(err)) {
    // An entry the tree left out with a problem (a directory without its
    // node file, a file with an invalid id or no regular file) is the
    // store's fault, which check reports; any other entry is no node file.
    for (const tree::ErrorRef& p : problems)
      if (p && tree::isBelowRoot(p->Path, dir->Dir))
        return platform::Error::Make<FileError>(kind.relative(dir->Dir), 0, kind.relativeText(err.Message()), false);
    at = dir->Dir;
  } else if (auto* pe = platform::As<platform::PathError>(err)) {
    at = pe->path;
  }
  return childrenDirFailure(kind, err, kind.fileError(at, err));
}

template <class T>
platform::Error removalApplyFailure(const Kind<T>& kind, const platform::Error& err, const nodeRemoval& plan) {
  std::vector<platform::Error> members = platform::JoinedParts(err);
  std::string message;
  // Line breaks inside a part become spaces and parts are joined by "; ", which keeps the failure
  // and its rollback failures on one line.
  for (const platform::Error& m : members) {
    std::string text = m.Message();
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (!message.empty()) message += "; ";
    message += text;
  }
  std::vector<std::string> candidates = plan.rewritten;
  const tree::Removal& r = plan.Removal;
  candidates.insert(candidates.end(), r.ChildrenDirs.begin(), r.ChildrenDirs.end());
  candidates.insert(candidates.end(), r.LinkedCopies.begin(), r.LinkedCopies.end());
  candidates.push_back(r.Node.Path);
  // The first part is the failure itself, so only its text is searched for the file at fault. If
  // no candidate occurs in it, the node's own path stands.
  std::string first = members.front().Message();
  std::string at = r.Node.Path;
  std::size_t best = std::string::npos;
  for (const std::string& c : candidates) {
    // find gives npos, the largest value, for a path that does not occur, so it can never be below
    // best. The earliest match wins: in "remove /t/a.md: denied", /t/b.md gives npos and /t/a.md
    // gives 7, so /t/a.md is chosen. The colon stops a path from matching as the mere beginning of
    // a longer one.
    std::size_t pos = first.find(c + ":");
    if (pos < best) {
      best = pos;
      at = c;
    }
  }
  return platform::Error::Make<FileError>(kind.relative(at), 0, kind.relativeText(message), false);
}

template <class T>
Result<RemoveResult> Remove(const Kind<T>& kind, std::string_view ref, std::string_view ifMatch, bool shouldDropDeps) {
  auto loaded = kind.load();
  if (!loaded) return Fail(loaded.error());
  auto found = loaded->Resolve(ref);
  if (!found) return Fail(kind.resolveFailure(found.error()));
  const tree::Node node = *found;
  std::optional<tree::Node> parent;
  // Without a parent the second triage target below is an empty string, which isBlockingProblem
  // skips.
  if (!node.ParentID.empty()) parent = loaded->Lookup(node.ParentID);
  auto problems =
      kind.triage(loaded->Problems(), {kind.relative(node.Path), parent ? kind.relative(parent->Path) : ""});
  if (!problems) return Fail(problems.error());

  auto plan = planNodeRemoval(kind, *loaded, node, ifMatch, shouldDropDeps);
  if (!plan) return Fail(removalFailure(kind, plan.error(), node, loaded->Problems()));
  auto lock = kind.lockWrites(true);
  if (!lock) return Fail(lock.error());
  // The journal path comes from the held lock, and has to be set before Apply for the change to be
  // journaled.
  plan->Removal.Plan.Journaled(lock->journalPath(), node.ID, kind.nodeRoots());
  auto cleanups = plan->Removal.Plan.Apply();
  *lock = writeLock();
  // applyChangedFailure answers an empty error unless the cause is a file changed since it was
  // read; then the general wording is used.
  if (!cleanups) {
    if (platform::Error changed = kind.applyChangedFailure(cleanups.error())) return Fail(changed);
    return Fail(removalApplyFailure(kind, cleanups.error(), *plan));
  }

  RemoveResult out;
  Removed& r = out.Removed;
  r.ID = node.ID;
  r.Path = kind.relative(node.Path);
  r.Dropped = std::move(plan->dropped);
  for (const std::string& p : plan->unread) r.Unread.push_back(kind.relative(p));
  for (const std::string& p : plan->commented) r.Effects.DroppedComments.add(kind.relative(p));
  // The removal already stands here, so directories that could not be cleaned up are reported in
  // the result and do not fail the call.
  r.LeftInPlace = kind.leftInPlace(*cleanups, node);
  kind.runSync(r.Effects);
  out.Problems = std::move(*problems);
  return out;
}

// The templates are defined in this source file, so each record type needs its instantiation here
// to link from elsewhere.
#define NODESTORE_REMOVE(T)                                                                                            \
  template Result<RemoveResult> Remove(const Kind<T>&, std::string_view, std::string_view, bool);                      \
  template Result<nodeRemoval> planNodeRemoval(const Kind<T>&, const tree::Tree&, const tree::Node&, std::string_view, \
                                               bool);                                                                  \
  template Result<refDrop> planRefDrop(const Kind<T>&, const std::string&, const std::vector<std::string>&);           \
  template platform::Error dependentsError(const Kind<T>&, std::vector<tree::Node>, const tree::Node&);                \
  template platform::Error removalFailure(const Kind<T>&, const platform::Error&, const tree::Node&,                   \
                                          const tree::Errors&);                                                        \
  template platform::Error removalApplyFailure(const Kind<T>&, const platform::Error&, const nodeRemoval&);
NODESTORE_REMOVE(issue::Issue)
NODESTORE_REMOVE(knowledge::Note)

}  // namespace dornic::nodestore
