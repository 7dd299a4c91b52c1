// Landing a staged batch: the overlay's changes as one plan of the node
// tree, so the batch lands all or none. Every step checks what the batch
// believed the disk held; the first failure rolls the applied steps back.

#include <memory>

#include <fmt/format.h>

#include "nodestore/recover.h"
#include "platform/path.h"
#include "stage/overlay.h"

namespace dornic::stage {

using platform::Fail;

namespace {

// A clean-up that stopped because its directory no longer exists: another
// clean-up of the same landing removed it.
bool isGoneDir(const platform::Error& warning) {
  return platform::As<tree::CleanupError>(warning) && platform::Is(warning, platform::ErrNotExist);
}

}  // namespace

tree::Plan Overlay::Plan() const {
  tree::Plan plan;
  for (const std::string& path : order_) {
    const stagedFile& f = files_.at(path);
    if (f.isNew) {
      plan.AddCreate(path, f.data);
      continue;
    }
    const std::string& before = f.movedFrom.empty() ? path : f.movedFrom;
    plan.AddRewrite({before, originals_.at(before), f.data});
    if (f.movedFrom.empty()) continue;
    plan.AddMove(f.movedFrom, path);
    if (std::string root = issueRootOf(f.movedFrom); !root.empty())
      plan.emptiedDirsCleanup(platform::Dir(f.movedFrom), root);
  }
  return plan;
}

Result<std::vector<platform::Error>> Overlay::Land(std::size_t operations) const {
  tree::Plan plan = Plan();
  const nodestore::WriteSite site = nodestore::SiteOf(store_);
  auto lock = nodestore::LockWrites(site);
  if (!lock) return Fail(lock.error());
  plan.Journaled(lock->journalPath(), fmt::format("{} operations", operations), nodestore::NodeRootsOf(site));
  auto warnings = plan.Apply();
  if (warnings) std::erase_if(*warnings, isGoneDir);
  return warnings;
}

}  // namespace dornic::stage
