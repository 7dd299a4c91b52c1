// The reopen command: a closed Issue back to an open status, with the reason
// in its Log.

#include <chrono>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/status_rules.h"
#include "cli/writes.h"
#include "platform/rfc3339.h"

namespace dornic::cli {

// The flag parser writes into a shared options block through raw pointers, and the Validate and
// Run lambdas read it after this function has returned; their copies of the shared pointer keep it
// alive until then.
std::unique_ptr<Command> newReopenCommand(app& a) {
  auto cmd = newCommand("reopen <id|alias|prefix> --reason <text>", "Reopen a closed issue, logging why");
  cmd->Long =
      "Reopen a closed Issue and append the reason to its Log; --reason is required.\n\n"
      "The Issue moves to the first todo status, or to the todo, doing or waiting status --status names.\n\n"
      "It prints the Issue's id, path and new etag.";
  cmd->Example =
      "  dornic reopen login-timeout-race --reason \"Came back on Safari\"\n"
      "  dornic reopen login-timeout-race --status active --reason \"Picking it up again now\"";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  // The empty value means that no argument names a batch to read before the write lock is taken.
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::ExactArgs(1);
  struct statusOptions {
    std::string reason, status;
  };
  auto o = std::make_shared<statusOptions>();
  cmd->Flags().String("reason", &o->reason, "", "why the issue is reopened (required)");
  cmd->Flags().String("status", &o->status, "", "status that is not closed (default: the first todo status)");
  cmd->Validate = [o](Command& c, const std::vector<std::string>&) { return requireReason(c, o->reason); };
  // Being static, the list can be used in the Run lambda without a capture and outlives this call.
  static const std::vector<config::Category> reopening = {config::Category::Todo, config::Category::Doing,
                                                          config::Category::Waiting};
  // The aliasing shared pointer points at the status string but shares ownership of the whole
  // options block, so the check reads what the parser stored, not a copy made now.
  checkValuesFirst(a, *cmd, targetStatusCheck(std::shared_ptr<const std::string>(o, &o->status), reopening));
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    auto status = targetStatus(c, o->status, a.store->Config, reopening);
    if (!status) return platform::Fail(status.error());
    // The time is floored to whole seconds before conversion: 10:00:05.9 is logged as 10:00:05.
    auto w = written(a, issueIDs, opsOf(a).Reopen(args[0], "", *status, o->reason, "", platform::LocalTime(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()))));
    if (!w) return platform::Fail(w.error());
    return emit(a, c, writeResult(w->ID, w->Path, w->ETag));
  });
  cmd->ValidArgs = completeIssueIDs(1);
  completeFlag(a, *cmd, "status", completeStatuses(isOpenCategory));
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
