#pragma once
// A node file as the tree sees it, and a second name of the same file that a
// walk drops.

#include <string>
#include <vector>

namespace dornic::tree {

// One node file: ID is the file name less ".md"; Path the root joined with
// the children directories of the node's ancestors and the file name,
// cleaned; ParentID the id of the node whose children directory holds the
// file ("" directly in a root); Aliases as loading fills them (a walk leaves
// them empty).
struct Node {
  std::string ID;
  std::string Path;
  std::string ParentID;
  std::vector<std::string> Aliases;

  bool operator==(const Node&) const = default;
};

// A node file that is the very file of an earlier node of the same id under
// another name (a move stopped after linking the new name and before
// removing the old one). Node is the dropped name as walked; Of is the path
// of the node that stays.
struct LinkedCopy {
  tree::Node Node;
  std::string Of;

  bool operator==(const LinkedCopy&) const = default;
};

}  // namespace dornic::tree
