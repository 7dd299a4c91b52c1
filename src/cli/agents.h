#pragma once
// The agents command and the one bridge from a store to the Managed block:
// syncAgentsBlock, which the Note writes and upgrade use as well.

#include <vector>

#include "agents/block.h"
#include "agents/guides.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::cli {

// Sync of the agents package for this store: its working-tree root, the
// configured agents file, the knowledge directory and the block's shape.
// The state answered is the one found before any write.
platform::Result<agents::Status> syncAgentsBlock(const store::Store& st, agents::Mode mode);

// AGENTS.md first when the block lives in another file, then the configured
// guides in their order; write mode appends the missing import lines.
platform::Result<std::vector<agents::Guide>> reachingGuides(const store::Store& st, agents::Mode mode);

}  // namespace dornic::cli
