// The lock group: acquire, break, check, release, status and touch of this
// worktree's Tree lock, their failures, hints and exit codes.

#include "cli/lock.h"

#include <memory>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/lock_output.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "output/render.h"
#include "platform/format.h"

namespace dornic::cli {

namespace {

// Builds the lock command group, whose subcommands each run one operation of lock::Worktree and
// render its answer. lockSubcommand gives each of them its own flag storage and the shared setup.
// touch, release and check first get their token from presentedToken, while acquire asks
// SessionToken for the one kept under its purpose. Their answers and that of break go to emitLock,
// which turns a held or not-held error into a rendered failure and returns other errors. status
// reads an Overview instead, where a bad record is a warning and not a failure.
std::string lines(std::initializer_list<std::string_view> items) {
  std::string out;
  for (std::string_view l : items) {
    // Tests the text and not the position: an empty item in the middle makes a blank line, so "a",
    // "", "b" give "a\n\nb", but empty items at the front add nothing.
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// The flag values of one subcommand, kept alive by its body.
struct lockFlags {
  // A subcommand binds only the fields it has flags for; the others keep these defaults, so a body
  // must not read a field that its addFlags leaves unbound.
  std::string purpose, holder, token;
  bool isTakeStale = false;
  bool isAll = false;
};

using lockBody = std::function<platform::Result<>(Command&, const lockFlags&)>;

std::unique_ptr<Command> lockSubcommand(app& a, std::string use, std::string shortHelp, std::string longHelp,
                                        std::string example, const std::function<void(Command&, lockFlags&)>& addFlags,
                                        lockBody body) {
  auto cmd = newCommand(std::move(use), std::move(shortHelp));
  cmd->Long = std::move(longHelp);
  cmd->Example = std::move(example);
  cmd->Args = cmdline::NoArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "store";
  auto flags = std::make_shared<lockFlags>();
  // addFlags may be null, as it is for break, which has no flags of its own. It runs once, right
  // here, while body is kept for the run.
  if (addFlags) addFlags(*cmd, *flags);
  // Holds flags by shared pointer because the flag set keeps raw pointers into it; the closure
  // must own the object for as long as the command can run.
  cmd->Run = runE([flags, body = std::move(body)](Command& c, const std::vector<std::string>&) { return body(c, *flags); });
  withKV(a, *cmd);
  return cmd;
}

// Shared by touch, release and check. acquire binds the same field itself, because its token
// replaces a kept one and its help text says so.
void addTokenFlag(Command& cmd, lockFlags& f, std::string usage) {
  cmd.Flags().String("token", &f.token, "", std::move(usage));
}

const std::string tokenUsage = "the token acquire returned; not needed under the holder process";

// Inserts the purpose as it stands, so the caller must quote it first. acquire passes a quoted
// purpose; check has none and passes "<purpose>", which gives: dornic lock acquire --purpose
// <purpose> --take-stale to take it over.
std::string takeOverText(std::string_view takeOverPurpose) {
  return fmt::format("dornic lock acquire --{} {} --{}", "purpose", takeOverPurpose, "take-stale") + " to take it over";
}

}  // namespace

// The token that touch, release and check present: --token, else the kept
// token of a lock whose holder process is among the caller's ancestors.
platform::Result<std::string> presentedToken(app& a, const lock::Worktree& wt, const std::string& token) {
  // A token given by hand wins and is not checked here; the operation that receives it decides
  // whether it fits.
  if (!token.empty()) return token;
  auto current = wt.Read();
  // No readable record, no held lock or no recorded process all give an empty token instead of an
  // error, which leaves the verdict to the operation that follows. An empty string therefore means
  // no token to present.
  if (!current || !current->IsHeld || !current->Record.Process) return std::string();
  // Without this test any process in the worktree could use the kept token. Only a caller running
  // under the recorded holder process gets it.
  if (!current->HeldBy(callerAncestry(a))) return std::string();
  return wt.KeptToken(*current);
}

// "dornic lock acquire --purpose PURPOSE" when a token is kept for purpose,
// else empty.
std::string keptResumeCommand(const lock::Worktree& wt, const std::string& purpose) {
  // The empty first argument means no token was presented, so only one kept for this purpose can
  // come back. A failed lookup counts as none, because the result only feeds a hint.
  auto kept = wt.SessionToken("", purpose);
  if (!kept || kept->empty()) return "";
  // Quoting keeps a purpose with spaces a single argument when the command is pasted into a shell.
  return fmt::format("dornic lock acquire --{} {}", "purpose", platform::Quote(purpose));
}

std::string heldLockHint(const lock::Worktree& wt, const lock::Status& held, std::string_view takeOverPurpose) {
  // Looks under the purpose in the lock's record, not the caller's: a kept token for that purpose
  // suggests that the lock belongs to an earlier run of this session.
  const std::string resume = keptResumeCommand(wt, held.Record.Purpose);
  // Only a stale lock gets the --take-stale command in its hint. For a live one the advice is to
  // resume it if a token is kept, and otherwise to ask the user.
  if (held.IsStale) {
    if (!resume.empty()) return resume + " to resume it, or " + takeOverText(takeOverPurpose);
    return takeOverText(takeOverPurpose);
  }
  if (!resume.empty()) return resume + " if the lock is yours; otherwise ask the user";
  return "dornic lock status; ask the user before taking it over";
}

// Carries the lock's data and the failure in one result, so that a caller still sees who holds the
// lock. Text stays empty here, unlike in lockResult.
output::Result failedLockResult(std::string_view state, const lock::Status& status, const output::Error& failure) {
  // The empty token keeps any Lock token out of failure output.
  const lockData data = newLockData(state, status, "");
  // The second field of the record is the failure's code; lockResult leaves it empty for success.
  // The hint pairs are appended after the lock's own pairs.
  output::KVRecord record{lockPairs(data), failure.Code};
  for (output::KVPair& p : output::ErrorHintPairs(failure)) record.Pairs.push_back(std::move(p));
  output::Result r;
  r.Kind = "lock";
  r.Data = nlohmann::ordered_json(data);
  r.KV = std::vector<output::KVRecord>{std::move(record)};
  r.Failure = failure;
  return r;
}

// The success form, with the same data rendered three ways. The token appears only if the caller
// put it into data.
output::Result lockResult(const lockData& data) {
  output::Result r;
  r.Kind = "lock";
  r.Data = nlohmann::ordered_json(data);
  r.Text = lockText(data);
  r.KV = std::vector<output::KVRecord>{{lockPairs(data), ""}};
  return r;
}

// Renders the answer of one lock operation, or returns the failure that the
// run renders alone.
platform::Result<> emitLock(app& a, Command& cmd, const lock::Worktree& wt, std::string_view state,
                            const platform::Result<lock::Status>& answer, const std::string& token,
                            std::string_view takeOverPurpose) {
  if (!answer) {
    const platform::Error& err = answer.error();
    // held points into the error inside answer, so it is valid only as long as answer is, which
    // covers this whole call.
    if (const auto* held = platform::As<lock::HeldError>(err)) {
      std::string hint;
      // The arguments tell which advice fits. A takeOverPurpose comes from acquire and check,
      // where taking over may be an option. Otherwise a token that was presented did not match, so
      // asking for one again would not help, and only without a token is --token suggested.
      if (!takeOverPurpose.empty())
        hint = heldLockHint(wt, held->Status, takeOverPurpose);
      else if (!token.empty())
        hint = "dornic lock status";
      else
        hint = "dornic lock status; pass --token <token> if the lock is yours";
      output::Error failure = output::Errorf(output::CodeLocked, "{}", held->Problem());
      failure.Path = held->Path;
      failure.Hint = std::move(hint);
      // The state comes from the lock named in the error, not from the state argument, which
      // describes success only.
      return emit(a, cmd, failedLockResult(held->Status.State(), held->Status, failure));
    }
    if (const auto* notHeld = platform::As<lock::NotHeldError>(err)) {
      output::Error failure = output::Errorf(output::CodeNotFound, "{}", lock::ErrNotHeld.Message());
      failure.Path = notHeld->Path;
      failure.Hint = "dornic lock status";
      // There is no record to describe, so the status holds just this worktree's key, and the
      // state is free.
      return emit(a, cmd, failedLockResult(lock::StateFree, lock::Status{.Key = wt.key}, failure));
    }
    // A record that can't be parsed gets a failure that names the record's path. It is returned
    // and not emitted, as there is no lock data to show with it.
    if (platform::Is(err, lock::ErrCorruptRecord)) return platform::Fail(corruptLockFailure(wt.RecordPath(), err));
    return platform::Fail(err);
  }
  return emit(a, cmd, lockResult(newLockData(state, *answer, token)));
}

platform::Result<> emitDiscardedLock(app& a, Command& cmd, const lock::Status& status, const std::string& path) {
  output::Result r = lockResult(newLockData(lock::StateFree, status, ""));
  // The run succeeds although the record was invalid: break was asked to free the lock and has
  // done so, so the problem is only a warning.
  r.Warnings.push_back(path + ": invalid lock record; discarded");
  return emit(a, cmd, std::move(r));
}

// Passes four states through and reports any other value of the overview as free, so a new state
// would show as free until it is added here.
std::string ownLockState(const lock::Overview& overview) {
  const std::string& state = overview.State;
  if (state == lock::StateHeld || state == lock::StateStale || state == lock::StateInvalid ||
      state == lock::StateUnreadable)
    return state;
  return lock::StateFree;
}

output::Result ownLockResult(const lock::Overview& overview) {
  output::Result r = lockResult(newLockData(ownLockState(overview), overview.Own, ""));
  for (const lock::RecordProblem& p : overview.Problems)
    if (p.Key == overview.Key) r.Warnings.push_back(p.Message());
  return r;
}

output::Result allLocksResult(const lock::Overview& overview) {
  // Points into overview instead of copying, which holds because the caller's overview outlives
  // this call. Held locks come first, orphaned records after them.
  std::vector<const lock::Status*> entries;
  for (const lock::Status& s : overview.Locks) entries.push_back(&s);
  for (const lock::Status& s : overview.Orphans) entries.push_back(&s);
  output::Result r;
  r.Kind = "lock";
  // Looks at Locks alone, so with one orphaned record and no held lock the text says "no locks
  // held" and then shows the orphan.
  if (overview.Locks.empty()) r.Text = "no locks held\n";
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::vector<output::KVRecord> records;
  for (const lock::Status* s : entries) {
    const lockData data = newLockData(s->State(), *s, "");
    list.push_back(data);
    // The worktree's key leads each record, since the pairs of several locks would otherwise be
    // hard to tell apart.
    output::KVRecord record{{{"WORKTREE", s->Key}}, ""};
    for (output::KVPair& p : lockPairs(data)) record.Pairs.push_back(std::move(p));
    records.push_back(std::move(record));
    r.Text += lockText(data);
  }
  // Keeps one empty record when nothing is listed, so the KV output is never without a record.
  if (records.empty()) records.push_back({});
  r.Data = std::move(list);
  r.KV = std::move(records);
  for (const lock::RecordProblem& p : overview.Problems) r.Warnings.push_back(p.Message());
  return r;
}

std::unique_ptr<Command> newLockCommand(app& a) {
  auto group = newCommand("lock", "Acquire, refresh, release and inspect this worktree's Tree lock");
  group->Long = lines({
      "The Tree lock is an advisory claim that one agent session holds on one working tree while it edits. acquire "
      "takes it and prints a Lock token, touch renews its heartbeat, release frees it.",
      "",
      "The process that acquired the lock is recorded as its holder: every write dornic makes under that process "
      "renews the heartbeat, and touch, release and check run under it need no --token. Any other process passes "
      "--token.",
      "",
      "A lock is stale when its heartbeat is older than lock.ttl (two hours by default) or more than one TTL ahead. "
      "A stale lock is still held: its holder resumes it with acquire and the same purpose (or --token), another "
      "session takes it over with acquire --take-stale, and break frees it whoever holds it.",
      "",
      "Each git worktree has its own lock; dornic lock status --all shows them all. No git hook enforces the lock.",
  });
  group->Example = lines({
      "  dornic lock acquire --purpose \"implementing the release plan\"   # prints and keeps the token",
      "  dornic lock touch                     # renew the heartbeat, from the holder process",
      "  dornic lock touch --token <token>     # renew it from any other process",
      "  dornic lock status --all              # every worktree's lock",
      "  dornic lock release                   # free it when the work is done",
  });

  group->AddCommand(lockSubcommand(
      a, "acquire", "Acquire this worktree's lock, or resume it with your own token",
      lines({
          "Acquire this worktree's Tree lock for --purpose, which is required.",
          "",
          "A free lock gets a new Lock token, printed on a token line and kept for this session under the git common "
          "directory, so that the same acquire with the same purpose later resumes the lock, even a stale one. "
          "--token presents a token in place of the kept one.",
          "",
          "Another session's lock fails locked with exit code 3, unless it is stale and --take-stale takes it over.",
          "",
          "--holder names who holds the lock; it defaults to user@host.",
      }),
      lines({
          "  dornic lock acquire --purpose \"implementing the release plan\"   # prints and keeps the token",
          "  dornic lock acquire --purpose \"implementing the release plan\"   # again: resume after a restart",
          "  dornic lock acquire --purpose \"finishing the release\" --take-stale   # take over a stale lock",
      }),
      [](Command& c, lockFlags& f) {
        // Required because the purpose is also the key under which the token is kept and found
        // again.
        c.Flags().String("purpose", &f.purpose, "", "what the lock is held for").Required = true;
        c.Flags().String("holder", &f.holder, "", "who holds the lock (default user@host)");
        c.Flags().String("token", &f.token, "", "your token from an earlier acquire, used in place of the kept one");
        c.Flags().Bool("take-stale", &f.isTakeStale, false, "take the lock over when it is stale");
      },
      [&a](Command& c, const lockFlags& f) -> platform::Result<> {
        const lock::Worktree wt = lock::ForWorktree(*a.store);
        auto claim = lock::CurrentClaim(a.store->WorktreeRoot, f.purpose, f.holder);
        if (!claim) return platform::Fail(claim.error());
        // Recording the holder process is what later lets presentedToken find the token for touch,
        // release and check without --token.
        claim->Process = holderProcess(a);
        // Gives the --token value or the one kept for this purpose, so repeating acquire with the
        // same purpose resumes the lock. Another purpose does not find that token.
        auto token = wt.SessionToken(f.token, f.purpose);
        if (!token) return platform::Fail(token.error());
        auto acquired = wt.Acquire(*claim, *token, f.isTakeStale);
        // Acquire answers with a pair of the status and whether the lock was resumed; emitLock
        // wants only the status, so it is unwrapped and the error passed along.
        platform::Result<lock::Status> answer =
            acquired ? platform::Result<lock::Status>(acquired->first) : platform::Fail(acquired.error());
        // After a failure this says acquired, which does no harm because emitLock takes the state
        // from the error in that case.
        const std::string_view state = acquired && acquired->second ? lockResumed : lockAcquired;
        // Shows the token from the lock's status, not the presented one, because a lock that was
        // free or taken over has a new token. The purpose is quoted here for the take-over hint.
        return emitLock(a, c, wt, state, answer, acquired ? acquired->first.Token : "", platform::Quote(f.purpose));
      }));

  group->AddCommand(lockSubcommand(
      a, "break", "Free this worktree's lock whoever holds it",
      lines({
          "Free this worktree's Tree lock without its token, whoever holds it, and delete this worktree's kept token "
          "files.",
          "",
          "An invalid lock record is discarded with a warning. The former holder's next touch fails not_found.",
      }),
      lines({
          "  dornic lock break        # free the lock whoever holds it",
          "  dornic lock break --kv   # KEY=VALUE lines ending in STATUS=",
      }),
      nullptr,
      [&a](Command& c, const lockFlags&) -> platform::Result<> {
        const lock::Worktree wt = lock::ForWorktree(*a.store);
        auto broken = wt.Break();
        // Comes before the ordinary answer because a discarded record has no holder to show and
        // needs its warning.
        if (broken && broken->IsCorrupt) return emitDiscardedLock(a, c, *broken, wt.RecordPath());
        // IsHeld tells whether there was a lock to free: breaking a held lock says released,
        // breaking a free one says free, and both succeed.
        const std::string_view state = broken && broken->IsHeld ? lockReleased : std::string_view(lock::StateFree);
        return emitLock(a, c, wt, state, broken, "", "");
      }));

  group->AddCommand(lockSubcommand(
      a, "check", "Exit 0 when this worktree's lock is free or yours, 3 when another holds it",
      lines({
          "Answer by exit code whether this session may edit the working tree: 0 when the lock is free or yours, "
          "and a locked failure with exit code 3 when another session holds it, stale or not.",
          "",
          "Under the holder process --token may be left out; any other caller passes it.",
      }),
      lines({
          "  dornic lock check                   # exit 3 unless the lock is free or held from this process",
          "  dornic lock check --token <token>   # exit 0 when the lock is free or yours",
      }),
      [](Command& c, lockFlags& f) {
        addTokenFlag(c, f, "your token; the lock counts as free when you hold it; not needed under the holder process");
      },
      [&a](Command& c, const lockFlags& f) -> platform::Result<> {
        const lock::Worktree wt = lock::ForWorktree(*a.store);
        auto token = presentedToken(a, wt, f.token);
        if (!token) return platform::Fail(token.error());
        auto checked = wt.Check(*token);
        // The fallback only fills the argument; on failure emitLock does not use it.
        const std::string state = checked ? checked->State() : lock::StateFree;
        // The token is shown only when the check passed on a held lock, where it has proved to be
        // the caller's. With a free lock a token given by hand has proved nothing and is left out.
        const std::string shown = checked && checked->IsHeld ? *token : "";
        // check has no purpose of its own, but the text must not be empty: emitLock picks the
        // take-over hint by that, and the user fills in the placeholder.
        return emitLock(a, c, wt, state, checked, shown, "<purpose>");
      }));

  group->AddCommand(lockSubcommand(
      a, "release", "Release the lock you hold; releasing a free lock succeeds",
      lines({
          "Release the Tree lock you hold and delete the kept token files that hold its token.",
          "",
          "Under the holder process --token may be left out; any other caller passes it.",
          "",
          "Releasing a free lock succeeds. When another session holds the lock, release fails locked with exit code "
          "3 and deletes nothing.",
      }),
      lines({
          "  dornic lock release                   # from the holder process",
          "  dornic lock release --token <token>",
          "  dornic lock release --token <token> --kv   # KEY=VALUE lines ending in STATUS=",
      }),
      [](Command& c, lockFlags& f) { addTokenFlag(c, f, tokenUsage); },
      [&a](Command& c, const lockFlags& f) -> platform::Result<> {
        const lock::Worktree wt = lock::ForWorktree(*a.store);
        auto token = presentedToken(a, wt, f.token);
        if (!token) return platform::Fail(token.error());
        auto released = wt.Release(*token);
        // Releasing a free lock is a success with the state free; released is said only when a
        // lock was really held.
        const std::string_view state = released && released->IsHeld ? lockReleased : std::string_view(lock::StateFree);
        // The empty purpose steers a held-by-another failure to the status and --token hints, as a
        // session that wants to release should not be told to take over.
        return emitLock(a, c, wt, state, released, *token, "");
      }));

  group->AddCommand(lockSubcommand(
      a, "status", "Show this worktree's lock, or with --all every worktree's",
      lines({
          "Show this worktree's Tree lock: free, held or stale, with its holder, purpose, since and heartbeat.",
          "",
          "An invalid or unreadable lock record shows as such, with a warning, and exits 0.",
          "",
          "--all lists every held lock of the repository, or \"no locks held\", and then the orphaned records of "
          "removed worktrees (\"orphaned\": true in JSON).",
          "",
          "status never prints a Lock token.",
      }),
      lines({
          "  dornic lock status         # this worktree's lock",
          "  dornic lock status --all   # every worktree's lock",
      }),
      [](Command& c, lockFlags& f) { c.Flags().Bool("all", &f.isAll, false, "show the locks of every worktree"); },
      [&a](Command& c, const lockFlags& f) -> platform::Result<> {
        auto overview = lock::ForWorktree(*a.store).Overview();
        if (!overview) return platform::Fail(overview.error());
        // Both views come from the same overview, read once; --all only widens what is shown, so a
        // failed read is reported the same way for either.
        return emit(a, c, f.isAll ? allLocksResult(*overview) : ownLockResult(*overview));
      }));

  group->AddCommand(lockSubcommand(
      a, "touch", "Refresh the heartbeat of the lock you hold",
      lines({
          "Renew the heartbeat of the Tree lock you hold.",
          "",
          "Under the holder process --token may be left out; any other caller passes it.",
          "",
          "touch fails not_found when nobody holds the lock and locked when another session does, both with exit "
          "code 3.",
      }),
      lines({
          "  dornic lock touch                   # from the holder process",
          "  dornic lock touch --token <token>",
          "  dornic lock touch --token <token> --kv   # KEY=VALUE lines ending in STATUS=",
      }),
      [](Command& c, lockFlags& f) { addTokenFlag(c, f, tokenUsage); },
      [&a](Command& c, const lockFlags& f) -> platform::Result<> {
        const lock::Worktree wt = lock::ForWorktree(*a.store);
        auto token = presentedToken(a, wt, f.token);
        if (!token) return platform::Fail(token.error());
        // Touch succeeds only on a held lock, so the state is fixed. The token may be empty when
        // the caller is not under the holder process; a lock held by another session then fails
        // with the hint to pass --token.
        return emitLock(a, c, wt, lock::StateHeld, wt.Touch(*token), *token, "");
      }));

  withSubcommandDispatch(a, *group);
  return group;
}

}  // namespace dornic::cli
