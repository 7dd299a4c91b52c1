#pragma once
// The apply command: an apply file of Issue writes run in order over a
// staging overlay and landed as one plan, all or none; the failure of the
// operation that stopped a batch; and the result with one line per
// operation and the Issues the batch made Ready.

#include <string>
#include <string_view>
#include <vector>

#include "batch/op.h"
#include "batch/run.h"
#include "cli/app.h"
#include "cmdline/command.h"
#include "ops/catalog.h"
#include "output/result.h"
#include "stage/overlay.h"

namespace dornic::cli {

// The bytes of the apply file at path; "-" reads the command's standard
// input to its end.
platform::Result<std::string> readApplyFile(cmdline::Command& cmd, std::string_view path);
// The operations of the apply file at path: those read and parsed before
// the write lock was taken, else read and parsed now. A file that does not
// parse is an invalid failure at its name and line.
platform::Result<std::vector<batch::Op>> batchOperations(app& a, cmdline::Command& cmd, std::string_view path);

// The failure of a batch whose run stopped with err: for the failure of one
// operation, its cause's code, proposals and hint at the file's name and
// the operation's line, "operation %d (%s): <the cause's text>"; any other
// failure unchanged.
platform::Error operationFailure(app& a, std::string_view name, const std::vector<batch::Op>& operations,
                                 ops::Catalog& catalog, const platform::Error& err);
// The failure of the one operation op that failed with err, in the words of
// the command the operation stands for.
output::Error operationCause(app& a, ops::Catalog& catalog, const platform::Error& err, const batch::Op& op);

// Lands the staged changes as one plan; on success the plan's warnings join
// the run's write warnings and each result records its write group.
platform::Result<> commitBatch(app& a, const stage::Overlay& overlay, const batch::Outcome& outcome);
// The command's own warnings for the outcome, each text once, files named
// where they finally stand; the effects of the writes go to the run's write
// warnings.
std::vector<std::string> batchWarnings(app& a, stage::Overlay& overlay, const batch::Outcome& outcome);

// The result of a batch: the operation lines and the now-ready line, the KV
// records closing with each outcome word, the JSON data.
output::Result applyResult(const std::vector<batch::Op>& operations, const batch::Outcome& outcome, bool isDryRun);

// The body of the command.
platform::Result<> apply(app& a, cmdline::Command& cmd, std::string_view path, bool isDryRun);

}  // namespace dornic::cli
