/*
 * Forwards each catalog call to the index function of the same name, on the one index held by
 * reference. Answers and errors pass through as they come, except that IssueHolder repacks its
 * answer for the node store.
 */
#include "ops/indexcatalog.h"

#include "index/nodes.h"
#include "index/resolve.h"

namespace dornic::ops {

using platform::Fail;
using platform::Result;

Result<std::vector<index::Entry>> IndexCatalog::List(const index::Filter& filter) { return index::List(ix_, filter); }

Result<index::Entry> IndexCatalog::Resolve(const std::string& ref) { return index::Resolve(ix_, ref); }

Result<std::vector<index::NoteEntry>> IndexCatalog::Notes(bool isRetiredIncluded) {
  return index::Notes(ix_, isRetiredIncluded);
}

Result<index::NoteEntry> IndexCatalog::ResolveNote(const std::string& ref) { return index::ResolveNote(ix_, ref); }

Result<nodestore::ClaimAnswer> IndexCatalog::IssueHolder(const std::string& name) {
  auto held = index::IssueHolder(ix_, name);
  if (!held) return Fail(held.error());
  // The two flags go in by position, so their order must follow ClaimAnswer's fields.
  return nodestore::ClaimAnswer{std::move(held->claim), held->isFound, held->isClean};
}

Result<std::vector<issue::Node>> IndexCatalog::IssueNodes() { return index::IssueNodes(ix_); }

}  // namespace dornic::ops
