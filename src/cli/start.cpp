// The start command: one Issue claimed together with this worktree's Tree
// lock, every refusal made before anything is written.

#include "cli/start.h"

#include <memory>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/issue_render.h"
#include "cli/lock_output.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/show.h"
#include "cli/writes.h"
#include "ops/errors.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

std::string todoStatus(const config::Config& cfg) {
  return cfg.DefaultStatus(config::Category::Todo).value_or("");
}

output::Error failure(std::string_view code, std::string message, std::string hint) {
  // The message goes in as an argument of "{}", not as the format itself, so a brace in an id or
  // status is printed as it stands.
  output::Error err = output::Errorf(code, "{}", message);
  err.Hint = std::move(hint);
  return err;
}

// The command that lists the children of a group: ids as arguments would
// name the Issues themselves, which --tree refuses.
std::string childrenCommand(const std::string& id) {
  // For the id login this gives "dornic list --tree --parent login".
  return fmt::format("dornic list --{} --{} {}", "tree", "parent", id);
}

// The commands that clear what keeps a todo Issue from being Ready.
std::string notReadyHint(const issue::Readiness& verdict) {
  // Collects one command per cause and joins them in a fixed order: dependencies, open children,
  // holder. An Issue login with a blocking dependency and held by auth gets "dornic dep list
  // login, then dornic show auth". With none of the three causes the hint is empty.
  std::vector<std::string> steps;
  if (!verdict.Blocking.empty()) steps.push_back("dornic dep list " + verdict.ID);
  if (!verdict.OpenChildren.empty()) steps.push_back(childrenCommand(verdict.ID));
  if (!verdict.HeldBy.empty()) steps.push_back("dornic show " + verdict.HeldBy);
  std::string hint;
  for (const std::string& s : steps) hint += (hint.empty() ? "" : ", then ") + s;
  return hint;
}

// The run after the claim: the index refreshed so that the Issue shows its
// new status, then the show output with the lock added.
platform::Result<> emitStarted(app& a, Command& cmd, const std::string& id, const lockData& held) {
  // Runs once the lock is held and the Issue is in doing. A failure from here on reports an error
  // but releases nothing: both stay as they are.
  if (auto refreshed = a.issueIndex->Refresh(); !refreshed) return platform::Fail(indexFailure(refreshed.error()));
  auto shown = showResult(a, cmd, {id}, bodyView{}, std::nullopt);
  if (!shown) return platform::Fail(shown.error());
  output::Result& show = shown->first;
  // showResult returns success even when its argument failed and keeps the failure inside the
  // result. Data would then be empty, so this test must come before the front() calls below.
  if (show.Failure) return platform::Fail(*show.Failure);

  // One id went in and did not fail, so KV and Data hold exactly one element each. Both are
  // unwrapped: start's data is a single object, where show's is an array.
  output::KVRecord record = show.KV->front();
  record.Pairs.push_back({"LOCK", held.Lock});
  record.Pairs.push_back({"TOKEN", held.Token});
  nlohmann::ordered_json data = show.Data->front();
  data["lock"] = held;

  output::Result r;
  r.Kind = "start";
  r.Data = std::move(data);
  r.Text = show.Text + "\n" + lockText(held);
  r.KV = std::vector<output::KVRecord>{std::move(record)};
  return emit(a, cmd, std::move(r));
}

// Goes from tests to writes: resolve the Issue, test whether it can start, test the lock, take the
// lock, then change the Issue's file. Keep this order, since a refusal after Acquire would have to
// undo the lock, which only claimForStart does.
platform::Result<> start(app& a, Command& cmd, const std::string& arg, const std::string& token) {
  auto entry = resolveIssue(a, arg);
  if (!entry) return platform::Fail(entry.error());
  // An Issue already in doing skips every readiness test, so that the
  // session that started it can always resume it.
  const bool isDoing = entry->Category == config::Category::Doing;
  if (!isDoing)
    if (auto refused = refuseUnstartable(a, *entry); !refused) return refused;

  const lock::Worktree wt = lock::ForWorktree(*a.store);
  // An empty token means --token was not given; the Issue's id goes along so that a token kept for
  // it can be used.
  auto session = wt.SessionToken(token, entry->ID);
  if (!session) return platform::Fail(session.error());
  const std::string recordPath = wt.RecordPath();
  // The result of Check is passed on without a test, because what its failure means depends on
  // isDoing, and refuseLock decides that.
  if (auto refused = refuseLock(a.store->Config, recordPath, *entry, isDoing, wt.Check(*session)); !refused)
    return refused;

  auto claim = lock::CurrentClaim(a.store->WorktreeRoot, entry->ID, "");
  if (!claim) return platform::Fail(claim.error());
  claim->Process = holderProcess(a);
  // This can still fail although Check passed, since another session may take the lock in between;
  // hence the same mapping of lock failures as in refuseLock.
  auto acquired = wt.Acquire(*claim, *session, false);
  if (!acquired) return platform::Fail(startLockFailure(recordPath, entry->ID, acquired.error()));
  const auto& [status, isResumed] = *acquired;

  // The file is changed only after the lock is held. An Issue already in doing has nothing to
  // claim, so its file is left alone.
  if (!isDoing)
    if (auto claimed = claimForStart(a, wt, *entry, status.Token, isResumed); !claimed) return claimed;
  // The token shown is the one Acquire returned, which is the one the lock is held with.
  return emitStarted(a, cmd, entry->ID, newLockData(isResumed ? lockResumed : lockAcquired, status, status.Token));
}

}  // namespace

platform::Result<issue::Readiness> readiness(app& a, std::string_view id) {
  auto nodes = issueNodes(a);
  if (!nodes) return platform::Fail(nodes.error());
  for (issue::Readiness& verdict : issue::Ready(*nodes, a.store->Config))
    if (verdict.ID == id) return std::move(verdict);
  return platform::Fail(
      failure(output::CodeConflict, fmt::format("{} has no readiness verdict", id), fmt::format("dornic show {}", id)));
}

platform::Result<> refuseUnstartable(app& a, const index::Entry& entry) {
  const config::Config& cfg = a.store->Config;
  const std::string& id = entry.ID;
  if (entry.Category && config::IsClosed(*entry.Category))
    return platform::Fail(failure(output::CodeInvalid, fmt::format("{} is closed ({})", id, entry.Status),
                                  fmt::format("dornic reopen {} --{} <text>", id, "reason")));
  if (entry.IsStanding)
    return platform::Fail(failure(
        output::CodeInvalid,
        fmt::format("{} is standing: it only groups its children and is never claimed; pick one of them", id),
        childrenCommand(id)));
  if (entry.Category != config::Category::Todo)
    return platform::Fail(failure(
        output::CodeConflict,
        fmt::format("{} is not Ready: status {} is not in the todo category", id, platform::Quote(entry.Status)),
        fmt::format("dornic update {} --{} {}", id, "status", todoStatus(cfg))));
  auto verdict = readiness(a, id);
  if (!verdict) return platform::Fail(verdict.error());
  if (!verdict->IsReady)
    return platform::Fail(failure(output::CodeConflict,
                                  fmt::format("{} is not Ready: {}", id, notReadyReasons(*verdict)),
                                  notReadyHint(*verdict)));
  // Tested here although only the claim needs it, so that a missing doing status is reported
  // before the lock is taken.
  if (!cfg.DefaultStatus(config::Category::Doing))
    return platform::Fail(
        failure(output::CodeInvalid, fmt::format("{}; add one to statuses", ops::ErrNoDoingStatus.Message()), ""));
  return {};
}

platform::Result<> refuseLock(const config::Config& cfg, const std::string& recordPath, const index::Entry& entry,
                              bool isDoing, const platform::Result<lock::Status>& checked) {
  const std::string& id = entry.ID;
  if (!checked) {
    const auto* held = platform::As<lock::HeldError>(checked.error());
    if (!held || !isDoing) return platform::Fail(startLockFailure(recordPath, id, checked.error()));
    output::Error err = failure(output::CodeConflict,
                                fmt::format("{} is already in doing ({}) and the Tree lock is held without your token; "
                                            "if the lock is yours, start it again with its token",
                                            id, entry.Status),
                                fmt::format("dornic start {} --{} <token>", id, "token"));
    err.Path = held->Path;
    return platform::Fail(err);
  }
  if (!isDoing || checked->IsHeld) return {};
  return platform::Fail(failure(
      output::CodeConflict,
      fmt::format("{} is already in doing ({}) and the Tree lock is free; hold the lock, or move the issue back to todo "
                  "to start it again",
                  id, entry.Status),
      fmt::format("dornic lock acquire --{} {}, or dornic update {} --{} {}", "purpose", id, id, "status",
                  todoStatus(cfg))));
}

// Sorts lock failures into three kinds: an unreadable record, a lock held by another session,
// which gets the locked code with a hint and the record's path, and everything else, which is
// returned unchanged.
platform::Error startLockFailure(const std::string& recordPath, std::string_view id, const platform::Error& err) {
  if (platform::Is(err, lock::ErrCorruptRecord)) return corruptLockFailure(recordPath, err);
  if (const auto* held = platform::As<lock::HeldError>(err)) {
    output::Error locked = failure(output::CodeLocked, held->Problem(), startHeldHint(id, *held));
    locked.Path = held->Path;
    return locked;
  }
  return err;
}

std::string startHeldHint(std::string_view id, const lock::HeldError& held) {
  // The first route, resuming with the token, is offered in both cases. A lock that is not stale
  // then refers to the user; a stale one adds the takeover, which is lock acquire with
  // --take-stale followed by start again.
  const std::string resume = fmt::format("dornic start {} --{} <token>", id, "token") + " if the lock is yours";
  if (!held.Status.IsStale) return resume + "; otherwise ask the user";
  return fmt::format("{}, or {}, then dornic start {},{}", resume,
                     fmt::format("dornic lock acquire --{} {} --{}", "purpose", platform::Quote(id), "take-stale"), id,
                     " to take it over");
}

platform::Result<> claimForStart(app& a, const lock::Worktree& wt, const index::Entry& entry, const std::string& token,
                                 bool isResumed) {
  // Changes the Issue's file under the lock just acquired. If that fails, a lock taken by this run
  // is released again, so that a failed start does not leave the worktree locked.
  auto claimed = written(a, issueIDs, opsOf(a).Claim(entry.ID, ""));
  if (claimed) return {};
  // A resumed lock was the session's before this run and stays so.
  if (isResumed) return platform::Fail(claimed.error());
  auto released = wt.Release(token);
  if (released) return platform::Fail(claimed.error());
  // With the release failed as well, both errors are reported, since the lock may still be held
  // and the claim's error alone would hide that.
  return platform::Fail(platform::Join({claimed.error(), released.error()}));
}

std::unique_ptr<Command> newStartCommand(app& a) {
  auto cmd = newCommand("start <id|alias|prefix>", "Claim a Ready Issue and this worktree's Tree lock");
  cmd->Long =
      "Claim one Issue and this worktree's Tree lock in one step, then print the Issue in full, its lock line and "
      "the Lock token.\n\n"
      "The Issue moves to the first status of the doing category, and the lock is held with the Issue's id as its "
      "purpose.\n\n"
      "The token is kept in a file under the git common directory, so that start of the same Issue again, also after "
      "a restart, resumes the lock with the same token, and finish releases it; --token is optional and is used in "
      "place of the kept token.\n\n"
      "Starting an Issue that is already in doing under your own lock resumes the lock and leaves the Issue's file "
      "as it is.\n\n"
      "Every refusal writes nothing and names the command that resolves it: a closed, standing, waiting or not Ready "
      "Issue, an Issue in doing without your lock, a lock record that cannot be read; a lock held by another session "
      "fails locked with exit code 3.\n\n"
      "A lock this session holds under another purpose, as finish --keep-lock leaves it, is resumed for the Issue "
      "with --token, and its kept token moves to the Issue.\n\n"
      "--kv adds LOCK= and TOKEN= to show's record, and --json a \"lock\" object to show's data.";
  cmd->Example =
      "  dornic start login-timeout-race                   # prints the Issue, then the Lock token\n"
      "  dornic start login-timeout-race                   # again after a restart: resumes the lock\n"
      "  dornic start login-timeout-race --kv              # TOKEN= carries the Lock token";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(1);
  // Shared between the flag, which fills it during parsing, and Run, which reads it; both outlive
  // this function.
  auto token = std::make_shared<std::string>();
  cmd->Flags().String("token", token.get(), "",
                      "your token from an earlier start or lock acquire, used in place of the kept one");
  cmd->Run = runE([&a, token](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    auto started = start(a, c, args[0], *token);
    // start returns errors of several kinds, among them the joined pair from claimForStart;
    // turning them into output errors here covers every path at one place.
    if (!started) return platform::Fail(output::AsError(started.error()));
    return {};
  });
  withKV(a, *cmd);
  cmd->ValidArgs = completeIssueIDs(1);
  return cmd;
}

}  // namespace dornic::cli
