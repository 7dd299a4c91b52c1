#pragma once
// The lock part of finish: the Tree lock released through the session's
// token, or kept, and what the lock line says about it. It never fails: a
// lock it cannot free becomes a note on the lock line and, for a record or
// kept token it cannot read, a warning.

#include <optional>
#include <string>

#include "cli/app.h"
#include "cli/lock_output.h"
#include "lock/locks.h"
#include "output/result.h"

namespace dornic::cli {

struct finishLockOutcome {
  lockData data;  // its token set only when --keep-lock finds the lock held by the session's token
  std::string note;     // appended to the lock line; empty for none
  std::string warning;  // one warning of the run; empty for none
};

// Releases this worktree's lock with --token or the token kept for the
// Issue id, or with isKeepLock only reads it.
finishLockOutcome finishLock(const lock::Worktree& wt, const std::string& id, const std::string& token, bool isKeepLock);

// The Issue to work on next.
struct finishNext {
  std::string id, title;
};

// The result of a finish: the close text, then the lock line, the token line
// when the lock is kept with its token, and the next Issue. closeData is the
// close's record of the Issue.
output::Result finishResult(const std::string& closeText, const nlohmann::ordered_json& closeData,
                            const finishLockOutcome& held, const std::optional<finishNext>& next);

}  // namespace dornic::cli
