#pragma once
// Linked copies: one node file under two names of one id, as a move killed
// between its link and its removal leaves it. Left alone, the next
// replacement of either name splits them into two files of one id, and the
// node drops out of every command as a duplicate; so a write removes the
// other name first, and check's heal removes one of the two.

#include <optional>
#include <string>

#include "nodestore/kind.h"
#include "nodestore/written.h"
#include "platform/error.h"

namespace dornic::nodestore {

// Removes the other names of the node file at path, which is about to be
// replaced, where it has more than one; the caller holds the write lock.
// The tree is loaded only then. On a file system that cannot remove (a
// batch's staging overlay) a linked file fails with check's linked-copy
// text, naming the other name.
template <class T>
platform::Result<> dropLinkedCopies(const Kind<T>& kind, const std::string& path, std::string_view id);

// Removes one name of a linked copy under the write lock: the one outside
// the node's home root, else the one the walk dropped. Answers the name
// that stays as a Written, or nothing when the two are no longer one file.
template <class T>
platform::Result<std::optional<Written>> HealLinkedCopy(const Kind<T>& kind, const tree::LinkedCopy& copy);

}  // namespace dornic::nodestore
