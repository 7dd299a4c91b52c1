#pragma once
// The index as the operation layer's catalog: Issues and Notes listed and
// resolved from it, with both optional capabilities. Each call reads in a
// snapshot of its own. The index must outlive the adapter.

#include "index/index.h"
#include "ops/catalog.h"

namespace dornic::ops {

class IndexCatalog final : public Catalog, public NoteCatalog, public holderCatalog, public nodeCatalog {
 public:
  explicit IndexCatalog(index::Index& ix) : ix_(ix) {}
  platform::Result<std::vector<index::Entry>> List(const index::Filter& filter) override;
  platform::Result<index::Entry> Resolve(const std::string& ref) override;
  platform::Result<std::vector<index::NoteEntry>> Notes(bool isRetiredIncluded) override;
  platform::Result<index::NoteEntry> ResolveNote(const std::string& ref) override;
  platform::Result<nodestore::ClaimAnswer> IssueHolder(const std::string& name) override;
  platform::Result<std::vector<issue::Node>> IssueNodes() override;

 private:
  index::Index& ix_;
};

}  // namespace dornic::ops
