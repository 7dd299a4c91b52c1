#pragma once
// The seams through which the operation layer lists and resolves nodes: a
// Catalog of Issues, a NoteCatalog of Notes, and two optional capabilities
// of a Catalog that the layer tests for at the moment it needs them (by
// dynamic_cast, never remembered): who holds an Issue name, and the light
// node of every Issue. The index serves all four (IndexCatalog); the
// staging catalog of a batch serves Catalog and the name holders, and the
// layer builds the nodes from List. Where the holder's answer is not clean,
// the layer decides name claims from the loaded tree.

#include <string>
#include <vector>

#include "index/entries.h"
#include "index/notes.h"
#include "issue/readiness.h"
#include "nodestore/kind.h"
#include "platform/error.h"

namespace dornic::ops {

// References are ids, aliases or unique id prefixes; failures answer to
// tree::ErrNotFound, tree::ErrAmbiguous or tree::ErrDuplicate when they are
// one of those, which reference lists tell apart.
class Catalog {
 public:
  virtual ~Catalog() = default;
  virtual platform::Result<std::vector<index::Entry>> List(const index::Filter& filter) = 0;
  virtual platform::Result<index::Entry> Resolve(const std::string& ref) = 0;
};

class NoteCatalog {
 public:
  virtual ~NoteCatalog() = default;
  virtual platform::Result<std::vector<index::NoteEntry>> Notes(bool isRetiredIncluded) = 0;
  virtual platform::Result<index::NoteEntry> ResolveNote(const std::string& ref) = 0;
};

// Optional: who holds an Issue name, and whether the answer covers the whole
// store (Claim.Path working-tree relative).
class holderCatalog {
 public:
  virtual ~holderCatalog() = default;
  virtual platform::Result<nodestore::ClaimAnswer> IssueHolder(const std::string& name) = 0;
};

// Optional: the dependency-graph node of every Issue, closed ones included.
class nodeCatalog {
 public:
  virtual ~nodeCatalog() = default;
  virtual platform::Result<std::vector<issue::Node>> IssueNodes() = 0;
};

}  // namespace dornic::ops
