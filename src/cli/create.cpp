// The create command: one new Issue under the id the caller chooses, made
// through the operation layer's create; the index is not touched.

#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/create.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/status_rules.h"
#include "cli/writes.h"
#include "issue/status.h"
#include "nodefile/read.h"
#include "platform/format.h"
#include "reflist/reflist.h"
#include "tree/ids.h"

namespace dornic::cli {

// Both checkNewIssueValues and create call this, one to check a request and one to write it, so
// building a request has to stay free of side effects. The --ext parse is the one step here that
// can fail.
platform::Result<ops::NewIssue> newIssue(app& a, Command& cmd, const createOptions& o) {
  auto ext = parseExtFlags(o.ext);
  if (!ext) return platform::Fail(ext.error());
  ops::NewIssue req;
  req.ID = o.id;
  req.Parent = o.parent;
  req.Title = o.title;
  req.Status = o.status;
  req.Type = o.issueType;
  req.Priority = o.priority;
  req.Labels = o.labels;
  req.Plan = o.plan;
  req.Deps = o.deps;
  req.IsStanding = o.isStanding;
  if (ext->set) req.Ext = *ext->set;
  if (!o.bodyFile.empty()) {
    // The body is read when Body is called, not here: a request built just for checking must not
    // use up standard input, which can be read once. The path is copied, but a and cmd are held by
    // reference, so the request must not outlive the command's run.
    req.Body = [&a, &cmd, path = o.bodyFile] { return bodyInput(a, cmd, "body-file", path); };
  } else if (!o.body.empty()) {
    // The text is copied, so the request does not depend on o staying alive. With neither source
    // given, Body keeps its default.
    req.Body = [text = o.body]() -> platform::Result<std::string> { return text; };
  }
  req.Why = o.why;
  req.Acceptance = o.acceptance;
  // Cut down to whole seconds, so 12:00:00.9 becomes 12:00:00. It is the time the request was
  // built, not the time of the write.
  req.Created = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return req;
}

// The tests run from the specific error types to the general one: bad values, status errors,
// reference refusals, and kindFailure for what is left. A new case has to go above that last line.
output::Error createFailure(app& a, const platform::Error& err, std::string_view id) {
  if (platform::As<ops::ValueError>(err)) return output::AsError(valueFailure(err, refusal::invalid));
  if (auto* se = platform::As<issue::StatusError>(err)) {
    // A StatusError has two readings here. Unless it also matches ErrCreatedClosed it is worded
    // like a refused status change; the rest of the branch explains that an Issue cannot start out
    // closed.
    if (!platform::Is(err, ops::ErrCreatedClosed)) return statusChangeFailure(id, err);
    // Category may be absent; its name is then printed as empty text instead of dereferencing
    // nothing.
    output::Error e = invalidErrorf(
        "status {} is in the {} category; an issue is created open and closed after", platform::Quote(se->Status),
        se->Category ? config::CategoryName(*se->Category) : std::string_view());
    // The flag names are arguments too. For the id login-timeout this gives "dornic create --id
    // login-timeout --title <title>, then dornic close login-timeout --reason <text>".
    e.Hint = fmt::format("dornic create --{} {} --{} <title>, then dornic close {} --{} <text>", "id", id, "title", id,
                         "reason");
    return e;
  }
  if (platform::As<reflist::Refusal>(err)) return refusalFailure(a, err, issueIDs, "", refusalWords{});
  return kindFailure(a, err, issueIDs);
}

namespace {

// What create refuses before it reads its body or waits for the write
// lock, as createFailure words it: a malformed --ext, the values cfg
// refuses, an id that breaks the id rules, then a status the new record
// cannot take.
platform::Result<> checkNewIssueValues(app& a, Command& cmd, const createOptions& o, const config::Config& cfg) {
  auto req = newIssue(a, cmd, o);
  if (!req) return platform::Fail(req.error());
  // The first failure ends the check, so with a refused value and a malformed id the value is the
  // one reported.
  if (auto ok = ops::CheckNewIssue(cfg, *req); !ok) return platform::Fail(createFailure(a, ok.error(), o.id));
  // The test is the reverse of its neighbours: ValidateID returns an Error that is true when the
  // id is bad, while a Result is true on success.
  if (platform::Error bad = tree::ValidateID(o.id)) return platform::Fail(createFailure(a, bad, o.id));
  if (auto ok = ops::CheckNewRecord(cfg, *req); !ok) return platform::Fail(createFailure(a, ok.error(), o.id));
  return {};
}

}  // namespace

platform::Result<> create(app& a, Command& cmd, const createOptions& o) {
  auto req = newIssue(a, cmd, o);
  if (!req) return platform::Fail(req.error());
  // From here on the Issue exists. The steps below only report on it and do not undo it, so what
  // they find becomes a warning, not a failure.
  auto made = opsOf(a).CreateIssue(*req);
  if (!made) return platform::Fail(createFailure(a, made.error(), o.id));
  // A reference into made, so made must stay in place until the last use of w.
  const nodestore::Written& w = made->Written;
  noteKindWrite(a, issueIDs, {w.ID});
  warnEffectsAt(a, w.ID, w.Effects);
  output::Result r = writeResult(w.ID, w.Path, w.ETag);
  // Assigns the whole list, so it has to come before the push_back calls, whose warnings it would
  // otherwise drop.
  r.Warnings = unwarnedTreeProblems(a, made->Problems);
  if (made->IsBodyEmpty)
    r.Warnings.push_back(fmt::format("{} has no body: add what, why and acceptance with dornic update {} "
                                     "--body-append <text>; create takes --body, --why and --acceptance",
                                     w.ID, w.ID));
  if (!made->MissingPlan.empty()) r.Warnings.push_back(w.Path + ": " + made->MissingPlan);
  for (std::string& m : conflictMarkerWarnings(a, nodefile::ReadRegularFile, w.Path)) r.Warnings.push_back(std::move(m));
  return emit(a, cmd, std::move(r));
}

std::unique_ptr<Command> newCreateCommand(app& a) {
  auto cmd = newCommand("create --id <slug> --title <title>", "Create an issue with a chosen id");
  cmd->Long =
      "Create an issue under an id you choose: a kebab-case slug of 1 to 4 words that names the work.\n\n"
      "--parent files the issue below another, and --dep makes it wait for the issues named; a --dep that names no "
      "issue fails the create before anything is written.\n\n"
      "The body comes from --body or --body-file (- reads standard input); --why adds a \"## Why\" section and each "
      "--acceptance a bullet under \"## Acceptance\". An issue created without a body draws a warning.\n\n"
      "--standing marks a standing parent that only groups its children: it is never Ready, and is not claimed or "
      "closed while marked, so it cannot be created in the doing category. In a store below format 5 --standing "
      "fails, writes nothing and names dornic upgrade --format 5; raising the format for everyone is the user's "
      "decision.\n\n"
      "--ext key=value sets a key of the issue's ext map, text another program keeps on it that dornic never "
      "interprets; it repeats, and key= leaves the key out. In a store below format 8 --ext fails, writes nothing "
      "and names dornic upgrade.\n\n"
      "It prints the new issue's id, path and etag.";
  cmd->Example =
      "  dornic create --id login-timeout --title \"Login times out\" --type bug\n"
      "  dornic create --id session-store --title \"Session store\" --dep login-timeout   # waits for it\n"
      "  dornic create --id retry-backoff --title \"Retry with backoff\" --parent session-store --priority 1\n"
      "  dornic create --id cache-keys --title \"Cache keys\" --body \"Keys collide.\" --why \"Stale pages.\" "
      "--acceptance \"keys are unique\"\n"
      "  dornic create --id notes-import --title \"Import notes\" --body-file -   # the body from standard input\n"
      "  dornic create --id auth-rework --title \"Auth rework\" --standing   # only groups its children: never Ready\n"
      "  dornic create --id q3-report --title \"Q3 report\" --ext due=2026-09-30   # a key another program reads";
  cmd->Args = cmdline::NoArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  // The flags write through raw pointers into this object, and the check and Run callbacks each
  // hold a share of it. That keeps it alive after this function returns and lets both see the
  // parsed values.
  auto o = std::make_shared<createOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.String("id", &o->id, "", "the new issue's id: a kebab slug of 1 to 4 words (required)").Required = true;
  f.String("title", &o->title, "", "the issue's title (required)").Required = true;
  f.String("parent", &o->parent, "", "create the issue below this one");
  f.String("type", &o->issueType, "", "the issue's type (default task, or the first configured type)");
  // The default repeats the initializer of createOptions::priority, which callers that fill the
  // struct without flags get; change the two together.
  f.Int("priority", &o->priority, 2, "priority, 0 (most urgent) to 4");
  f.StringSlice("label", &o->labels, "labels; repeat or separate with commas");
  f.String("plan", &o->plan, "", "basename of the plan the issue belongs to");
  f.String("status", &o->status, "", "initial status, not in a closed category (default: the first todo status)");
  f.String("body", &o->body, "", "the markdown body, taken literally");
  f.String("body-file", &o->bodyFile, "", "file holding the markdown body; - reads stdin");
  f.String("why", &o->why, "", "text of a \"## Why\" section added after the body");
  // An array flag, not a slice like --label and --dep: a bullet such as "fast, and small" stays
  // one bullet instead of being split at its comma.
  f.StringArray("acceptance", &o->acceptance, "a bullet of the \"## Acceptance\" section added last; repeat for more");
  f.StringSlice("dep", &o->deps, "issues the new one depends on; repeat or separate with commas");
  f.Bool("standing", &o->isStanding, false, "mark the issue standing: it only groups its children");
  f.StringArray("ext", &o->ext, "set an ext map key, key=value; key= unsets it; repeat for more, the last for a key wins");
  // newIssue looks at bodyFile first and would silently ignore body if both were set, so the pair
  // is refused at the flags. Code that fills createOptions itself does not pass this check.
  cmd->MarkFlagsMutuallyExclusive({"body", "body-file"});
  completeFlag(a, *cmd, "parent", completeIDValue(issueIDs));
  completeFlag(a, *cmd, "type", completeTypes());
  // Offers statuses of open categories only, in line with createFailure, which explains why a
  // closed one is refused.
  completeFlag(a, *cmd, "status", completeStatuses(isOpenCategory));
  completeFlag(a, *cmd, "dep", commaSeparated(completeIDValue(issueIDs)));
  checkValuesFirst(a, *cmd, [&a, o](const store::Store& st, Command& c, const std::vector<std::string>&) {
    return checkNewIssueValues(a, c, *o, st.Config);
  });
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>&) { return create(a, c, *o); });
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
