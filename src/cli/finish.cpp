// The finish command: one Issue closed, this worktree's Tree lock released
// through the token start kept (or kept with --keep-lock), and the Issue to
// work on next.

#include "cli/finish.h"

#include <memory>

#include <fmt/format.h>

#include "briefing/ready.h"
#include "cli/close.h"
#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/status_rules.h"

namespace dornic::cli {

namespace {

// The outcome when the lock record could not be read. There is no status to hand to newLockData,
// so only the state word and the worktree key are filled in, and the error's text becomes a
// warning instead of failing a finish whose Issue is already closed.
finishLockOutcome unreadableFinishLock(const lock::Worktree& wt, const platform::Error& err) {
  auto overview = wt.Overview();
  finishLockOutcome o;
  // Overview is a second look that tells an invalid record from one that cannot be read. When
  // Overview itself fails, the state is reported as unreadable.
  o.data.Lock = overview && overview->State == lock::StateInvalid ? lock::StateInvalid : lock::StateUnreadable;
  o.data.Worktree = wt.key;
  o.note = "left alone: its record cannot be read; run dornic lock status, then dornic lock break to free it";
  o.warning = err.Message();
  return o;
}

// The lock record may be readable although the kept token is not, so its real state is reported,
// without a token, and nothing is released. If the record cannot be read either, its error takes
// the place of the token's in the warning.
finishLockOutcome unreadableKeptToken(const lock::Worktree& wt, const platform::Error& err) {
  auto current = wt.Read();
  if (!current) return unreadableFinishLock(wt, current.error());
  return {newLockData(current->State(), *current, ""),
          "left alone: the kept token cannot be read; run dornic lock status", err.Message()};
}

// Nothing is released on this path. The token goes into the outcome only after Check has confirmed
// that it holds the lock, because finishResult prints it and builds the next start command from
// it.
finishLockOutcome keepFinishLock(const lock::Worktree& wt, const std::string& id, const std::string& token) {
  const std::string kept = "kept (--keep-lock)";
  auto session = wt.SessionToken(token, id);
  if (session && !session->empty())
    if (auto checked = wt.Check(*session); checked && checked->IsHeld)
      return {newLockData(checked->State(), *checked, *session), kept, ""};
  // Reached for a session token that is empty or does not hold the lock: the state is still
  // reported, but with an empty token, so no token line follows.
  auto current = wt.Read();
  if (!current) return unreadableFinishLock(wt, current.error());
  return {newLockData(current->State(), *current, ""), kept, ""};
}

// Has three ends: a failure, success with an Issue, and success with an empty optional when
// nothing is ready. The last one is no error; finishResult turns it into a line of text and a JSON
// null.
platform::Result<std::optional<finishNext>> nextAfterFinish(app& a) {
  // The Issue just closed must drop out of the Ready order.
  if (auto refreshed = a.issueIndex->Refresh(); !refreshed) return platform::Fail(indexFailure(refreshed.error()));
  briefing::ReadyOptions opts;
  opts.Root = a.store->WorktreeRoot;
  // Only the front of the list is used below, so one entry is enough.
  opts.Limit = 1;
  auto listed = briefing::ReadyListJudged(*a.issueIndex, a.store->Config, opts);
  if (!listed) return platform::Fail(listed.error());
  const std::vector<briefing::ReadyItem>& items = listed->first;
  if (items.empty()) return std::optional<finishNext>();
  return std::optional<finishNext>(finishNext{items.front().Entry.ID, items.front().Entry.Title});
}

// The order matters: close first, then the lock, then the next Issue. A failed close returns
// before finishLock, so the lock stays as it was. A failure while looking for the next Issue comes
// after both steps and undoes neither.
platform::Result<> finish(app& a, Command& cmd, const std::string& arg, const std::string& reason,
                          const std::string& token, bool isKeepLock) {
  // finish frees the lock itself: its close is never checked against it.
  a.isLockExempt = true;
  const std::string status = a.store->Config.DefaultStatus(config::Category::Done).value_or("");
  auto closed = closeResult(a, {arg}, status, reason);
  // The close can fail in two ways, as a failed call or as a Failure carried inside a result that
  // otherwise came back. Both must end the command here, before the lock is touched.
  if (!closed) return platform::Fail(closed.error());
  if (closed->Failure) return platform::Fail(*closed->Failure);
  // One argument went into closeResult, so the first record is the one for this Issue.
  const nlohmann::ordered_json closeData = closed->Data->front();

  // The id comes from the close's record, not from arg, which may be an alias or a prefix, while
  // the kept token is looked up by the Issue's id. finishLock returns a plain value, so trouble
  // with the lock cannot fail the command.
  const finishLockOutcome held =
      finishLock(lock::ForWorktree(*a.store), closeData["id"].get<std::string>(), token, isKeepLock);
  auto next = nextAfterFinish(a);
  if (!next) return platform::Fail(next.error());
  return emit(a, cmd, finishResult(closed->Text, closeData, held, *next));
}

}  // namespace

finishLockOutcome finishLock(const lock::Worktree& wt, const std::string& id, const std::string& token, bool isKeepLock) {
  if (isKeepLock) return keepFinishLock(wt, id, token);
  // An error here means the kept token could not be read. Having no token at all is not an error:
  // it comes back empty and is told apart below.
  auto session = wt.SessionToken(token, id);
  if (!session) return unreadableKeptToken(wt, session.error());
  // Release is tried even with an empty token, so that a lock nobody holds is reported as free
  // instead of as a missing token.
  auto released = wt.Release(*session);
  // Success covers two cases: IsHeld true gives the word for released, false the one for free. The
  // note stays empty in both.
  if (released)
    return {newLockData(released->IsHeld ? lockReleased : std::string_view(lock::StateFree), *released, ""), "", ""};
  // A HeldError means that the record was read and the token does not hold the lock; its Status
  // describes the present holder. Other errors are treated as an unreadable record.
  const auto* held = platform::As<lock::HeldError>(released.error());
  if (!held) return unreadableFinishLock(wt, released.error());
  std::string why;
  // An explicit --token is used in place of the kept one, so it is blamed first. With no --token
  // and a kept token for ab12 that does not match, the note reads "left alone: the kept token for
  // ab12 does not hold it; run dornic lock status".
  if (!token.empty())
    why = "--token does not hold it";
  else if (!session->empty())
    why = fmt::format("the kept token for {} does not hold it", id);
  else
    why = fmt::format("no --token given and no kept token for {}", id);
  return {newLockData(held->Status.State(), held->Status, ""), "left alone: " + why + "; run dornic lock status", ""};
}

// Builds the text, KV and JSON forms from the same values and touches neither the store nor the
// lock.
output::Result finishResult(const std::string& closeText, const nlohmann::ordered_json& closeData,
                            const finishLockOutcome& held, const std::optional<finishNext>& next) {
  // Refers to held, not to the copy below, so clearing the copy's token leaves this one intact.
  const std::string& token = held.data.Token;
  lockData line = held.data;
  // Cleared so that lockText has no token to show; the token gets a line of its own further down.
  line.Token.clear();
  std::string text = closeText + lockText(line);
  // Drops the newline that ends lockText's output, so the note can join the same line after "; ".
  // The newline is put back after the note, which relies on lockText ending in exactly one.
  text.pop_back();
  if (!held.note.empty()) text += "; " + held.note;
  text += "\n";
  if (!token.empty()) text += "token " + token + "\n";
  if (next) {
    text += fmt::format("next: {}  {}", next->id, next->title);
    // The resume command appears only when the token is known: for next Issue ab12 and token T the
    // line ends in "; dornic start ab12 --token T".
    if (!token.empty()) text += fmt::format("; dornic start {} --{} {}", next->id, "token", token);
    text += "\n";
  } else {
    text += "nothing is ready to work on\n";
  }

  // NEXT is present even when nothing is ready, then with an empty value, while TOKEN is added
  // only when there is one. The close's outcome is stored beside the pairs.
  output::KVRecord record{{{"ID", closeData["id"].get<std::string>()},
                           {"LOCK", held.data.Lock},
                           {"NEXT", next ? next->id : ""}},
                          closeData["outcome"].get<std::string>()};
  if (!token.empty()) record.Pairs.push_back({"TOKEN", token});

  output::Result r;
  r.Kind = "finish";
  // Keys keep the order of insertion: close, lock, next. The lock is taken from held.data, whose
  // token was not cleared.
  r.Data = nlohmann::ordered_json::object();
  (*r.Data)["close"] = closeData;
  (*r.Data)["lock"] = held.data;
  (*r.Data)["next"] = next ? nlohmann::ordered_json{{"id", next->id}, {"title", next->title}}
                           : nlohmann::ordered_json(nullptr);
  r.Text = std::move(text);
  r.KV = std::vector<output::KVRecord>{std::move(record)};
  if (!held.warning.empty()) r.Warnings.push_back(held.warning);
  return r;
}

std::unique_ptr<Command> newFinishCommand(app& a) {
  auto cmd = newCommand("finish <id|alias|prefix> --reason <text>", "Close an Issue and free this worktree's Tree lock");
  cmd->Long =
      "Close one Issue and release this worktree's Tree lock in one step, and name the Ready Issue to work on "
      "next.\n\n"
      "--reason is required. The Issue moves to the first done status; the output gives close's line and its \"now "
      "ready:\" line, a lock line, and a last line naming the top Ready Issue as next chooses it, or \"nothing is "
      "ready to work on\".\n\n"
      "The lock is released through the token kept for the Issue when start took the lock, and that kept token is "
      "deleted; --token is optional and is used in place of the kept token.\n\n"
      "When neither holds the lock, the lock is left alone and the lock line says why and names dornic lock "
      "status.\n\n"
      "--keep-lock leaves the lock held and needs no token; when the kept token or --token holds the lock, the "
      "output gives the token, and the next line names the start --token command that resumes the lock for the next "
      "Issue.\n\n"
      "An Issue that is already closed is reported already_closed, and the lock is still released.\n\n"
      "An Issue that does not exist or is standing fails the command, and the lock is not touched.\n\n"
      "--kv gives one record with ID=, LOCK= and NEXT=, plus TOKEN= when --keep-lock gives the token; --json gives "
      "the close, the lock and the next Issue.";
  cmd->Example =
      "  dornic finish login-timeout-race --reason \"Fixed in 3f2a1c9\"\n"
      "  dornic finish login-timeout-race --reason \"Fixed in 3f2a1c9\" --keep-lock   # more work under this lock\n"
      "  dornic finish login-timeout-race --reason \"Fixed in 3f2a1c9\" --token <token> --kv";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(1);
  struct finishFlags {
    std::string reason, token;
    bool isKeepLock = false;
  };
  // Shared by the flag parser, Validate and Run, which all run after this function has returned;
  // the two lambdas keep it alive.
  auto f = std::make_shared<finishFlags>();
  cmd->Flags().String("reason", &f->reason, "", "why the Issue is closed (required)");
  cmd->Flags().String("token", &f->token, "", "your token from start or lock acquire, used in place of the kept one");
  cmd->Flags().Bool("keep-lock", &f->isKeepLock, false, "leave the Tree lock held");
  // --reason is not marked Required on the flag; it is checked here, before Run starts to change
  // anything.
  cmd->Validate = [f](Command& c, const std::vector<std::string>&) { return requireReason(c, f->reason); };
  cmd->Run = runE([&a, f](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // args[0] exists because ExactArgs(1) admits exactly one argument.
    auto finished = finish(a, c, args[0], f->reason, f->token, f->isKeepLock);
    if (!finished) return platform::Fail(output::AsError(finished.error()));
    return {};
  });
  withKV(a, *cmd);
  cmd->ValidArgs = completeIssueIDs(1);
  return cmd;
}

}  // namespace dornic::cli
