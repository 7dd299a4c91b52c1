// The next command: the top Issue of the Ready order shown in full, or
// "nothing is ready to work on" with exit code 4.

#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/ready.h"
#include "cli/root.h"
#include "cli/show.h"

namespace dornic::cli {

// Emits the result first and returns the failure afterwards, so the message or envelope is printed
// and the command still ends unsuccessfully. If emitting itself fails, that error is returned
// instead.
platform::Result<> emitNothingReady(app& a, Command& cmd, bool isElsewhereSkipped, std::vector<std::string> warnings) {
  output::Result r;
  r.Kind = "next";
  r.Text = "nothing is ready to work on\n";
  // A JSON null stored as a value, not an unset Data: the help text promises data null under
  // --json.
  r.Data = nlohmann::ordered_json(nullptr);
  r.KV = std::vector<output::KVRecord>{};
  r.Warnings = std::move(warnings);
  r = addElsewhere(a, std::move(r), isElsewhereSkipped, a.store->IssuesPathspec());
  if (auto rendered = emit(a, cmd, std::move(r)); !rendered) return rendered;
  return platform::Fail(output::Rendered(output::NothingReadyErrorf("nothing is ready to work on")));
}

std::unique_ptr<Command> newNextCommand(app& a) {
  auto cmd = newCommand("next", "Show the top Ready Issue in full");
  cmd->Long =
      "Print the Issue on the first line of dornic ready in full, as dornic show prints it: the most urgent Ready "
      "Issue, the one that unblocks more Issues first among equals.\n\n"
      "--label, --no-label, --planned, --unplanned and --show-hidden select as they do for ready.\n\n"
      "--json gives show's envelope for that Issue.\n\n"
      "With nothing Ready it prints \"nothing is ready to work on\" and exits 4, a code used for nothing else; --json "
      "then gives kind next with data null. When ready.hide alone hides every Ready Issue, a warning says how many and "
      "by which labels.\n\n"
      "Changes on other branches are reported as Elsewhere unless --no-elsewhere is given.";
  cmd->Example =
      "  dornic next                    # the Issue to work on now, in full\n"
      "  dornic next --label auth       # the top Ready Issue labelled auth\n"
      "  dornic next --unplanned        # the top Ready Issue without a plan\n"
      "  dornic next --json             # show's JSON envelope for it";
  // prepareIndex reads this annotation. Without it no store or index would be opened, and Run
  // dereferences both a.issueIndex and a.store.
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Args = cmdline::NoArgs();
  // Shared because the flags write to the addresses of its fields during parsing, after this
  // function has returned; the copy captured by Run keeps it alive.
  auto o = std::make_shared<readyOptions>();
  o->limit = 1;
  addReadyFilterFlags(*cmd, *o);
  cmd->Flags().Bool("show-hidden", &o->isShowHidden, false, "include issues carrying a ready.hide label");
  // isElsewhereScanned looks this flag up by name before Run starts, to decide whether to list the
  // branches, so the two names have to match.
  cmd->Flags().Bool("no-elsewhere", &o->isElsewhereSkipped, false, "skip the report of issue changes on other branches");
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    // Built inside Run, not when the command is constructed, because the flags hold their values
    // only once the command line is parsed.
    briefing::ReadyOptions opts = o->options(a);
    auto listed = briefing::ReadyListWithHidden(*a.issueIndex, a.store->Config, opts);
    if (!listed) return platform::Fail(listed.error());
    auto& items = listed->Items;
    auto& judgement = listed->Judged;
    // Returning here also guards front() below, which needs at least one item.
    if (items.empty()) return emitNothingReady(a, c, o->isElsewhereSkipped, allHiddenWarnings(listed->Hidden));
    showGraph graph;
    graph.nodes = judgement.Nodes;
    return emitShown(a, c, {items.front().Entry.ID}, o->isElsewhereSkipped, std::move(graph), bodyView{});
  });
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
