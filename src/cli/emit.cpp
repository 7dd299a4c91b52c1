/*
 * Prints a command's result together with the warnings the run left on app: recovery, journal,
 * index, write and lock warnings, then the result's own. A command calls emit last, after its
 * writes are recorded, because lockWarning checks those records and emit gives up the write lock
 * before rendering. The caller's process chain is read once and kept on app. addElsewhere has to
 * run before emit, as it extends the Result that emit consumes.
 */
#include "cli/emit.h"

#include <algorithm>

#include <fmt/format.h>

#include "tree/journal.h"

namespace dornic::cli {

platform::Result<> emit(app& a, cmdline::Command& cmd, output::Result result) {
  if (a.isKV && !result.KV) return platform::Fail(output::UsageErrorf("{} does not support --kv", cmd.CommandPath()));
  if (result.Failure) result.Failure = result.Failure->WithCommand(cmd.CommandPath());

  std::vector<std::string> warnings = a.recoveryWarnings;
  // Rollbacks made as a write took the lock, and journals left behind.
  for (std::string& w : tree::TakeJournalWarnings()) {
    std::string text = a.store ? a.store->WithoutRoot(w) : std::move(w);
    // Compared after the store's root is cut from the text, so the same warning is not listed
    // twice.
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(std::move(text));
  }
  for (const diagnose::Finding& f : a.indexWarnings) warnings.push_back(f.String());
  warnings.insert(warnings.end(), a.writeWarnings.begin(), a.writeWarnings.end());
  if (std::string lock = lockWarning(a); !lock.empty()) warnings.push_back(std::move(lock));
  warnings.insert(warnings.end(), result.Warnings.begin(), result.Warnings.end());
  result.Warnings = std::move(warnings);

  // The writes are done: the output, which may block on a full pipe, is
  // written without the store's write lock.
  a.heldWrites.reset();
  if (auto r = a.renderer->Render(result); !r) {
    // A change that stands is not undone for want of its output: the
    // failure says it was made, so it is not run again.
    if (!a.isChanged) return r;
    return platform::Fail(platform::Wrapped(
        fmt::format("the change was made; writing its output failed: {}", r.error().Message()), {r.error()}));
  }
  // The failure was already printed as part of the result, so it goes back wrapped by Rendered.
  if (result.Failure) return platform::Fail(output::Rendered(*result.Failure));
  return {};
}

std::string lockWarning(app& a) {
  if (a.writes.empty() || a.isLockExempt || !a.store) return "";
  // The ancestry is passed as a callback, so the processes are read only if checkWrites asks for
  // them.
  auto checked = checkWrites(*a.store, [&a] { return callerAncestry(a); }, a.writes);
  if (!checked) {
    const std::string recordPath = lock::ForWorktree(*a.store).RecordPath();
    std::string reason = checked.error().Message();
    // Both formats below start with the record's path; cutting it from the reason keeps it from
    // appearing twice.
    if (const std::string prefix = recordPath + ": "; reason.starts_with(prefix)) reason.erase(0, prefix.size());
    if (platform::As<lock::RenewalError>(checked.error()))
      return fmt::format("{}: the lock's heartbeat was not renewed: {}", recordPath, reason);
    return fmt::format("{}: the lock record cannot be read: {}; see dornic lock status", recordPath, reason);
  }
  if (!*checked) return "";
  const lock::HeldError& held = **checked;
  if (held.Status.IsStale)
    return held.Message() +
           "; another session's stale lock holds this worktree: the write landed, ask the user before writing more or "
           "taking it over";
  return held.Message() + "; another session holds this worktree: the write landed, ask the user before writing more";
}

const std::vector<Process>& callerAncestry(app& a) {
  if (!a.isAncestryRead) {
    a.ancestry = processAncestry();
    a.isAncestryRead = true;
  }
  return a.ancestry;
}

std::optional<Process> holderProcess(app& a) {
  return proc::Anchor(callerAncestry(a));
}

output::Result addElsewhere(app& a, output::Result result, bool isSkipped, const std::vector<std::string>& pathspecs) {
  if (isSkipped || a.isKV || pathspecs.empty() || !a.store) return result;
  elsewhere::Options opts;
  opts.WorktreeRoot = a.store->WorktreeRoot;
  opts.Pathspecs = pathspecs;
  opts.Days = a.store->Config.Elsewhere.Days;
  opts.Now = std::chrono::system_clock::now();
  opts.Roots.Open = store::RelativePath(a.store->WorktreeRoot, a.store->IssuesDir()).path;
  opts.Roots.Closed = store::RelativePath(a.store->WorktreeRoot, a.store->IssuesClosedDir()).path;
  // Waits for the branches only when the scan asks for them.
  if (a.branches) opts.Branches = [&a] { return a.branches->Wait(); };
  elsewhere::Report found = scanElsewhere(opts);
  result.Elsewhere = std::move(found.Entries);
  result.Warnings.insert(result.Warnings.end(), found.Warnings.begin(), found.Warnings.end());
  return result;
}

}  // namespace dornic::cli
