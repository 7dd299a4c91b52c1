#pragma once
// What the frame asks of the services beside it: the caller's ancestor
// processes, the Tree lock's check of the run's writes, and the scan of
// Issues changed on other branches. Each is a replaceable function, so a test
// can stand in for the process table, the lock or git.

#include <functional>
#include <optional>
#include <vector>

#include "elsewhere/elsewhere.h"
#include "lock/locks.h"
#include "proc/ancestry.h"
#include "store/store.h"

namespace dornic::cli {

using Process = proc::Process;

// The caller's ancestor processes, the parent first; an empty list when the
// process table cannot be read. proc::Ancestry in every run.
extern std::function<std::vector<Process>()> processAncestry;

// The Tree lock's check of the run's writes: the lock of another session to
// warn about, nothing, or a failure of reading the record or renewing its
// heartbeat. CheckWrites of this worktree's lock in every run.
extern std::function<platform::Result<std::optional<lock::HeldError>>(const store::Store&, const lock::ChainFunc&,
                                                                      const lock::WriteGroups&)>
    checkWrites;

// The scan of other branches; elsewhere::Scan in every run.
extern std::function<elsewhere::Report(const elsewhere::Options&)> scanElsewhere;

}  // namespace dornic::cli
