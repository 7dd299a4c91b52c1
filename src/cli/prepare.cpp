/*
 * Brings the app to the state a command body expects: output format chosen, repeated flags
 * refused, store open, and the index refreshed or rebuilt if the command asks for it. prepare runs
 * these steps in order and leaves their outcome in the app object. The command's annotations steer
 * prepareIndex, which takes the write lock for writers and runs recovery for the others before it
 * opens the index. The check for repeated flags relies on guardSingleValueFlags having wrapped the
 * flags before they were parsed.
 */
#include "cli/prepare.h"

#include <algorithm>

#include <unistd.h>

#include "cli/root.h"
#include "cli/writes.h"
#include "index/errors.h"
#include "nodestore/recover.h"
#include "tree/journal.h"

namespace dornic::cli {

namespace {

platform::Result<std::string> workingDirectory() {
  std::string buf(4096, '\0');
  // Only ERANGE means the buffer was too small, so it doubles from 4096 to 8192 and so on; any
  // other error ends the loop as a failure.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return platform::Fail(platform::Wrap(platform::Errno(errno), "getwd"));
    buf.resize(buf.size() * 2);
  }
  // Cuts the buffer at the terminating zero; otherwise the path would keep the unused bytes behind
  // it.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Whether the command will report the changes on other branches: it offers
// --no-elsewhere and it is not given, the output is not KV, and the
// store's window is open.
bool isElsewhereScanned(const app& a, cmdline::Command& cmd, const store::Store& st) {
  const cmdline::Flag* skip = cmd.Flags().Lookup("no-elsewhere");
  return skip != nullptr && skip->value->String() == "false" && !a.isKV && st.Config.Elsewhere.Days > 0;
}

void guardFlags(cmdline::FlagSet& set) {
  for (const auto& f : set.All()) {
    // Skipping values already wrapped makes a second pass harmless. Accumulating flags are left
    // alone because repeating them is how they are used.
    if (dynamic_cast<onceValue*>(f->value.get()) || isAccumulating(*f->value)) continue;
    f->value = std::make_shared<onceValue>(f->value);
  }
}

// The command as the journal of its writes names it: its path without the
// program's name ("know mv").
std::string journalCommand(const cmdline::Command& cmd) {
  std::string path = cmd.CommandPath();
  // "dornic know mv" becomes "know mv"; a path without a blank is kept whole.
  std::size_t sp = path.find(' ');
  return sp == std::string::npos ? path : path.substr(sp + 1);
}

// The failure of a rollback, or of the lock it needed, with the
// journal's hint.
output::Error recoveryFailure(const platform::Error& err) {
  output::Error e = output::AsError(err);
  const auto* re = platform::As<nodestore::RecoveryError>(err);
  // An error that carries no RecoveryError has no hint of its own and gets the general one.
  e.Hint = re ? re->Hint : std::string(nodestore::RecoveryError::CheckHint);
  return e;
}

}  // namespace

platform::Result<> recoverStore(app& a, const store::Store& st) {
  auto warnings = nodestore::Recover(st);
  if (!warnings) return platform::Fail(recoveryFailure(warnings.error()));
  // Kept in the app because the recovery runs before the command has a result to attach warnings
  // to.
  a.recoveryWarnings = std::move(*warnings);
  return {};
}

bool isWriter(cmdline::Command& cmd) {
  if (!cmd.Annotations.contains(std::string(writesAnnotation))) return false;
  const cmdline::Flag* dry = cmd.Flags().Lookup("dry-run");
  // --dry-run is judged by its value, so giving it as false still counts as writing, whereas
  // --show below turns writing off as soon as it is given, whatever its value.
  if (dry != nullptr && dry->value->String() == "true") return false;
  const cmdline::Flag* show = cmd.Flags().Lookup("show");
  return show == nullptr || !show->Changed;
}

platform::Result<> lockStore(app& a, const store::Store& st) {
  auto lock = nodestore::LockWrites(nodestore::SiteOf(st));
  if (!lock) return platform::Fail(recoveryFailure(lock.error()));
  // Moved into the app so the lock outlives this call and still holds while the command plans and
  // writes.
  a.heldWrites = std::move(*lock);
  return {};
}

// Decides by the type's name: "stringSlice" or "count" may repeat. A repeatable value type named
// differently would be wrapped and refused on its second use.
bool isAccumulating(const cmdline::Value& value) {
  const std::string type = value.Type();
  return type.ends_with("Slice") || type.ends_with("Array") || type == "count";
}

platform::Result<> prepare(app& a, cmdline::Command& cmd, const std::vector<std::string>& args) {
  // Comes first so that a renderer for the chosen format exists before the later steps can fail.
  if (auto r = selectRenderer(a, cmd, args); !r) return r;
  std::vector<const cmdline::Flag*> flags = cmd.OwnFlags();
  for (const cmdline::Flag* f : cmd.InheritedFlags()) flags.push_back(f);
  if (auto r = refuseRepeatedFlags(std::move(flags)); !r) return r;
  // Set before the store is opened, so the name is in place before the command's own writes.
  tree::SetJournalCommand(journalCommand(cmd));
  return prepareIndex(a, cmd, args);
}

platform::Result<> selectRenderer(app& a, cmdline::Command&, const std::vector<std::string>&) {
  if (a.isJSON && a.isKV) return platform::Fail(output::UsageErrorf("--json and --kv cannot be combined"));
  const output::OutputFormat format = a.isJSON ? output::FormatJSON : a.isKV ? output::FormatKV : output::FormatText;
  a.renderer = output::NewRenderer(format, *a.stdOut, *a.stdErr);
  return {};
}

platform::Result<> refuseRepeatedFlags(std::vector<const cmdline::Flag*> flags) {
  // Sorting makes the report independent of registration order: with --kv and --json both
  // repeated, --json is the one named.
  std::sort(flags.begin(), flags.end(), [](const cmdline::Flag* x, const cmdline::Flag* y) { return x->Name < y->Name; });
  for (const cmdline::Flag* f : flags) {
    // Null for flags that were not wrapped, which therefore pass however often they were given.
    auto* once = dynamic_cast<const onceValue*>(f->value.get());
    if (once && once->setCount >= 2)
      return platform::Fail(output::UsageErrorf("--{} given {} times; give it once", f->Name, once->setCount));
  }
  return {};
}

platform::Result<> startWriter(app& a, cmdline::Command& cmd, const std::vector<std::string>& args,
                               const store::Store& st) {
  // Usage, value checks and inputs all come before the lock, so a refused command never takes it
  // and reading input does not keep other writers waiting.
  if (auto r = cmd.ValidateUsage(args); !r) return r;
  if (auto check = a.valueChecks.find(&cmd); check != a.valueChecks.end())
    if (auto r = check->second(st, cmd, args); !r) return r;
  if (auto r = readInputsAhead(a, cmd, args, st); !r) return r;
  return lockStore(a, st);
}

platform::Result<> prepareIndex(app& a, cmdline::Command& cmd, const std::vector<std::string>& args) {
  auto it = cmd.Annotations.find(std::string(indexAnnotation));
  const std::string annotation = it == cmd.Annotations.end() ? std::string() : it->second;
  // A command without the annotation needs no store and can run in any directory.
  if (annotation.empty()) return {};
  // Checked before the directory is looked at, so a missing required flag is reported even where
  // no store can be opened.
  if (annotation == "store")
    if (auto r = cmd.ValidateRequiredFlags(); !r) return r;

  auto dir = workingDirectory();
  if (!dir) return platform::Fail(output::AsError(dir.error()));
  auto st = store::Open(*dir);
  if (!st) return platform::Fail(output::StoreFailure(st.error()));
  // A writer decides everything from the store as it stands under the
  // lock: the refresh below, every resolution and every plan come after it.
  if (!a.isCompleting)
    if (auto r = isWriter(cmd) ? startWriter(a, cmd, args, *st) : recoverStore(a, *st); !r) return r;
  // Leaves a.issueIndex unset; a command annotated this way must not use it.
  if (annotation == "store") {
    a.store = std::move(*st);
    return {};
  }

  // git lists the branches while the index refreshes.
  if (isElsewhereScanned(a, cmd, *st))
    a.branches = std::make_unique<branchListing>(st->WorktreeRoot);
  // Any annotation other than "rebuild" that gets this far means a refresh.
  auto ix = index::Open(*st, annotation == "rebuild" ? index::ModeRebuild : index::ModeRefresh);
  if (!ix) return platform::Fail(indexFailure(ix.error()));
  // Handed over only once the index is open: the calls above still use the local store, and after
  // an index failure a.store is left as it was.
  a.store = std::move(*st);
  a.issueIndex = std::move(*ix);
  a.indexReport = a.issueIndex->Report();
  a.indexWarnings = a.indexReport.Warnings;
  return {};
}

output::Error indexFailure(const platform::Error& err) {
  // Damaged contents are answered with the command that rebuilds the index as the hint.
  if (platform::Is(err, index::ErrCorrupt) || platform::Is(err, index::ErrBadRow)) {
    output::Error e = output::Errorf(output::CodeInvalid, "{}", err.Message());
    e.Hint = "dornic reindex";
    return e;
  }
  if (platform::Is(err, index::ErrBusy)) return output::Retold(err);
  return output::AsError(err);
}

cmdline::Command& withKV(app& a, cmdline::Command& cmd) {
  // Bound straight to the app's field, which selectRenderer and isElsewhereScanned read before the
  // command body runs.
  cmd.Flags().Bool("kv", &a.isKV, false, "print KEY=VALUE lines ending in STATUS=");
  return cmd;
}

// Walks the whole command tree. Call it once all flags and subcommands are registered and before
// parsing; a flag added later is not counted.
void guardSingleValueFlags(cmdline::Command& cmd) {
  guardFlags(cmd.Flags());
  guardFlags(cmd.PersistentFlags());
  for (cmdline::Command* sub : cmd.Commands()) guardSingleValueFlags(*sub);
}

}  // namespace dornic::cli
