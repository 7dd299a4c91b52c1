// The log command: one dated, attributed entry appended to an Issue's Log.

#include <chrono>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/writes.h"
#include "edit/edit.h"
#include "ops/errors.h"
#include "platform/rfc3339.h"

namespace dornic::cli {

std::unique_ptr<Command> newLogCommand(app& a) {
  auto cmd = newCommand("log <id|alias|prefix> <text>", "Append an entry to an issue's Log");
  cmd->Long =
      "Append an entry to an Issue's Log, dated today and attributed to the author git would record for a "
      "commit.\n\n"
      "The Log is append-only: it carries progress, findings and remarks, while the body stays the statement of "
      "the work.\n\n"
      "The text is one argument, so quote it. It prints the Issue's id, path and new etag.";
  cmd->Example =
      "  dornic log login-timeout-race \"Reproduced on Safari 17 with a 30 s timeout\"\n"
      "  dornic log login-timeout-race \"The retry loop never resets its counter\"";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  // Validate and Run index args[0] and args[1] without looking at the size, so they rely on this
  // count.
  cmd->Args = cmdline::ExactArgs(2);
  // A blank text is refused before the Issue is looked up, so a typo in the
  // id cannot hide it.
  cmd->Validate = [](Command&, const std::vector<std::string>& args) -> platform::Result<> {
    // The wording comes from ops::ErrBlankLog, so it is kept in one place. It is passed as an
    // argument to "{}", so braces in it are not read as a format.
    if (edit::IsBlank(args[1])) return platform::Fail(invalidErrorf("{}", ops::ErrBlankLog.Message()));
    return {};
  };
  cmd->Run = runE([&a](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // Local time decides which day the entry is dated: at 23:30 in a zone five hours behind UTC it
    // is still today, while UTC already reads 04:30 tomorrow. The floor drops the fraction, so
    // 12:00:05.9 counts as 12:00:05.
    const platform::Time now =
        platform::LocalTime(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    // A failed append returns before emit, so no id, path or etag is printed for it.
    auto w = written(a, issueIDs, opsOf(a).AppendLog(args[0], "", args[1], "", now));
    if (!w) return platform::Fail(w.error());
    return emit(a, c, writeResult(w->ID, w->Path, w->ETag));
  });
  withKV(a, *cmd);
  cmd->ValidArgs = completeIssueIDs(1);
  return cmd;
}

}  // namespace dornic::cli
