#pragma once
// The two outlines the program draws: Issues and Notes of the index.

#include <vector>

#include "index/entries.h"
#include "index/notes.h"
#include "outline/tree.h"

namespace dornic::outline {

// Siblings in the given (the index's) order; a closed Issue (done or
// dropped) is hidden, with its subtree, unless isAll is set.
Tree<index::Entry> Issues(std::vector<index::Entry> entries, bool isAll);

// Siblings sorted stably by id in byte order; a Note labelled exactly
// "background" is hidden, with its subtree, unless isBackgroundIncluded.
Tree<index::NoteEntry> Notes(std::vector<index::NoteEntry> notes, bool isBackgroundIncluded);

}  // namespace dornic::outline
