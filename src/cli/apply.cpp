// The apply command. Nothing reaches the disk before the landing: the
// operations write into a staging overlay, resolve and list through a
// catalog that merges the index with the staged files, and only when every
// one passed (and --dry-run is not given) does the overlay land as one plan
// that re-checks every file it read and rolls back on the first failure.

#include "cli/apply.h"

#include <chrono>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "batch/parse.h"
#include "cli/commands.h"
#include "cli/create.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/noderead.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/writes.h"
#include "nodestore/kind.h"
#include "ops/errors.h"
#include "ops/ops.h"
#include "reflist/reflist.h"

namespace dornic::cli {

namespace {

using json = nlohmann::ordered_json;

// The outcome word of each operation kind.
const std::map<std::string, std::string, std::less<>>& applyOutcomes() {
  // Being static, the table is built once, on the first call. The std::less<> comparator lets
  // outcomeOf look up a string_view without building a std::string first.
  static const std::map<std::string, std::string, std::less<>> words = {
      {std::string(batch::CreateKind), "created"}, {std::string(batch::UpdateKind), "updated"},
      {std::string(batch::DepAddKind), "dep_added"}, {std::string(batch::CloseKind), "closed"},
      {std::string(batch::LogKind), "logged"},
  };
  return words;
}

// A kind missing from the table comes back unchanged, so its result line shows the kind itself as
// the outcome.
std::string outcomeOf(std::string_view kind) {
  auto it = applyOutcomes().find(kind);
  return it == applyOutcomes().end() ? std::string(kind) : it->second;
}

// Positions count from 1. In a list of three operations position 3 reads index 2, while 0 or 4
// answers 0 instead of reading outside the list.
int lineOf(const std::vector<batch::Op>& operations, int position) {
  if (position < 1 || position > std::ssize(operations)) return 0;
  return operations[position - 1].Line;
}

// The text once: a warning that two operations raise is shown once.
void addOnce(std::vector<std::string>& list, std::string text) {
  // The search is linear, which keeps the warnings in the order they were first raised.
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

}  // namespace

// A not-found failure has its hint replaced with the form that reads standard input; other
// failures keep the hint they came with.
platform::Result<std::string> readApplyFile(Command& cmd, std::string_view path) {
  auto text = readTextInput(cmd, "", path);
  if (!text) {
    output::Error err = output::AsError(text.error());
    if (err.Code == output::CodeNotFound) err.Hint = "dornic apply - < <file>";
    return platform::Fail(err);
  }
  return text;
}

// The order of the tests decides the wording. A create takes all its errors to createFailure,
// value errors included; for the other kinds a value error is told first, then a refused
// dependency, and what remains is told as a failed write.
output::Error operationCause(app& a, ops::Catalog& catalog, const platform::Error& err, const batch::Op& op) {
  if (op.Kind == batch::CreateKind) return createFailure(a, err, op.ID);
  if (platform::As<ops::ValueError>(err)) return output::AsError(valueFailure(err, refusal::invalid));
  if (op.Kind == batch::DepAddKind && platform::As<reflist::Refusal>(err)) {
    // The dependent is resolved through the batch's catalog, so one that an earlier operation
    // staged is found too. When it does not resolve, the refusal is told with an empty path.
    auto dependent = catalog.Resolve(op.ID);
    const std::string path = dependent ? dependent->Path : std::string();
    const refusalWords words{"%s cannot depend on itself", "%s cannot depend on %s: that would create the cycle %s",
                             "", ""};
    return refusalFailure(a, err, issueIDs, path, words);
  }
  return writeFailure(a, issueIDs, op.ID, err);
}

platform::Error operationFailure(app& a, std::string_view name, const std::vector<batch::Op>& operations,
                                 ops::Catalog& catalog, const platform::Error& err) {
  auto* failed = platform::As<batch::OpError>(err);
  // Index counts from 1, so with three operations 1 to 3 are accepted. An error that is not an
  // OpError, or whose index lies outside the list, passes through as it came, which keeps the
  // access below within bounds.
  if (!failed || failed->Index < 1 || failed->Index > std::ssize(operations)) return err;
  const batch::Op& op = operations[failed->Index - 1];
  const output::Error cause = operationCause(a, catalog, failed->Err, op);
  // An empty hint: the output step gives the code's default hint for dornic
  // apply, unless the device failed.
  output::Error f =
      output::Retold(cause.Code, fmt::format("operation {} ({}): {}", failed->Index, failed->Op, cause.Text()), cause);
  // Path and Line point at the entry in the apply file, whatever file the cause named, since that
  // entry is what the user has to edit. The proposals and valid values are then carried over from
  // the cause.
  f.Path = std::string(name);
  f.Line = op.Line;
  f.Suggestion = cause.Suggestion;
  f.Suggestions = cause.Suggestions;
  f.Valid = cause.Valid;
  return f;
}

// Runs only after the whole batch has passed. The writes are noted after the landing succeeds, so
// a landing that fails leaves none of them recorded on the app.
platform::Result<> commitBatch(app& a, const stage::Overlay& overlay, const batch::Outcome& outcome) {
  auto landed = overlay.Land(outcome.Results.size());
  if (!landed) {
    // Of all the results, only the creates are handed to CommitFailure with the landing error; the
    // answer is then worded as an Issue failure.
    std::vector<nodestore::Written> created;
    for (const batch::Result& r : outcome.Results)
      if (r.Kind == batch::CreateKind) created.push_back(r.Written);
    const platform::Error failure = nodestore::Issues(*a.store).CommitFailure(landed.error(), created);
    return platform::Fail(kindFailure(a, failure, issueIDs));
  }
  for (const platform::Error& w : *landed) a.writeWarnings.push_back(withoutWorktreeRoot(a, w.Message()));
  for (const batch::Result& r : outcome.Results) noteKindWrite(a, issueIDs, {r.Written.ID});
  return {};
}

// Works in three passes: the final path of each Issue, then the map from every written path to
// that final path, then the warnings. The second pass needs the first one complete, because a
// later operation can still change where an Issue stands.
std::vector<std::string> batchWarnings(app& a, stage::Overlay& overlay, const batch::Outcome& outcome) {
  std::map<std::string, std::string> finalPath;  // by Issue id
  // A later result overwrites an earlier one, so the last write decides. If operation 1 writes an
  // Issue at P1 and operation 3 writes it at P2, finalPath holds P2 and movedTo sends both P1 and
  // P2 to P2.
  for (const batch::Result& r : outcome.Results) finalPath[r.Written.ID] = r.Written.Path;
  std::map<std::string, std::string> movedTo;  // every path a result wrote, to its Issue's final path
  for (const batch::Result& r : outcome.Results) movedTo[r.Written.Path] = finalPath[r.Written.ID];

  // In a dry run the written files exist only in the overlay, so the conflict marker check has to
  // read them there and not from the disk.
  const fileReader fromOverlay = [&overlay](const std::string& path) { return overlay.ReadRegularFile(path); };
  std::vector<std::string> list;
  for (const batch::Result& r : outcome.Results) {
    const std::string& id = r.Written.ID;
    const std::string& path = finalPath[id];
    for (std::string& p : unwarnedTreeProblems(a, r.Problems)) addOnce(list, std::move(p));
    if (r.Kind == batch::CreateKind && r.IsBodyEmpty)
      addOnce(list, fmt::format("{} has no body: add what, why and acceptance with dornic update {} --body-append "
                                "<text>; create takes --body, --why and --acceptance",
                                id, id));
    if (!r.MissingPlan.empty()) addOnce(list, path + ": " + r.MissingPlan);
    for (std::string& m : conflictMarkerWarnings(a, fromOverlay, path)) addOnce(list, std::move(m));
    warnEffectsAt(a, id, r.Written.Effects, &movedTo);
  }
  return list;
}

// One pass over the results fills the text, the JSON and the KV records together, so all three
// keep the order in which the operations ran.
output::Result applyResult(const std::vector<batch::Op>& operations, const batch::Outcome& outcome, bool isDryRun) {
  output::Result r;
  r.Kind = "apply";
  if (isDryRun) r.Text = "dry run: nothing written\n";
  json opsData = json::array();
  std::vector<output::KVRecord> records;
  for (const batch::Result& res : outcome.Results) {
    const std::string outcomeWord = outcomeOf(res.Kind);
    // A result carries its position but not its line, so the line is looked up in the parsed
    // operations.
    const int line = lineOf(operations, res.Position);
    const nodestore::Written& w = res.Written;
    // The text line holds position, kind, id and outcome, two spaces apart. The source line and
    // the ETag appear only in the JSON and the KV records.
    r.Text += fmt::format("{}  {}  {}  {}\n", res.Position, res.Kind, w.ID, outcomeWord);
    opsData.push_back(json{{"index", res.Position}, {"line", line}, {"op", res.Kind}, {"id", w.ID},
                           {"outcome", outcomeWord}, {"etag", w.ETag}});
    records.push_back({{{"INDEX", std::to_string(res.Position)},
                        {"LINE", std::to_string(line)},
                        {"OP", res.Kind},
                        {"ID", w.ID},
                        {"ETAG", w.ETag}},
                       outcomeWord});
  }
  // With nothing newly ready the text line is left out, while the JSON still carries now_ready as
  // an empty list.
  if (!outcome.NowReady.empty()) r.Text += fmt::format("now ready: {}\n", fmt::join(outcome.NowReady, ", "));
  // Starting from json::array() matters when nothing is added: a default json value would be
  // written as null, not as [].
  json ready = json::array();
  for (const std::string& id : outcome.NowReady) ready.push_back(id);
  r.Data = json{{"dry_run", isDryRun}, {"ops", std::move(opsData)}, {"now_ready", std::move(ready)}};
  r.KV = std::move(records);
  return r;
}

// Hands over the operations already held in a.batch when there are any, and then path is not read
// at all.
platform::Result<std::vector<batch::Op>> batchOperations(app& a, Command& cmd, std::string_view path) {
  if (a.batch) {
    std::vector<batch::Op> kept = std::move(*a.batch);
    // A moved-from optional still counts as holding a value. Without the reset a second call would
    // hand out the emptied list instead of reading the file.
    a.batch.reset();
    return kept;
  }
  auto data = readApplyFile(cmd, path);
  if (!data) return platform::Fail(data.error());
  auto operations = batch::Parse(path, *data);
  if (!operations) {
    // A parse error brings its own name and line, which become the failure's position. Any other
    // error from Parse is passed on untouched.
    if (auto* pe = platform::As<batch::Error>(operations.error())) {
      output::Error err = invalidErrorf("{}", pe->message);
      err.Path = pe->name;
      err.Line = pe->line;
      return platform::Fail(err);
    }
    return platform::Fail(operations.error());
  }
  return operations;
}

// Parses, runs the batch against the overlay, lands it unless this is a dry run, then reports. A
// failure at any step returns before the later ones, so an operation that fails is reported before
// commitBatch could be reached.
platform::Result<> apply(app& a, Command& cmd, std::string_view path, bool isDryRun) {
  auto operations = batchOperations(a, cmd, path);
  if (!operations) return platform::Fail(operations.error());
  const std::string name = path == "-" ? std::string("stdin") : std::string(path);

  std::shared_ptr<stage::Overlay> overlay = stage::New(*a.store);
  // The same catalog serves the staged operations and operationFailure, so the text of a failure
  // resolves Issues just as the batch did.
  std::shared_ptr<ops::Catalog> catalog = overlay->Catalog(*a.issueIndex);
  const ops::Ops staged = ops::Staged(*a.store, overlay, a.store->Gate(), catalog);
  // The clock is read once, so the whole batch is given one time.
  auto outcome = batch::Run(staged, *overlay, *operations, std::chrono::system_clock::now());
  if (!outcome) return platform::Fail(operationFailure(a, name, *operations, *catalog, outcome.error()));

  // The landing is the only step a dry run skips; the result and the warnings are built by the
  // same calls either way. A failed landing returns here, before any result line is made.
  if (!isDryRun)
    if (auto landed = commitBatch(a, *overlay, *outcome); !landed) return landed;
  output::Result r = applyResult(*operations, *outcome, isDryRun);
  r.Warnings = batchWarnings(a, *overlay, *outcome);
  return emit(a, cmd, std::move(r));
}

std::unique_ptr<Command> newApplyCommand(app& a) {
  auto cmd = newCommand("apply <file|->", "Apply a file of issue writes, all or none");
  cmd->Long =
      "Apply a file of Issue writes: a YAML list run in order and written all or none. Give the file's path, or - to "
      "read it from standard input.\n\n"
      "Each entry is a map whose op key names the write (create, update, dep add, close or log); its other keys are "
      "that command's flag names without the leading --, plus id, dep and text. Values are inline: body-file and "
      "body-append-file are refused.\n\n"
      "  - op: create\n"
      "    id: session-store\n"
      "    title: Session store\n"
      "  - op: create\n"
      "    id: login-timeout\n"
      "    title: Login times out\n"
      "    dep: [session-store]\n"
      "    body: |\n"
      "      Sessions expire while the user types.\n"
      "\n"
      "      ## Acceptance\n"
      "\n"
      "      - a login survives five idle minutes\n"
      "  - op: log\n"
      "    id: session-store\n"
      "    text: filed the login timeout against it\n\n"
      "update, dep add, close and log take if-match, compared with the Issue's file as it was before the batch; it is "
      "refused on an Issue an earlier operation created.\n\n"
      "The writes are staged in memory and land together once every one has passed. The first that fails stops the "
      "batch, naming its operation and line, and nothing is written. Closing an Issue that is already closed fails "
      "the batch.\n\n"
      "--dry-run runs the same batch and reports the same outcome, but writes nothing.\n\n"
      "It prints one line per operation (its position, op, Issue id and outcome), then a now ready: line naming the "
      "Issues that existed before the batch and are Ready after it.";
  cmd->Example =
      "  dornic apply batch.yaml             # every operation of batch.yaml, or none\n"
      "  dornic apply batch.yaml --dry-run   # the outcome, with nothing written\n"
      "  dornic apply - < batch.yaml         # the apply file from stdin\n"
      "  dornic apply batch.yaml --json      # the outcome in a JSON envelope";
  cmd->Args = cmdline::ExactArgs(1);
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = std::string(batchArgument);
  // The flag parser writes through the raw pointer, and the copy of the shared pointer captured by
  // Run keeps the value alive after this function returns.
  auto isDryRun = std::make_shared<bool>(false);
  cmd->Flags().Bool("dry-run", isDryRun.get(), false, "run the batch and report its outcome, writing nothing");
  // ExactArgs(1) above is what guarantees that args[0] exists. The app is captured by reference
  // and so must outlive the command.
  cmd->Run = runE([&a, isDryRun](Command& c, const std::vector<std::string>& args) {
    return apply(a, c, args[0], *isDryRun);
  });
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
