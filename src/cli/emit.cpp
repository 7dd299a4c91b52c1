#include "cli/emit.h"

#include <fmt/format.h>

namespace dornic::cli {

platform::Result<> emit(app& a, cmdline::Command& cmd, output::Result result) {
  if (a.isKV && !result.KV) return platform::Fail(output::UsageErrorf("{} does not support --kv", cmd.CommandPath()));
  if (result.Failure) result.Failure = result.Failure->WithCommand(cmd.CommandPath());

  std::vector<std::string> warnings;
  for (const diagnose::Finding& f : a.indexWarnings) warnings.push_back(f.String());
  warnings.insert(warnings.end(), a.writeWarnings.begin(), a.writeWarnings.end());
  if (std::string lock = lockWarning(a); !lock.empty()) warnings.push_back(std::move(lock));
  warnings.insert(warnings.end(), result.Warnings.begin(), result.Warnings.end());
  result.Warnings = std::move(warnings);

  if (auto r = a.renderer->Render(result); !r) return r;
  if (result.Failure) return platform::Fail(output::Rendered(*result.Failure));
  return {};
}

std::string lockWarning(app& a) {
  if (a.writes.empty() || a.isLockExempt || !a.store) return "";
  const lockVerdict v = checkWrites(*a.store, [&a] { return callerAncestry(a); }, a.writes);
  if (v.failure) {
    std::string reason = v.failure.Message();
    if (const std::string prefix = v.recordPath + ": "; reason.starts_with(prefix)) reason.erase(0, prefix.size());
    if (v.isRenewalFailure) return fmt::format("{}: the lock's heartbeat was not renewed: {}", v.recordPath, reason);
    return fmt::format("{}: the lock record cannot be read: {}; see dornic lock status", v.recordPath, reason);
  }
  if (!v.isHeld) return "";
  if (v.isStale)
    return v.heldText +
           "; another session's stale lock holds this worktree: the write landed, ask the user before writing more or "
           "taking it over";
  return v.heldText + "; another session holds this worktree: the write landed, ask the user before writing more";
}

const std::vector<Process>& callerAncestry(app& a) {
  if (!a.isAncestryRead) {
    a.ancestry = processAncestry();
    a.isAncestryRead = true;
  }
  return a.ancestry;
}

std::optional<Process> holderProcess(app& a) {
  for (const Process& p : callerAncestry(a))
    if (!isWrapper(p.Name)) return p;
  return std::nullopt;
}

output::Result addElsewhere(app& a, output::Result result, bool isSkipped, const std::vector<std::string>& pathspecs) {
  if (isSkipped || a.isKV || pathspecs.empty() || !a.store) return result;
  elsewhereScan scan;
  scan.worktreeRoot = a.store->WorktreeRoot;
  scan.pathspecs = pathspecs;
  scan.days = a.store->Config.Elsewhere.Days;
  scan.now = std::chrono::system_clock::now();
  scan.openRoot = store::RelativePath(a.store->WorktreeRoot, a.store->IssuesDir()).path;
  scan.closedRoot = store::RelativePath(a.store->WorktreeRoot, a.store->IssuesClosedDir()).path;
  elsewhereReport found = scanElsewhere(scan);
  result.Elsewhere = std::move(found.entries);
  result.Warnings.insert(result.Warnings.end(), found.warnings.begin(), found.warnings.end());
  return result;
}

}  // namespace dornic::cli
