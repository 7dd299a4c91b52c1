#include "cli/failures.h"

#include <algorithm>

#include "cli/noderead.h"
#include "cli/suggest.h"
#include "diagnose/finding.h"
#include "nodestore/errors.h"
#include "nodestore/recover.h"
#include "ops/errors.h"
#include "platform/format.h"
#include "reflist/reflist.h"
#include "store/store.h"
#include "tree/ids.h"
#include "tree/journal.h"
#include "tree/plan.h"

namespace dornic::cli {

namespace {

// The journal of another working tree's change: only a command run there
// rolls it back, and the message names the command (with the environment
// git needs there, for a tree without .git) and how to discard it.
constexpr std::string_view journalHeldHint = "roll it back in that working tree as the message says";

// format with each "%s" replaced by the next of args, in order.
std::string fillWords(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The command that lists the children of the node id, closed Issues or
// retired and background Notes included (without the flags they are left
// out): where a refusal for children points.
std::string childrenHint(idKind kind, std::string_view id) {
  if (kind == noteIDs) return fmt::format("dornic know tree --retired --background {}", id);
  return fmt::format("dornic list --tree --all --parent {}", id);
}

// Whether failure is a duplicate id whose two files lie one in each Issue
// root: an Issue a merge of its close with an edit split, which check
// rejoins.
bool isSplitIssue(const app& a, const platform::Error& failure) {
  auto* dup = platform::As<tree::Error>(failure);
  if (!dup || !platform::Is(dup->Err, tree::ErrDuplicate) || dup->Other.empty() || !a.store) return false;
  const std::string open = a.store->Relative(a.store->IssuesDir());
  const std::string closed = a.store->Relative(a.store->IssuesClosedDir());
  auto isIn = [&](std::string_view path, std::string_view root) {
    return tree::isBelowRoot(path.starts_with('/') ? a.store->Relative(path) : std::string(path), root);
  };
  return (isIn(dup->Path, open) && isIn(dup->Other, closed)) || (isIn(dup->Path, closed) && isIn(dup->Other, open));
}

}  // namespace

const std::vector<std::string>& statusCategories() {
  static const std::vector<std::string> names = {"todo", "doing", "waiting", "done", "dropped"};
  return names;
}

std::string_view showCommandOf(idKind kind) { return kind == noteIDs ? "dornic know show" : "dornic show"; }

output::Error kindFailure(app& a, const platform::Error& failure, idKind kind) {
  if (auto* fe = platform::As<nodestore::FileError>(failure)) {
    output::Error err = output::Retold(output::CodeInvalid, fe->Text, output::AsError(failure));
    err.Path = fe->Path;
    err.Line = fe->Line;
    // A failed or full device is no fault check finds in the store.
    if (!fe->Hint.empty())
      err.Hint = fe->Hint;
    else if (!fe->ChildrenOf.empty())
      err.Hint = childrenHint(kind, fe->ChildrenOf);
    else if (!fe->IsValidation && !fe->IsDeviceFailure)
      err.Hint = "dornic check";
    return err;
  }
  if (auto* fe = platform::As<store::FormatError>(failure)) {
    output::Error err =
        invalidErrorf("{} needs store format {}, but the store declares format {}", fe->key, fe->needed, fe->declared);
    err.Path = fe->path;
    err.Hint = fmt::format("ask the user before raising it for everyone: dornic upgrade --format {}", fe->needed);
    return err;
  }
  if (auto* ce = platform::As<nodestore::ConflictError>(failure)) {
    output::Error err = output::Errorf(output::CodeConflict, "{}", ce->Text);
    err.Path = ce->Path;
    // The error names the file, not the node: its id is the file's name.
    err.Hint = fmt::format("{} {}", showCommandOf(kind), ce->Path.empty() ? "<id>" : tree::IDOf(ce->Path));
    return err;
  }
  if (auto* ee = platform::As<nodestore::ExistsError>(failure)) {
    output::Error err = output::Errorf(output::CodeExists, "{}", ee->Text);
    err.Path = ee->Path;
    err.Hint = fmt::format("{} {}", showCommandOf(kind), ee->Holder);
    return err;
  }
  if (platform::Is(failure, tree::ErrNotFound) || platform::Is(failure, tree::ErrAmbiguous))
    return resolveFailure(a, failure, kind).first;
  // A failed write of the file system names its files by absolute path.
  output::Error err = output::AsError(failure);
  err.Message = withoutWorktreeRoot(a, err.Message);
  if (platform::Is(failure, tree::ErrJournalHeld)) err.Hint = journalHeldHint;
  // A journal the write's lock could not roll back or remove says what to do.
  if (auto* re = platform::As<nodestore::RecoveryError>(failure)) err.Hint = re->Hint;
  if (isSplitIssue(a, failure)) err.Hint = "dornic check";
  return err;
}

output::Error refusalFailure(app& a, const platform::Error& failure, idKind kind, std::string_view path,
                             const refusalWords& words) {
  auto* r = platform::As<reflist::Refusal>(failure);
  if (!r || r->Err) return resolveFailure(a, failure, kind).first;
  output::Error err;
  switch (r->Reason) {
    case reflist::ReasonSelf:
      err = invalidErrorf("{}", fillWords(words.self, {r->Holder}));
      break;
    case reflist::ReasonCycle: {
      std::string cycle;
      for (std::size_t i = 0; i < r->Cycle.size(); ++i) cycle += (i ? " -> " : "") + r->Cycle[i];
      err = invalidErrorf("{}", fillWords(words.cycle, {r->Holder, r->ID, cycle}));
      break;
    }
    default:
      err = output::Errorf(output::CodeNotFound, "{}", words.notFound);
      err.Hint = words.notFoundHint;
      break;
  }
  err.Path = std::string(path);
  return err;
}

std::pair<output::Error, bool> resolveFailure(app& a, const platform::Error& failure, idKind kind) {
  if (platform::Is(failure, tree::ErrNotFound)) return notFoundFailure(a, failure, kind);
  if (platform::Is(failure, tree::ErrAmbiguous)) return {output::Retold(failure), true};
  output::Error err = output::AsError(failure);
  if (isSplitIssue(a, failure)) err.Hint = "dornic check";
  return {err, false};
}

bool isIndexWarnedAbout(const app& a, const tree::Error& problem) {
  std::optional<diagnose::Kind> code = diagnose::TreeKind(problem);
  if (!code) return false;
  return std::any_of(a.indexReport.Warnings.begin(), a.indexReport.Warnings.end(),
                     [&](const diagnose::Finding& w) { return w.Path == problem.Path && w.Code == *code; });
}

std::vector<std::string> unwarnedTreeProblems(const app& a, const tree::Errors& problems) {
  std::vector<std::string> texts;
  for (const tree::ErrorRef& p : problems)
    if (p && !isIndexWarnedAbout(a, *p)) texts.push_back(p->Message());
  return texts;
}

platform::Error valueFailure(const platform::Error& failure, refusal refuse) {
  auto* ve = platform::As<ops::ValueError>(failure);
  if (!ve) return failure;
  const std::string value = ve->Field == "priority" ? ve->Value : platform::Quote(ve->Value);
  output::Error err = refuse == refusal::usage
                          ? output::UsageErrorf("--{} {}: {}", ve->Field, value, ve->Err.Message())
                          : invalidErrorf("--{} {}: {}", ve->Field, value, ve->Err.Message());
  err.Valid = ve->Valid;
  return err;
}

platform::Result<> checkCategory(std::string_view category) {
  const auto& names = statusCategories();
  if (std::find(names.begin(), names.end(), category) != names.end()) return {};
  output::Error err = output::UsageErrorf("--{} {}: not a status category", "category", platform::Quote(category));
  err.Valid = names;
  return platform::Fail(err);
}

platform::Result<extChange> parseExtFlags(const std::vector<std::string>& values) {
  extChange change;
  for (const std::string& v : values) {
    const std::size_t eq = v.find('=');
    if (eq == std::string::npos)
      return platform::Fail(
          invalidErrorf("--{} {}: give key=value, or key= to unset the key", "ext", platform::Quote(v)));
    std::string key = v.substr(0, eq);
    std::string value = v.substr(eq + 1);
    std::erase(change.unset, key);
    if (!value.empty()) {
      if (!change.set) change.set.emplace();
      (*change.set)[key] = std::move(value);
    } else {
      if (change.set) {
        change.set->erase(key);
        if (change.set->empty()) change.set.reset();
      }
      change.unset.push_back(std::move(key));
    }
  }
  return change;
}

}  // namespace dornic::cli
