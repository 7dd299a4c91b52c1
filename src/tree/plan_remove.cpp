/*
 * Plans the deletion of a childless node: its file, the linked copies of that file and the empty
 * children directories belonging to either. Refusals come back while planning, which only reads
 * the disk; the queued steps act once the caller applies the plan. Planning also collects the
 * roots where a removal may empty directories, and turns them into clean-ups at the end.
 */
#include "tree/plan_remove.h"

#include <algorithm>

#include <fmt/format.h>

#include "nodefile/fileinfo.h"
#include "nodefile/fs.h"
#include "platform/path.h"
#include "tree/plan_move.h"
#include "tree/tree.h"

namespace dornic::tree {

using platform::Fail;
using platform::Result;

// Kind "an issue", node x and Count 2 give "issue x has 2 child issues; remove or move them
// first". The plural only appends an "s" to the noun.
std::string ChildrenError::Message() const {
  std::string noun = bareNoun(Kind);
  std::string count = Count == 1 ? "1 child " + noun : fmt::format("{} child {}s", Count, noun);
  return fmt::format("{} {} has {}; remove or move them first", noun, Node.ID, count);
}

std::string ChildrenDirError::Message() const {
  std::string count = Entries == 1 ? "1 entry" : fmt::format("{} entries", Entries);
  return fmt::format("the {}'s children directory still holds {}; remove them first", bareNoun(Kind), count);
}

// The first root in tree order that strictly contains path wins and comes back cleaned, so it can
// be compared with other cleaned roots; fallback is returned as given.
std::string rootBelow(const Tree& tree, const std::string& path, const std::string& fallback) {
  for (const std::string& root : tree.Roots())
    if (isBelowRoot(path, root)) return platform::Clean(root);
  return fallback;
}

namespace {

// Whether dir is an empty directory to remove: a missing dir, or a path that
// is no directory, is neither removed nor refused.
Result<bool> checkChildrenDir(nodefile::FS& fs, const std::string& dir, const std::string& kind) {
  auto st = fs.Stat(dir);
  if (!st) {
    if (platform::IsAbsent(st.error())) return false;
    return Fail(platform::Error::Make<ChildrenDirStatusError>(dir, st.error()));
  }
  if (!st->IsDir()) return false;
  // This is a snapshot: an entry added before the plan is applied makes the directory's removal
  // step fail, and the plan rolls back.
  auto entries = fs.ReadDir(dir);
  if (!entries) return Fail(platform::Error::Make<ChildrenDirStatusError>(dir, entries.error()));
  if (entries->empty()) return true;
  return Fail(platform::Error::Make<ChildrenDirError>(dir, static_cast<int>(entries->size()), kind));
}

// Adds a removal step for each empty children directory of the node file at
// path (lying in fromRoot), in root order, and answers the cleaned roots
// where it found one.
Result<std::vector<std::string>> planChildrenDirs(Removal& removal, const Tree& tree, const std::string& path,
                                                  const std::string& fromRoot, const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& root : tree.Roots()) {
    std::string dir = mirrorPath(ChildrenDir(path), fromRoot, root);
    auto empty = checkChildrenDir(tree.fs(), dir, kind);
    // Steps for earlier roots may already be queued in removal here; PlanRemove returns the error
    // and drops them with it.
    if (!empty) return Fail(empty.error());
    if (!*empty) continue;
    removal.ChildrenDirs.push_back(dir);
    removal.Plan.removeDirStep(dir);
    found.push_back(platform::Clean(root));
  }
  return found;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

Result<Removal> PlanRemove(const Tree& tree, const std::string& id, const std::string& kind) {
  auto node = lookupExact(tree, id);
  if (!node) return Fail(node.error());
  if (auto children = tree.ChildrenOf(node->ID); !children.empty())
    return Fail(platform::Error::Make<ChildrenError>(*node, static_cast<int>(children.size()), kind));

  Removal removal;
  removal.Node = *node;
  const std::string nodeRoot = tree.rootOf(*node);
  const std::string nodeDir = platform::Dir(node->Path);

  auto toClean = planChildrenDirs(removal, tree, node->Path, nodeRoot, kind);
  if (!toClean) return Fail(toClean.error());
  // The node's root is needed even without a children directory there, since deleting the file can
  // itself empty nodeDir. A root listed twice does no harm: toClean is only searched.
  toClean->push_back(nodeRoot);

  // Completed before any removal step is queued, because each step takes the full list to find a
  // surviving name to link back to.
  std::vector<std::string> names{node->Path};
  std::vector<const LinkedCopy*> copies;
  for (const LinkedCopy& copy : tree.LinkedCopies()) {
    if (copy.Of != node->Path) continue;
    copies.push_back(&copy);
    names.push_back(copy.Node.Path);
  }

  struct extraCleanup {
    std::string dir, root;
    bool operator==(const extraCleanup&) const = default;
  };
  std::vector<extraCleanup> extras;
  for (const LinkedCopy* copy : copies) {
    const std::string& path = copy->Node.Path;
    const std::string copyRoot = rootBelow(tree, path, nodeRoot);
    const std::string copyDir = platform::Dir(path);
    if (copyDir == mirrorPath(nodeDir, nodeRoot, copyRoot)) {
      // The node's own children directories already cover this place.
      toClean->push_back(copyRoot);
    } else {
      auto found = planChildrenDirs(removal, tree, path, copyRoot, kind);
      if (!found) return Fail(found.error());
      for (const std::string& root : tree.Roots()) {
        std::string clean = platform::Clean(root);
        // The copy's own root loses a file; another root matters only where an empty children
        // directory goes.
        if (clean == copyRoot || contains(*found, clean))
          extras.push_back({mirrorPath(copyDir, copyRoot, clean), clean});
      }
    }
    removal.LinkedCopies.push_back(path);
    removal.Plan.removeFileStep(path, names, true, removal.expected_);
  }
  // The node's file goes last, so undo restores it first. With node file A and copy B, B is
  // removed, then A; undoing finds B gone and writes A from its bytes, then links B to A. All
  // these steps share expected_, so bytes set there before the plan runs bind each of them.
  removal.Plan.removeFileStep(node->Path, names, false, removal.expected_);

  std::vector<extraCleanup> cleanups;
  for (const std::string& root : tree.Roots()) {
    std::string clean = platform::Clean(root);
    if (contains(*toClean, clean)) cleanups.push_back({mirrorPath(nodeDir, nodeRoot, clean), clean});
  }
  // Copies lying in the same directory yield equal entries; each pair of directory and root is
  // cleaned once.
  for (const extraCleanup& extra : extras)
    if (std::find(cleanups.begin(), cleanups.end(), extra) == cleanups.end()) cleanups.push_back(extra);
  for (const extraCleanup& c : cleanups) removal.Plan.emptiedDirsCleanup(c.dir, c.root);
  return removal;
}

}  // namespace dornic::tree
