#pragma once
// The steps of the lock group that its commands share: the token a run
// presents, the hints of a lock held by another session, and the results
// of a failed lock operation and of status.

#include <string>
#include <string_view>

#include "cli/app.h"
#include "lock/locks.h"
#include "output/result.h"

namespace dornic::cli {

// --token when given; else, when a process of the caller's ancestry is the
// record's holder process, the kept token matching the record (empty when
// none matches). A kept token file that cannot be read is the failure.
platform::Result<std::string> presentedToken(app& a, const lock::Worktree& wt, const std::string& token);

// "dornic lock acquire --purpose PURPOSE", the purpose quoted, when a token
// is kept for purpose; empty otherwise.
std::string keptResumeCommand(const lock::Worktree& wt, const std::string& purpose);

// The hint for a lock that another session holds, naming the resume command
// when a token is kept for the lock's purpose and, for a stale lock, the
// take-over with takeOverPurpose (already quoted or a placeholder).
std::string heldLockHint(const lock::Worktree& wt, const lock::Status& held, std::string_view takeOverPurpose);

// The lock's data and its pairs beside the failure: no text, one KV record
// whose status is the failure's code.
output::Result failedLockResult(std::string_view state, const lock::Status& status, const output::Error& failure);

// This worktree's state in the overview: held, stale, invalid or
// unreadable; any other reads free.
std::string ownLockState(const lock::Overview& overview);

// This worktree's lock from the overview, with its own record problems as
// warnings.
output::Result ownLockResult(const lock::Overview& overview);

// Every held lock, then every orphaned record, with every record problem as
// a warning.
output::Result allLocksResult(const lock::Overview& overview);

}  // namespace dornic::cli
