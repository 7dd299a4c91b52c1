#pragma once
// The steps of start: the refusals of an Issue that cannot be started and of
// a lock that stands in the way, the failure of a lock error, and the claim
// that gives a newly taken lock back when it fails.

#include <string>
#include <string_view>

#include "cli/app.h"
#include "config/config.h"
#include "index/entries.h"
#include "issue/readiness.h"
#include "lock/locks.h"
#include "output/error.h"

namespace dornic::cli {

// The refusal of an Issue that is not in doing, checked in this order:
// closed, standing, not in the todo category, not Ready, no doing status.
// A failure to judge readiness is returned as it is.
platform::Result<> refuseUnstartable(app& a, const index::Entry& entry);

// The readiness verdict of the Issue id.
platform::Result<issue::Readiness> readiness(app& a, std::string_view id);

// The refusal that the lock check's answer gives: an unreadable record or
// another session's lock; for an Issue already in doing, any lock that is
// not held by the session's token.
platform::Result<> refuseLock(const config::Config& cfg, const std::string& recordPath, const index::Entry& entry,
                              bool isDoing, const platform::Result<lock::Status>& checked);

// A lock error as start reports it: a corrupt record, another session's
// lock (locked, exit code 3), else err unchanged.
platform::Error startLockFailure(const std::string& recordPath, std::string_view id, const platform::Error& err);

// "dornic start ID --token <token> if the lock is yours", and then what to
// do when it is not: ask the user, or, for a stale lock, take it over.
std::string startHeldHint(std::string_view id, const lock::HeldError& held);

// Moves the Issue to the first doing status. When that fails under a lock
// this run took, the lock is released again (token is its clear token);
// a failed release is joined after the claim's failure.
platform::Result<> claimForStart(app& a, const lock::Worktree& wt, const index::Entry& entry, const std::string& token,
                                 bool isResumed);

}  // namespace dornic::cli
