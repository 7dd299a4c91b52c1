// The close command: Issues closed with one reason and one close time, one
// line per argument, and the Issues the run made Ready.

#include "cli/close.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <sys/stat.h>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/complete.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "cli/noderead.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "cli/status_rules.h"
#include "cli/writes.h"
#include "index/resolve.h"
#include "nodefile/atomic_write.h"
#include "issue/status.h"
#include "nodestore/reader.h"
#include "store/store.h"
#include "tree/journal.h"

namespace dornic::cli {

namespace {

using json = nlohmann::ordered_json;

// The failures of a run's arguments, each text once with the Issues it
// left open where it names none of their files: "a, b not closed: TEXT".
class failureTexts {
 public:
  // The step must carry a failure, as its text is read without a test. Steps with equal text share
  // one entry, and an id repeated among the arguments is kept once.
  void add(const closeStep& step) {
    const std::string text = step.failure->Text();
    auto told = std::find_if(texts.begin(), texts.end(), [&](const toldFailure& t) { return t.text == text; });
    // The insertion can move the vector's storage, so told is taken anew from what insert returns.
    if (told == texts.end()) told = texts.insert(texts.end(), toldFailure{text, {}});
    if (!step.notClosed.empty() && std::find(told->ids.begin(), told->ids.end(), step.notClosed) == told->ids.end())
      told->ids.push_back(step.notClosed);
  }
  // The texts joined by "; ".
  std::string message() const {
    // Entries keep the order in which they first failed. If a and b fail with T1 and a third
    // argument fails with T2 and no id, the message is "a, b not closed: T1; T2".
    std::string out;
    for (const toldFailure& t : texts) {
      if (!out.empty()) out += "; ";
      for (std::size_t i = 0; i < t.ids.size(); ++i) out += (i ? ", " : "") + t.ids[i];
      out += t.ids.empty() ? t.text : " not closed: " + t.text;
    }
    return out;
  }

 private:
  struct toldFailure {
    std::string text;
    std::vector<std::string> ids;
  };
  std::vector<toldFailure> texts;
};

// An empty path or ETag is left out, so a failed argument shows just its id, its outcome and an
// empty now_ready list.
json closeData(const closeOutcome& o) {
  json d{{"id", o.id}, {"outcome", o.outcome}};
  if (!o.path.empty()) d["path"] = o.path;
  if (!o.etag.empty()) d["etag"] = o.etag;
  json ready = json::array();
  for (const std::string& id : o.nowReady) ready.push_back(id);
  d["now_ready"] = ready;
  return d;
}

}  // namespace

// Empty unless something sets it. closeResult calls it before every argument but the first, with
// the index of the argument about to be handled: for three arguments, with 1 and then 2.
std::function<void(app&, std::size_t)> afterCloseArgument;

// Reads the Issue's file again so that the ETag reported is that of the file as it stands. The
// ready list is emptied, because this argument closed nothing. A failed read becomes the step's
// failure with no id set, so the message does not claim the Issue was left open.
closeStep alreadyClosed(app& a, closeOutcome outcome) {
  auto reading = readNodeFile(a, nodestore::IssueReader(a.store->Config), outcome.path);
  if (!reading) return {std::nullopt, output::AsError(reading.error())};
  outcome.outcome = "already_closed";
  outcome.etag = reading->ETag;
  outcome.nowReady.clear();
  return {std::move(outcome), std::nullopt};
}

// Tells whether a failed close lost to another one: the file must be gone from its open path and
// stand at the same relative place under the closed root, with a closed status. Whatever falls
// short of that answers nullopt, and the caller goes on to report the close's own failure.
std::optional<closeOutcome> closedElsewhere(app& a, const closeOutcome& outcome, const platform::Error& closeErr) {
  if (!closeErr || a.store->Config.Format <= 6) return std::nullopt;
  struct stat st {};
  // A journal still there is a change not yet settled, this close's own
  // among them when its undo stopped short: the next command rolls it back,
  // so the closed file found now may not stand.
  if (::lstat(tree::JournalPath(a.store->GitDir).c_str(), &st) == 0) return std::nullopt;
  const std::string abs = absoluteIssuePath(a, outcome.path);
  // Only ENOENT shows that the file is gone; another error, such as a denied directory, proves
  // nothing. lstat does not follow links, so a dangling link at the path still counts as present.
  if (::lstat(abs.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  std::error_code ec;
  // The place below the open root is carried over to the closed root: auth/a.md under the one
  // becomes auth/a.md under the other. A path that begins with ".." lies outside the open root and
  // is refused. The empty test comes first because *rel.begin() needs an element.
  std::filesystem::path rel = std::filesystem::path(abs).lexically_relative(a.store->IssuesDir());
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return std::nullopt;
  const std::string candidate =
      store::RelativePath(a.store->WorktreeRoot, (std::filesystem::path(a.store->IssuesClosedDir()) / rel).string()).path;
  auto reading = readNodeFile(a, nodestore::IssueReader(a.store->Config), candidate);
  if (!reading || !reading->IsParsed()) return std::nullopt;
  // Standing under the closed root is not enough: the status in the file must itself belong to a
  // closed category.
  std::optional<config::Category> category = a.store->Config.CategoryOf(reading->Node.Status);
  if (!category || !config::IsClosed(*category)) return std::nullopt;
  return closeOutcome{outcome.id, "already_closed", candidate, reading->ETag, {}};
}

// Answers in two ways. A returned error ends the whole run; a closeStep holding a failure concerns
// this argument alone, and the caller goes on to the next. The tests run from what this run
// already did, through what the index says, to what the close itself finds.
platform::Result<closeStep> closeOne(app& a, ops::Closer& closer, std::string_view arg, std::string_view status,
                                     std::string_view reason, std::chrono::sys_seconds closedAt,
                                     std::map<std::string, std::string>& handledPaths) {
  auto entry = index::Resolve(*a.issueIndex, arg);
  if (!entry) {
    auto [failure, isArgument] = resolveFailure(a, entry.error(), issueIDs);
    if (!isArgument) return platform::Fail(failure);
    return closeStep{std::nullopt, failure};
  }
  closeOutcome outcome{entry->ID, "", entry->Path, "", {}};
  // For the arguments "a b a" the third one finds a in the map and is reported as already closed
  // at the path the first one wrote, rather than at the path in the index entry.
  if (auto handled = handledPaths.find(entry->ID); handled != handledPaths.end()) {
    outcome.path = handled->second;
    return alreadyClosed(a, std::move(outcome));
  }
  if (entry->Category && config::IsClosed(*entry->Category)) return alreadyClosed(a, std::move(outcome));
  ops::Answer<ops::CloseResult> closed = closer.Close(entry->ID, "", status, reason, closedAt);
  // The index entry did not show a closed category, yet the close found the Issue closed. That is
  // reported as an outcome, not as a failure.
  if (closed.Err && platform::Is(closed.Err, issue::ErrAlreadyClosed)) return alreadyClosed(a, std::move(outcome));
  // Has to come before written below, which would turn the same error into a failure of this
  // argument.
  if (std::optional<closeOutcome> elsewhere = closedElsewhere(a, outcome, closed.Err))
    return closeStep{std::move(*elsewhere), std::nullopt};
  auto w = written(a, issueIDs, nodestore::Edited{closed.Value.Written, closed.Err});
  if (!w) {
    output::Error failure = output::AsError(w.error());
    // An undone close names its file and says it was not closed already.
    const bool isNamed = !failure.Path.empty() || platform::As<nodefile::UndoneError>(closed.Err) != nullptr;
    return closeStep{std::nullopt, failure, isNamed ? std::string() : entry->ID};
  }
  // Only a close that succeeded is recorded, so an argument that failed and is given again is
  // tried again.
  handledPaths[entry->ID] = w->Path;
  return closeStep{closeOutcome{entry->ID, "closed", w->Path, w->ETag, closed.Value.NewlyReady}, std::nullopt};
}

// Closes the arguments in order with one closer and one path map. An argument that fails adds to
// the data and the records but gets no text line, and the loop continues.
platform::Result<output::Result> closeResult(app& a, const std::vector<std::string>& args, std::string_view status,
                                             std::string_view reason) {
  auto closer = opsOf(a).NewCloser();
  if (!closer) return platform::Fail(closer.error());
  // Taken once before the loop, in whole seconds, so all Issues of the run carry the same close
  // time.
  const auto closedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::map<std::string, std::string> handledPaths;
  output::Result r;
  r.Kind = "close";
  json data = json::array();
  std::vector<output::KVRecord> records;
  std::vector<std::string> nowReady;
  failureTexts failures;
  std::optional<output::Error> first;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && afterCloseArgument) afterCloseArgument(a, i);
    auto step = closeOne(a, *closer, args[i], status, reason, closedAt, handledPaths);
    // This error is not about one argument: it discards the result built so far and stops the
    // loop.
    if (!step) return platform::Fail(step.error());
    if (step->failure) {
      if (!first) first = *step->failure;
      failures.add(*step);
      // A failed argument is listed as the user typed it, with the failure's code in place of an
      // outcome word.
      data.push_back(closeData({args[i], step->failure->Code, "", "", {}}));
      records.push_back({{{"ID", args[i]}}, step->failure->Code});
      continue;
    }
    const closeOutcome& o = *step->outcome;
    nowReady.insert(nowReady.end(), o.nowReady.begin(), o.nowReady.end());
    data.push_back(closeData(o));
    r.Text += fmt::format("{}  {}\n", o.id, o.outcome);
    records.push_back({{{"ID", o.id}}, o.outcome});
  }
  if (!nowReady.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < nowReady.size(); ++i) joined += (i ? ", " : "") + nowReady[i];
    r.Text += "now ready: " + joined + "\n";
  }
  // The failure travels inside the result, so the lines of the Issues that did close are kept
  // beside it. The first failure supplies the code and the suggestions, while the message tells
  // them all.
  if (first) {
    output::Error failure = output::Retold(first->Code, failures.message(), *first);
    failure.Suggestions = first->Suggestions;
    r.Failure = failure;
  }
  r.Data = std::move(data);
  r.KV = std::move(records);
  return r;
}

std::unique_ptr<Command> newCloseCommand(app& a) {
  auto cmd = newCommand("close <id|alias|prefix>... --reason <text>", "Close issues, recording why");
  cmd->Long =
      "Close one or more Issues, recording the reason on each; --reason is required.\n\n"
      "Each Issue moves to the first done status, or to the done or dropped status --status names.\n\n"
      "It prints one line per Issue with what happened to it, then a \"now ready:\" line naming the Issues the close "
      "made Ready.\n\n"
      "An argument that names no Issue, or names a standing Issue, is reported and fails the command; the other "
      "Issues are still closed.\n\n"
      "A standing Issue only groups its children: clear its mark with update --no-standing before closing it.";
  cmd->Example =
      "  dornic close login-timeout-race --reason \"Fixed in 3f2a1c9\"   # names the issues it made ready\n"
      "  dornic close refresh-retry login-copy --reason \"Shipped with the login rework\"\n"
      "  dornic close cache-warmup --status dropped --reason \"The CDN warms it now\"";
  cmd->Annotations[std::string(indexAnnotation)] = "refresh";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  cmd->Args = cmdline::MinimumNArgs(1);
  struct statusOptions {
    std::string reason, status;
  };
  // Shared by the flags, the validation, the status check and Run, which execute after this
  // function has returned.
  auto o = std::make_shared<statusOptions>();
  cmd->Flags().String("reason", &o->reason, "", "why the issues are closed (required)");
  cmd->Flags().String("status", &o->status, "",
                      "status in the done or dropped category (default: the first done status)");
  cmd->Validate = [o](Command& c, const std::vector<std::string>&) { return requireReason(c, o->reason); };
  // Static because the Run lambda uses it without capturing it, long after this function is done.
  static const std::vector<config::Category> closing = {config::Category::Done, config::Category::Dropped};
  // The aliasing constructor makes a pointer to the status string that shares ownership of the
  // whole options object, so the string lives as long as the check does.
  checkValuesFirst(a, *cmd, targetStatusCheck(std::shared_ptr<const std::string>(o, &o->status), closing));
  cmd->Run = runE([&a, o](Command& c, const std::vector<std::string>& args) -> platform::Result<> {
    // The status is settled before closeResult is called, so one that is not acceptable fails the
    // command with no Issue closed.
    auto status = targetStatus(c, o->status, a.store->Config, closing);
    if (!status) return platform::Fail(status.error());
    auto r = closeResult(a, args, *status, o->reason);
    if (!r) return platform::Fail(output::AsError(r.error()));
    return emit(a, c, std::move(*r));
  });
  cmd->ValidArgs = completeIssueIDs(-1);
  completeFlag(a, *cmd, "status", completeStatuses(config::IsClosed));
  withKV(a, *cmd);
  return cmd;
}

}  // namespace dornic::cli
