/*
 * Sets up the generic tree for Issues and for Notes by supplying the id, the parent link, the
 * sibling order and the visibility test.
 */
#include "outline/presets.h"

#include "knowledge/note.h"

namespace dornic::outline {

Tree<index::Entry> Issues(std::vector<index::Entry> entries, bool isAll) {
  Tree<index::Entry>::ShownFunc shown;
  // An entry without a category counts as open and stays visible. With isAll the function stays
  // empty, which the tree takes as showing everything.
  if (!isAll) shown = [](const index::Entry& e) { return !e.Category || !config::IsClosed(*e.Category); };
  return NewTree<index::Entry>(
      std::move(entries), [](const index::Entry& e) { return e.ID; },
      [](const index::Entry& e) { return e.ParentID; }, {}, std::move(shown));
}

Tree<index::NoteEntry> Notes(std::vector<index::NoteEntry> notes, bool isBackgroundIncluded) {
  Tree<index::NoteEntry>::ShownFunc shown;
  if (!isBackgroundIncluded) shown = [](const index::NoteEntry& n) { return !knowledge::IsBackground(n.Labels); };
  // Hidden Notes are still passed in; filtering them out beforehand would turn their children into
  // roots.
  return NewTree<index::NoteEntry>(
      std::move(notes), [](const index::NoteEntry& n) { return n.ID; },
      [](const index::NoteEntry& n) { return n.ParentID; },
      [](const index::NoteEntry& a, const index::NoteEntry& b) { return a.ID.compare(b.ID); }, std::move(shown));
}

}  // namespace dornic::outline
