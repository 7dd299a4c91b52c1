/*
 * Gives the three replaceable functions their default targets: two forward straight to a library
 * function, while checkWrites looks up the lock of the given store's worktree at each call.
 */
#include "cli/services.h"

namespace dornic::cli {

std::function<std::vector<Process>()> processAncestry = proc::Ancestry;

std::function<platform::Result<std::optional<lock::HeldError>>(const store::Store&, const lock::ChainFunc&,
                                                              const lock::WriteGroups&)>
    checkWrites = [](const store::Store& st, const lock::ChainFunc& chain, const lock::WriteGroups& writes) {
      return lock::ForWorktree(st).CheckWrites(chain, writes);
    };

std::function<elsewhere::Report(const elsewhere::Options&)> scanElsewhere = elsewhere::Scan;

}  // namespace dornic::cli
