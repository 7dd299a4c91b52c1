// The update command: an Issue's fields, labels, ext map or body changed in
// place, under an optional etag precondition.

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/update.h"
#include "cli/writes.h"
#include "ops/errors.h"

namespace dornic::cli {

namespace {

// The flag values of one run.
struct updateOptions {
  std::string title, status, issueType;
  // 0 is a real priority, the most urgent one, so it cannot stand for "not given"; given() makes
  // that distinction.
  int priority = 0;
  std::string plan;
  std::vector<std::string> addLabels, removeLabels;
  bodyEditFlags bodyEdit;
  std::string ifMatch;
  bool isStanding = false, isNotStanding = false;
  std::vector<std::string> ext;

  bodyEdits edits() const { return bodyEdit.edits(); }
};

// An explicit empty value counts as given, which is how --plan "" clears the plan instead of
// leaving it alone.
bool given(Command& cmd, std::string_view name) {
  const cmdline::Flag* f = cmd.Flags().Lookup(name);
  return f && f->Changed;
}

}  // namespace

bool hasAnyFlag(Command& cmd, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (given(cmd, name)) return true;
  return false;
}

namespace {

// Builds the change from the flag values alone, without reading the body input. It runs twice in a
// command, once for checkUpdateValues and again for updateIssue, so it must stay free of side
// effects. The one failure it returns is that of a malformed --ext.
platform::Result<ops::IssueUpdate> issueUpdate(app& a, Command& cmd, const updateOptions& o) {
  ops::IssueUpdate u;
  // Each of these fields is set only when its flag was given. Without --priority the field stays
  // unset and the Issue keeps its priority, whereas --priority 0 sets it to 0.
  if (given(cmd, "title")) u.Title = o.title;
  if (given(cmd, "status")) u.Status = o.status;
  if (given(cmd, "type")) u.Type = o.issueType;
  if (given(cmd, "priority")) u.Priority = o.priority;
  if (given(cmd, "plan")) u.Plan = o.plan;
  // --standing=false clears the mark just as --no-standing does, whereas --no-standing=false asks
  // for nothing and leaves IsStanding unset.
  if (given(cmd, "standing"))
    u.IsStanding = o.isStanding;
  else if (given(cmd, "no-standing") && o.isNotStanding)
    u.IsStanding = false;
  // The lists need no such test: a flag that was not given leaves its list empty, and an empty
  // list changes nothing.
  u.AddLabels = o.addLabels;
  u.RemoveLabels = o.removeLabels;
  u.Replacements = o.edits().replacements();
  u.Appends = o.bodyEdit.appends;
  auto ext = parseExtFlags(o.ext);
  if (!ext) return platform::Fail(ext.error());
  if (ext->set) u.SetExt = *ext->set;
  u.UnsetExt = ext->unset;
  if (given(cmd, "body-append-file")) {
    std::string path = o.bodyEdit.appendFile;
    // Reading is put off until AppendText is called. The early value check builds this same
    // update, and reading here would use up standard input before the write. path is copied, but
    // the app and the command are held by reference, so the update must not outlive them.
    u.AppendText = [&a, &cmd, path] { return bodyInput(a, cmd, "body-append-file", path); };
  }
  return u;
}

// What update refuses before it reads its input or waits for the write
// lock: a malformed --ext, then the values cfg refuses.
platform::Result<> checkUpdateValues(app& a, Command& cmd, const updateOptions& o, const config::Config& cfg) {
  // This update is built only to be judged and is then dropped; updateIssue builds its own.
  auto u = issueUpdate(a, cmd, o);
  if (!u) return platform::Fail(u.error());
  if (auto ok = ops::CheckIssueUpdate(cfg, *u); !ok) return platform::Fail(valueFailure(ok.error(), refusal::invalid));
  return {};
}

platform::Result<nodestore::Written> updateIssue(app& a, Command& cmd, std::string_view arg, const updateOptions& o) {
  auto u = issueUpdate(a, cmd, o);
  if (!u) return platform::Fail(u.error());
  if (u->IsEmpty())
    return editIssue(a, arg, o.ifMatch, [](issue::Issue rec) -> platform::Result<issue::Issue> { return rec; });
  nodestore::Edited edited = opsOf(a).UpdateIssue(arg, o.ifMatch, *u);
  // A value refused only at the write is worded as checkUpdateValues words it; any other error
  // stays in edited and is left to written.
  if (edited.Err && platform::As<ops::ValueError>(edited.Err))
    return platform::Fail(valueFailure(edited.Err, refusal::invalid));
  return written(a, issueIDs, edited);
}

}  // namespace

// Wires the flags, the checks and the run around one updateOptions. The checks go from cheap to
// costly: Validate looks only at the flags, the value check also needs the store's configuration,
// and Run does the write.
std::unique_ptr<Command> newUpdateCommand(app& a) {
  auto cmd = newCommand("update <id|alias|prefix>", "Change an issue's fields or body");
  cmd->Long =
      "Change an Issue's title, status, type, priority, plan, labels, standing mark, ext map or body; at least one "
      "flag that changes the Issue is required.\n\n"
      "--status moves it between statuses that are not closed; close and reopen cross into and out of the closed "
      "categories.\n\n"
      "--body-append and --body-append-file (- reads standard input) add to the end of the body, and "
      "--body-replace-old with --body-replace-new replaces text that must occur exactly once. Pairs and appends "
      "repeat: every pair applies in order, each against the body the pairs before it left, then every append in "
      "order; when one pair fails nothing is written.\n\n"
      "--standing marks a standing Parent that only groups its children: it is never Ready, and while it is marked a "
      "status of the doing category is refused, as is close. An Issue that is closed or in the doing category cannot "
      "be marked. --no-standing clears the mark and is applied before --status, so one call can clear it and claim "
      "the Issue. In a store below format 5 an update that leaves a standing line fails, writes nothing and names "
      "dornic upgrade --format 5; raising the format for everyone is the user's decision.\n\n"
      "--ext key=value sets a key of the ext map, text another program keeps on the Issue and dornic never "
      "interprets; --ext key= removes it. It repeats, the last for a key wins, and keys it does not name stay. In a "
      "store below format 8 --ext fails, writes nothing and names dornic upgrade.\n\n"
      "--if-match refuses the write when the file no longer has the etag show printed.\n\n"
      "The front matter is written in canonical form, so comments in it are not kept; a write that drops one warns, "
      "naming the file. It prints the Issue's id, path and new etag.";
  cmd->Example =
      "  dornic update login-timeout-race --priority 1 --add-label auth       # a priority and a label\n"
      "  dornic update login-timeout-race --status active                     # claim it\n"
      "  dornic update login-timeout-race --body-append \"Seen on Safari too.\" # append to the body\n"
      "  dornic update login-timeout-race --body-replace-old 30s --body-replace-new 60s   # one replacement\n"
      "  dornic update login-timeout-race --body-replace-old a --body-replace-new b --body-replace-old c "
      "--body-replace-new d   # pairs apply in order\n"
      "  dornic update auth-epic --standing                                   # it only groups its children\n"
      "  dornic update auth-epic --no-standing --status active                # clear the mark and claim it\n"
      "  dornic update login-timeout-race --ext jira=AUTH-12 --ext old=       # set one ext key, remove another";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(1);
  // The flag set keeps raw addresses into this struct, and the closures below read the parsed
  // values after this function has returned. Each closure shares ownership, which keeps the struct
  // alive; a plain local would leave the flags pointing at dead memory.
  auto o = std::make_shared<updateOptions>();
  cmdline::FlagSet& f = cmd->Flags();
  f.String("title", &o->title, "", "new title");
  f.String("status", &o->status, "", "new status, not in a closed category (use close or reopen)");
  f.String("type", &o->issueType, "", "new type");
  f.Int("priority", &o->priority, 0, "new priority, 0 (most urgent) to 4");
  f.String("plan", &o->plan, "", "new plan basename; empty clears it");
  f.StringSlice("add-label", &o->addLabels, "labels to add");
  f.StringSlice("remove-label", &o->removeLabels, "labels to remove");
  o->bodyEdit.addTo(f);
  f.String("if-match", &o->ifMatch, "", "only write when the file's etag is this one (see show)");
  f.Bool("standing", &o->isStanding, false, "mark the issue standing: it only groups its children");
  f.Bool("no-standing", &o->isNotStanding, false, "clear the issue's standing mark");
  f.StringArray("ext", &o->ext, "set an ext map key, key=value; key= unsets it; repeat for more, the last for a key wins");
  cmd->MarkFlagsMutuallyExclusive({"body-append", "body-append-file"});
  cmd->MarkFlagsMutuallyExclusive({"standing", "no-standing"});
  // Because of this pairing the list in Validate can name body-replace-old alone.
  cmd->MarkFlagsRequiredTogether({"body-replace-old", "body-replace-new"});
  cmd->ValidArgs = completeIssueIDs(1);
  // Completion offers statuses of open categories only, since a move into a closed one belongs to
  // close.
  completeFlag(a, *cmd, "status", completeStatuses(isOpenCategory));
  completeFlag(a, *cmd, "type", completeTypes());
  cmd->Validate = [o](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // --if-match is not in the list, because it is a condition and not a change: given alone, it
    // ends in this usage error.
    if (!hasAnyFlag(c, {"title", "status", "type", "priority", "plan", "add-label", "remove-label", "body-append",
                        "body-append-file", "body-replace-old", "standing", "no-standing", "ext"}))
      return platform::Fail(output::UsageErrorf("update needs at least one flag that changes the issue"));
    return o->edits().checkPairs();
  };
  checkValuesFirst(a, *cmd, [&a, o](const store::Store& st, Command& c, const std::vector<std::string>&) {
    return checkUpdateValues(a, c, *o, st.Config);
  });
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    auto w = updateIssue(a, c, args[0], *o);
    if (!w) return platform::Fail(w.error());
    output::Result r = writeResult(w->ID, w->Path, w->ETag);
    // The write is done by now, so a plan that is missing becomes a warning beside the result and
    // not a failure. It is looked up only when this run gave --plan, so another edit does not warn
    // about a plan set earlier.
    if (given(c, "plan"))
      if (std::string missing = opsOf(a).MissingPlan(o->plan); !missing.empty())
        r.Warnings.push_back(w->Path + ": " + missing);
    return emit(a, c, std::move(r));
  });
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
