/*
 * Moves a node to another parent, another id or both. The whole change is first worked out in
 * memory: the tree's move plan, then the new id in the node and in the files that refer to it,
 * then the Refs of Notes, with the last two sharing one set of rewrites. The disk is changed only
 * after the checks on names, tree problems and the caller's etag have passed, under the write lock
 * and with a journal. Path lists gathered on the way hold old absolute paths, which are turned
 * into new relative ones for the result.
 */
#include "nodestore/move.h"

#include <algorithm>

#include "frontmatter/decode.h"
#include "knowledge/refs.h"
#include "nodefile/etag.h"
#include "nodefile/lf_writer.h"
#include "nodefile/read.h"
#include "tree/ids.h"
#include "tree/tree.h"

namespace dornic::nodestore {

using platform::Fail;
using platform::Result;

namespace {

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Replaces entries found in names by newID and reports whether there were such entries. With names
// {old} and newID new, the entries {old, b, new} become {new, b}: the first takes the new id, and
// the last is dropped as its repeat.
std::pair<std::vector<std::string>, bool> renameRefs(const std::vector<std::string>& entries,
                                                     const std::vector<std::string>& names, std::string_view newID) {
  // Without a match the list goes back as it was, repeats included, so a file is not rewritten
  // merely to tidy it.
  if (std::none_of(entries.begin(), entries.end(), [&](const std::string& e) { return contains(names, e); }))
    return {entries, false};
  std::vector<std::string> out;
  bool hasNew = false;
  for (const std::string& e : entries) {
    std::string_view v = contains(names, e) ? newID : std::string_view(e);
    // Only repeats of newID are dropped, as renaming can create these. Other repeated entries
    // stay.
    if (v == newID) {
      if (hasNew) continue;
      hasNew = true;
    }
    out.emplace_back(v);
  }
  return {std::move(out), true};
}

Result<noteBytes> noteContent(const nodeMove& mv, const rewriteSet& set, const std::string& path) {
  // The planned content comes first. Starting from the disk again would lose the new id that
  // planRename has already put into this file. Original stays the bytes that were read, next to
  // the content planned so far.
  if (const tree::Rewrite* rw = set.find(path)) return noteBytes{rw->Original, rw->Content};
  if (path == mv.Move.Node.Path) return noteBytes{mv.original, mv.content};
  // Reads the disk directly and not through the kind's file system, as planNodeMove does for the
  // node's own file.
  auto data = nodefile::ReadRegularFile(path);
  if (!data) return Fail(data.error());
  return noteBytes{*data, *data};
}

template <class T>
std::pair<std::vector<std::string>, bool> movedRefs(const Kind<T>& kind, const tree::Move& plan,
                                                    const std::vector<std::string>& refs) {
  std::string oldFile = kind.relative(plan.Node.Path), newFile = kind.relative(plan.NewPath);
  std::vector<std::string> out = refs;
  bool changed = false;
  // Each pass works on the result of the one before, so one list collects the renames of several
  // children directories. Once a pass has changed something, the flag stays set.
  for (const tree::DirRename& dirs : plan.ChildrenDirs) {
    auto [next, moved] =
        knowledge::RewriteRefs(out, oldFile, newFile, kind.relative(dirs.Old), kind.relative(dirs.New));
    out = std::move(next);
    changed = changed || moved;
  }
  return {std::move(out), changed};
}

template <class T>
std::vector<tree::DirRename> movedDirs(const Kind<T>& kind, const nodeMove& mv) {
  std::vector<tree::DirRename> out;
  for (const tree::DirRename& d : mv.Move.ChildrenDirs) out.push_back({kind.relative(d.Old), kind.relative(d.New)});
  return out;
}

// Sends file paths through the same rewriting as Refs, so that files below a renamed children
// directory are reported where they stand after the move.
template <class T>
std::vector<std::string> movedPaths(const Kind<T>& kind, const nodeMove& mv, const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  std::vector<std::string> rel;
  for (const std::string& p : paths) rel.push_back(kind.relative(p));
  return movedRefs(kind, mv.Move, rel).first;
}

template <class T>
T renameOwnRefs(const Kind<T>& kind, T rec, const std::vector<std::string>& names, std::string_view newID) {
  for (const refField<T>& field : kind.codec().refs) {
    // The flag is ignored because planRename writes the node's own file in either case.
    std::vector<std::string> entries = renameRefs(field.get(rec), names, newID).first;
    // An entry that named the node by its old id or an alias has just become newID and would now
    // point at the node itself. Fields that refuse this lose the entry.
    if (field.isSelfRefused) std::erase(entries, newID);
    rec = field.set(rec, std::move(entries));
  }
  return rec;
}

// Plans the new id in one other node file. There are four outcomes: a rewrite, nothing to do, a
// file marked unread because it is refused or does not parse, or an error that ends the planning.
template <class T>
Result<refRewrite> planRefRewrite(const Kind<T>& kind, const std::string& path, const std::vector<std::string>& names,
                                  std::string_view newID) {
  otherFile file = readOtherNodeFile(kind, path);
  if (file.err) {
    // A file that vanished since the tree was loaded holds no references, so it is neither an
    // error nor unread.
    if (platform::Is(file.err, platform::ErrNotExist)) return refRewrite{};
    if (isRefusedRead(file.err)) return refRewrite{std::nullopt, true};
    return Fail(file.err);
  }
  auto rec = kind.codec().Parse(kind.relative(file.path), file.bytes);
  if (!rec) return refRewrite{std::nullopt, true};
  bool changed = false;
  for (const refField<T>& field : kind.codec().refs) {
    auto [entries, renamed] = renameRefs(field.get(*rec), names, newID);
    if (!renamed) continue;
    *rec = field.set(*rec, std::move(entries));
    changed = true;
  }
  // Returning here leaves a file without a matching reference byte for byte as it is, with its
  // comments and layout.
  if (!changed) return refRewrite{};
  std::string content = kind.codec().Serialize(*rec);
  // The new id may be longer than the old one, so the size can grow. Checking it while planning
  // refuses the move before a file has been touched.
  if (auto r = checkNodeSize(kind.relative(file.path), content); !r) return Fail(r.error());
  return refRewrite{tree::Rewrite{file.path, std::move(file.bytes), std::move(content)}, false};
}

template <class T>
Result<> planRename(const Kind<T>& kind, const tree::Tree& loaded, nodeMove& mv, rewriteSet& set, const T& own) {
  const tree::Node& node = mv.Move.Node;
  // The aliases count too, so a reference by alias is also turned into the new id.
  std::vector<std::string> names{node.ID};
  names.insert(names.end(), node.Aliases.begin(), node.Aliases.end());

  const Codec<T>& codec = kind.codec();
  // The aliases are taken from the parsed record, while names holds the tree's view of them. Both
  // refer to the state before the rename.
  T rec = codec.setAliases(own, tree::RenameAliases(codec.Aliases(own), node.ID, mv.Move.NewID));
  rec = renameOwnRefs(kind, std::move(rec), names, mv.Move.NewID);
  mv.content = codec.Serialize(rec);
  if (auto r = checkNodeSize(kind.relative(node.Path), mv.content); !r) return Fail(r.error());
  // The own file is rewritten at its old place, then moved.
  set.put({node.Path, mv.original, mv.content});

  for (const tree::Node& other : loaded.Nodes()) {
    // The node's own file is already in the set, with its aliases changed as well.
    if (other.ID == node.ID) continue;
    auto planned = planRefRewrite(kind, other.Path, names, mv.Move.NewID);
    if (!planned) return Fail(planned.error());
    // An unread file does not stop the move. It is listed in the result, since references in it
    // may still use the old name.
    if (planned->isUnread) mv.unread.push_back(other.Path);
    if (planned->rewrite) set.put(std::move(*planned->rewrite));
  }
  return {};
}

template <class T>
Result<> planNoteRefs(const Kind<T>& kind, nodeMove& mv, rewriteSet& set) {
  // The reading function looks into the same set that the rewrites go to, so a Note already
  // changed for the new id gets both changes in one content.
  auto planned = planRefRewrites(
      kind, set, mv.unread, [&](const std::string& path) { return noteContent(mv, set, path); },
      [&](const std::vector<std::string>& refs) { return movedRefs(kind, mv.Move, refs); });
  if (!planned) return Fail(planned.error());
  const refRewrites& notes = *planned;
  // A moved Note whose Refs name itself or its children.
  if (const tree::Rewrite* own = set.find(mv.Move.Node.Path)) mv.content = own->Content;
  // These are appended, as the lists belong to the whole move and not to this step.
  mv.refsRewritten.insert(mv.refsRewritten.end(), notes.rewritten.begin(), notes.rewritten.end());
  mv.unreadNotes.insert(mv.unreadNotes.end(), notes.unread.begin(), notes.unread.end());
  return {};
}

template <class T>
Result<nodeMove> planNodeMove(const Kind<T>& kind, const tree::Tree& loaded, const tree::Node& node,
                              const tree::Destination& dest) {
  // Settles the new path and the directory renames, which the later steps read from mv.Move.
  // Nothing on the disk changes yet.
  auto plan = tree::PlanMove(loaded, node.ID, dest, kind.codec().nounPhrase);
  if (!plan) return Fail(plan.error());
  // A move needs a readable, parsable node file, even for a new parent only.
  auto data = nodefile::ReadRegularFile(node.Path);
  if (!data) return Fail(data.error());
  auto own = kind.codec().Parse(kind.relative(node.Path), *data);
  if (!own) return Fail(own.error());

  // Original and content start out equal and differ only once a rewrite of the own file is
  // planned. Move relies on this when it computes the ETag.
  nodeMove mv{std::move(*plan), *data, *data, {}, {}, {}, {}};
  rewriteSet set;
  // The rename has to come before the Refs, because planNoteRefs builds on the contents it leaves
  // in the set. A move to a new parent under the same id skips it.
  if (mv.Move.NewID != node.ID)
    if (auto renamed = planRename(kind, loaded, mv, set, *own); !renamed) return Fail(renamed.error());
  if (mv.Move.NewPath != node.Path)
    if (auto noted = planNoteRefs(kind, mv, set); !noted) return Fail(noted.error());
  // Rewrites enter the plan only now, when both steps are done with their contents.
  for (const tree::Rewrite& rw : set.rewrites) {
    // Serializing a record drops front matter comments, so the original is checked and the loss
    // can be reported.
    if (frontmatter::HasComments(rw.Original)) mv.commented.push_back(rw.Path);
    mv.Move.Plan.AddRewrite(rw);
  }
  return mv;
}

template <class T>
platform::Error planFailure(const Kind<T>& kind, const platform::Error& err, const tree::Node& node) {
  // The specific errors are told apart first. What is left becomes a FileError at the node's path,
  // with a hint if a children directory was the cause.
  if (auto* taken = platform::As<tree::TakenError>(err)) return kind.existsError(taken->ID, taken->Owner);
  if (platform::Is(err, tree::ErrNotFound)) return err;
  if (auto* problem = platform::As<tree::Error>(err)) return platform::Error(kind.relativeTreeError(*problem));
  return childrenDirFailure(kind, err, kind.fileError(node.Path, err));
}

template <class T>
platform::Error childrenDirFailure(const Kind<T>& kind, const platform::Error& err, platform::Error failed) {
  // A children directory the change cannot tell about is the user's to
  // mend, unless the device failed: check finds no fault in it.
  auto* dir = platform::As<tree::ChildrenDirStatusError>(err);
  auto* fe = platform::As<FileError>(failed);
  if (!dir || !fe || fe->IsDeviceFailure) return failed;
  // The error holds its FileError as const, so the hint goes into a copy that is wrapped anew.
  FileError hinted = *fe;
  hinted.Hint = fmt::format("make {} a directory dornic can read, or move it out of the store", kind.relative(dir->Dir));
  return platform::Error(std::make_shared<const FileError>(std::move(hinted)));
}

template <class T>
Result<MoveResult> Move(const Kind<T>& kind, std::string_view ref, const Destination& dest, std::string_view ifMatch) {
  auto loaded = kind.load();
  if (!loaded) return Fail(loaded.error());
  auto found = loaded->Resolve(ref);
  if (!found) return Fail(kind.resolveFailure(found.error()));
  const tree::Node node = *found;

  // Without IsReparented the node keeps its parent. With it, an empty Parent means the top of the
  // tree, and another value is resolved to the parent's id. The parent's path is filled in that
  // last case alone.
  std::string parentID = node.ParentID, parentPath;
  if (dest.IsReparented) {
    parentID.clear();
    if (!dest.Parent.empty()) {
      auto parent = loaded->Resolve(dest.Parent);
      if (!parent) return Fail(kind.resolveFailure(parent.error()));
      parentID = parent->ID;
      parentPath = parent->Path;
    }
  }
  // An empty id in the destination keeps the present one.
  std::string newID = dest.ID.empty() ? node.ID : dest.ID;

  auto planned = planNodeMove(kind, *loaded, node, {newID, parentID});
  if (!planned) return Fail(planFailure(kind, planned.error(), node));
  nodeMove& mv = *planned;

  // This lookup also covers names that a file which does not parse holds as aliases, recovered
  // line by line, so the new id cannot quietly collide with one of them.
  if (mv.Move.NewID != node.ID) {
    auto claim = loaded->Claimant(mv.Move.NewID, node.Path,
                                  [&kind](const std::string& path) { return kind.RecoverAliases(path); });
    if (!claim) return Fail(claim.error());
    if (*claim) return Fail(kind.claimRefusal(mv.Move.NewID, **claim));
  }
  // Problems at the old place, the new place or a newly named parent can block the move. The
  // others travel on into the result.
  auto problems = kind.triage(loaded->Problems(), {kind.relative(node.Path), kind.relative(mv.Move.NewPath),
                                                   parentPath.empty() ? "" : kind.relative(parentPath)});
  if (!problems) return Fail(problems.error());
  // The etag is compared with the bytes the plan was built from, so it vouches for exactly the
  // content being moved.
  if (!ifMatch.empty())
    if (std::string etag = nodefile::ETag(mv.original); ifMatch != etag)
      return Fail(kind.conflictError(node.Path, ifMatch, etag));

  // The argument is true because the plan renames and removes on the disk itself, so the lock is
  // wanted whatever file system the kind carries.
  auto lock = kind.lockWrites(true);
  if (!lock) return Fail(lock.error());
  // The journal's path comes from the lock, and the plan must know it before Apply starts, so that
  // a move killed midway can be rolled back by the next writer.
  mv.Move.Plan.Journaled(lock->journalPath(), node.ID, kind.nodeRoots());
  // The lock is given up right after this, on success and failure alike, so the sync hook further
  // down runs without it.
  auto cleanups = mv.Move.Plan.Apply();
  *lock = writeLock();
  if (!cleanups) {
    // A file changed since it was read is looked for first, as fileError would otherwise report it
    // as an ordinary failure and not as a conflict.
    if (platform::Error changed = kind.applyChangedFailure(cleanups.error())) return Fail(changed);
    return Fail(kind.fileError(node.Path, cleanups.error()));
  }

  MoveResult out;
  Moved& m = out.Moved;
  m.ID = mv.Move.NewID;
  m.Path = kind.relative(mv.Move.NewPath);
  // An own file that is rewritten holds its content as the write converts
  // it; one that is only moved keeps its bytes.
  m.ETag = nodefile::ETag(mv.content == mv.original ? mv.original : nodefile::ConvertedContent(mv.content));
  m.OldID = node.ID;
  m.OldPath = kind.relative(node.Path);
  m.ChildrenDirs = movedDirs(kind, mv);
  // The lists still hold the paths from before the move, so they are mapped here, after it has
  // succeeded.
  m.Unread = movedPaths(kind, mv, mv.unread);
  m.UnreadNotes = movedPaths(kind, mv, mv.unreadNotes);
  m.RefsRewritten = movedPaths(kind, mv, mv.refsRewritten);
  for (const std::string& p : movedPaths(kind, mv, mv.commented)) m.Effects.DroppedComments.add(p);
  // Clean-ups that failed do not undo the move. Their directories are reported as left in place.
  m.LeftInPlace = kind.leftInPlace(*cleanups, node);
  kind.runSync(m.Effects);
  out.Problems = std::move(*problems);
  return out;
}

#define NODESTORE_MOVE(T)                                                                                         \
  template Result<MoveResult> Move(const Kind<T>&, std::string_view, const Destination&, std::string_view);       \
  template Result<nodeMove> planNodeMove(const Kind<T>&, const tree::Tree&, const tree::Node&,                    \
                                         const tree::Destination&);                                               \
  template platform::Error planFailure(const Kind<T>&, const platform::Error&, const tree::Node&);                \
  template platform::Error childrenDirFailure(const Kind<T>&, const platform::Error&, platform::Error);           \
  template Result<> planRename(const Kind<T>&, const tree::Tree&, nodeMove&, rewriteSet&, const T&);              \
  template T renameOwnRefs(const Kind<T>&, T, const std::vector<std::string>&, std::string_view);                 \
  template Result<refRewrite> planRefRewrite(const Kind<T>&, const std::string&, const std::vector<std::string>&, \
                                             std::string_view);                                                   \
  template Result<> planNoteRefs(const Kind<T>&, nodeMove&, rewriteSet&);                                         \
  template std::pair<std::vector<std::string>, bool> movedRefs(const Kind<T>&, const tree::Move&,                 \
                                                               const std::vector<std::string>&);                  \
  template std::vector<tree::DirRename> movedDirs(const Kind<T>&, const nodeMove&);                               \
  template std::vector<std::string> movedPaths(const Kind<T>&, const nodeMove&, const std::vector<std::string>&);
// Move and its steps are templates defined in this file, so both record types are instantiated
// here for callers elsewhere.
NODESTORE_MOVE(issue::Issue)
NODESTORE_MOVE(knowledge::Note)

}  // namespace dornic::nodestore
