#pragma once
// What the frame asks of the services beside it: the caller's ancestor
// processes, the Tree lock's verdict on the run's writes, and the scan of
// Issues changed on other branches. Each is a replaceable function, so a test
// can stand in for the process table, the lock or git.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/result.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::cli {

// One ancestor process of the caller.
struct Process {
  int PID = 0;
  std::string Started;  // the start time, as text
  std::string Name;     // the executable name
};

// The caller's ancestor processes, the parent first; an empty list when the
// process table cannot be read.
extern std::function<std::vector<Process>()> processAncestry;

// Whether an executable only runs commands for another program (a shell, a
// launcher, dornic itself).
extern std::function<bool(std::string_view)> isWrapper;

// The Tree lock's verdict on the run's writes.
struct lockVerdict {
  std::string recordPath;   // this worktree's lock record
  bool isHeld = false;      // another session holds the lock
  std::string heldText;     // then: the record path, ": " and the holder's message
  bool isStale = false;     // then: whether its lock is stale
  platform::Error failure;  // the record could not be read, or renewing failed
  bool isRenewalFailure = false;
};
using writeGroups = std::vector<std::vector<std::string>>;
extern std::function<lockVerdict(const store::Store&, const std::function<std::vector<Process>()>&,
                                 const writeGroups&)>
    checkWrites;

// What the scan of other branches is given and what it finds.
struct elsewhereScan {
  std::string worktreeRoot;
  std::vector<std::string> pathspecs;
  int days = 0;
  std::chrono::system_clock::time_point now;
  std::string openRoot, closedRoot;  // relative to the working-tree root, slash form
};
struct elsewhereReport {
  std::vector<output::ElsewhereEntry> entries;
  std::vector<std::string> warnings;
};
extern std::function<elsewhereReport(const elsewhereScan&)> scanElsewhere;

}  // namespace dornic::cli
