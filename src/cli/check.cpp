// The check command: validates the whole store from its files after healing
// what a hand edit or a merge left in the wrong root. healIssueRoots also
// serves upgrade, and errorStrings fmt and the lock status.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "check/heal.h"
#include "check/run.h"
#include "check/seedwarn.h"
#include "cli/admin.h"
#include "cli/writes.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "nodestore/errors.h"
#include "nodestore/recover.h"

namespace dornic::cli {

namespace {

// What the store check found and did.
struct checked {
  std::vector<check::Rejoined> merges;
  std::vector<nodestore::Written> moves;
  std::vector<diagnose::Finding> problems;
  std::vector<std::string> warnings;
};

platform::Result<checked> checkStore(app& a, const std::string& dir) {
  checked out;
  auto opened = store::Open(dir);
  if (!opened) {
    out.problems = check::ConfigProblems(opened.error());
    if (!out.problems.empty()) return out;
    return platform::Fail(output::StoreFailure(opened.error()));
  }
  a.store = std::move(*opened);
  const store::Store& st = *a.store;
  // A change a killed process left is rolled back before anything is read;
  // one that cannot be is the first finding, and the store is checked as
  // it stands.
  std::optional<diagnose::Finding> unrecovered;
  if (auto recovered = nodestore::Recover(st); recovered) {
    a.recoveryWarnings = std::move(*recovered);
  } else {
    const auto* re = platform::As<nodestore::RecoveryError>(recovered.error());
    std::string text = recovered.error().Message();
    if (re && re->IsRefused()) text += "; " + re->Hint;
    unrecovered = diagnose::Finding{st.Relative(re ? re->Journal : std::string()), 0, "interrupted-change", text};
  }
  // While that journal stands no write can land (each would meet it as it
  // takes the write lock), so nothing is rejoined or healed.
  if (!unrecovered) {
    auto merges = rejoinSplitIssues(a);
    if (!merges) return platform::Fail(merges.error());
    out.merges = std::move(*merges);
  }
  // The store is checked as it stands first: when Heal would move nothing
  // there, those findings are the healed store's. Otherwise it is healed
  // and checked again, as if the first look had not been.
  bool isSettled = false;
  auto problems = check::Run(st, check::CycleText::Full, &isSettled);
  if (!unrecovered && (!problems || !isSettled)) {
    auto moves = healIssueRoots(a);
    if (!moves) return platform::Fail(moves.error());
    out.moves = std::move(*moves);
    problems = check::Run(st);
  }
  if (!problems) return platform::Fail(output::StoreFailure(problems.error()));
  out.problems = std::move(*problems);
  if (unrecovered) out.problems.insert(out.problems.begin(), *unrecovered);
  auto seeds = check::SeedWarnings(st);
  if (!seeds) return platform::Fail(output::StoreFailure(seeds.error()));
  out.warnings = std::move(*seeds);
  return out;
}

}  // namespace

platform::Result<std::vector<check::Rejoined>> rejoinSplitIssues(app& a) {
  check::Rejoins rejoins = check::Rejoin(*a.store);
  for (const check::Rejoined& r : rejoins.Done) a.writes.push_back({r.ID});
  if (!rejoins.Done.empty()) a.isChanged = true;
  if (rejoins.Err) return platform::Fail(output::StoreFailure(rejoins.Err));
  return std::move(rejoins.Done);
}

platform::Result<std::vector<nodestore::Written>> healIssueRoots(app& a) {
  check::Healed healed = check::Heal(*a.store);
  for (const nodestore::Written& w : healed.Moves) {
    a.writes.push_back({w.ID});
    a.isChanged = true;
    warnEffectsAt(a, w.ID, w.Effects);
  }
  if (healed.Err) {
    if (platform::As<nodestore::FileError>(healed.Err) || platform::As<nodestore::ConflictError>(healed.Err))
      return platform::Fail(kindFailure(a, healed.Err, issueIDs));
    return platform::Fail(relativeStoreFailure(*a.store, healed.Err));
  }
  return std::move(healed.Moves);
}

std::vector<std::string> errorStrings(const std::vector<platform::Error>& errs) {
  std::vector<std::string> out;
  out.reserve(errs.size());
  for (const platform::Error& e : errs) out.push_back(e.Message());
  return out;
}

nlohmann::ordered_json findingData(const diagnose::Finding& f) {
  return {{"path", f.Path}, {"line", f.Line}, {"code", f.Code}, {"message", f.Message}};
}

platform::Result<std::string> workingDirectory() {
  char buf[4096];
  if (!::getcwd(buf, sizeof buf))
    return platform::Fail(output::Errorf(output::CodeInvalid, "read the working directory: {}", std::strerror(errno)));
  return std::string(buf);
}

platform::Result<> checkBody(app& a, Command& cmd, const std::vector<std::string>&) {
  auto dir = workingDirectory();
  if (!dir) return platform::Fail(dir.error());
  auto found = checkStore(a, *dir);
  if (!found) return platform::Fail(found.error());

  std::vector<std::string> heal;
  for (const check::Rejoined& r : found->merges) heal.push_back(fmt::format("merged: {} -> {}", r.ID, r.Path));
  for (const nodestore::Written& w : found->moves) heal.push_back(fmt::format("moved: {} -> {}", w.ID, w.Path));
  std::string hint;
  if (!found->merges.empty())
    hint = fmt::format("dornic stages nothing: once check reports no conflict, run git add -A {} and commit the merge",
                       a.store->Relative(a.store->Root));

  output::Result r;
  r.Kind = "check";
  r.Data = nlohmann::ordered_json::array();
  if (a.isJSON) {
    for (const diagnose::Finding& f : found->problems) r.Data->push_back(findingData(f));
    r.Warnings = heal;
    if (!hint.empty()) r.Warnings.push_back(hint);
    r.Warnings.insert(r.Warnings.end(), found->warnings.begin(), found->warnings.end());
  } else {
    for (const std::string& line : heal) r.Text += line + "\n";
    if (!hint.empty()) r.Text += "hint: " + hint + "\n";
    std::size_t size = r.Text.size();
    for (const diagnose::Finding& f : found->problems) size += f.Path.size() + f.Message.size() + 16;
    r.Text.reserve(size);
    for (const diagnose::Finding& f : found->problems) {
      f.AppendTo(r.Text);
      r.Text += '\n';
    }
    r.Warnings = std::move(found->warnings);
  }
  const std::size_t problemCount = found->problems.size();
  if (auto done = emit(a, cmd, std::move(r)); !done) return done;
  // The list is the report: the failure only sets the exit code.
  if (problemCount > 0)
    return platform::Fail(output::Rendered(output::Errorf(output::CodeInvalid, "{} problems found", problemCount)));
  return {};
}

}  // namespace dornic::cli
