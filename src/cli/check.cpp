// The check command: validates the whole store from its files after healing
// what a hand edit or a merge left in the wrong root. A first look only
// reads; when it finds anything, the store is looked at again under the
// write lock, after a killed change is rolled back, split Issues rejoined,
// roots healed and temporary files of killed writes removed.
// healIssueRoots also serves upgrade, and errorStrings fmt and the lock
// status.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "check/heal.h"
#include "check/leftovers.h"
#include "check/run.h"
#include "check/seedwarn.h"
#include "cli/admin.h"
#include "cli/writes.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/failures.h"
#include "nodestore/errors.h"
#include "nodestore/recover.h"
#include "nodestore/writelock.h"
#include "tree/journal.h"

namespace dornic::cli {

namespace {

// What the store check found and did.
struct checked {
  std::vector<check::Rejoined> merges;
  std::vector<nodestore::Written> moves;
  std::vector<diagnose::Finding> problems;
  // The leftover temporary files removed, relative to the working tree.
  std::vector<std::string> removed;
  // Said when the write lock could not be taken: what is reported is the
  // first look.
  std::string unlocked;
  std::vector<std::string> warnings;
};

// "PATH: the temporary file of an interrupted write; removed".
std::string removedTempText(std::string_view path) {
  return fmt::format("{}: the temporary file of an interrupted write; removed", path);
}

// The interrupted-change finding of a journal that could not be rolled
// back.
diagnose::Finding unrecoveredFinding(const store::Store& st, const platform::Error& err) {
  const auto* re = platform::As<nodestore::RecoveryError>(err);
  std::string text = err.Message();
  if (re && re->IsRefused()) text += "; " + re->Hint;
  return diagnose::Finding{st.Relative(re ? re->Journal : std::string()), 0, "interrupted-change", text};
}

// One look at the store as it stands: the findings of Run, and whether
// Heal would move nothing in it.
struct look {
  platform::Result<std::vector<diagnose::Finding>> problems;
  bool isSettled = false;
};

look lookAt(const store::Store& st) {
  look l{std::vector<diagnose::Finding>{}};
  l.problems = check::Run(st, check::CycleText::Full, &l.isSettled);
  return l;
}

// The first look only reads: no lock, no rollback, no rejoin, no heal, no
// removal. Answers whether it found nothing to report or mend, so that it
// stands for the store, and sets journal to whether a journal stands (or
// its status cannot be read).
platform::Result<bool> isFirstLookClean(const store::Store& st, const look& first, bool& journal) {
  // The journal is looked for after the read: a change that was between
  // its steps while Run read either has its journal down still or is done,
  // and then what Run found of its half state sends check to its second
  // look as well.
  auto found = nodestore::HasJournal(st);
  journal = !found || *found;
  auto leftovers = check::FindTempLeftovers(st);
  if (!leftovers) return platform::Fail(output::StoreFailure(leftovers.error()));
  auto isSplit = check::HasSplitIssues(st);
  if (!isSplit) return platform::Fail(output::StoreFailure(isSplit.error()));
  return first.problems && first.problems->empty() && first.isSettled && !journal && leftovers->empty() &&
         !*isSplit;
}

// The second look, under the write lock this run holds, which every
// rollback, rejoin and heal below borrows: the journal rolled back (one
// that cannot be is the first finding), the leftover temporary files
// removed, and the store checked again, healed first when it needs it.
platform::Result<look> secondLook(app& a, checked& out, std::optional<diagnose::Finding>& unrecovered) {
  const store::Store& st = *a.store;
  if (auto recovered = nodestore::Recover(st); recovered)
    a.recoveryWarnings = std::move(*recovered);
  else
    unrecovered = unrecoveredFinding(st, recovered.error());
  // While that journal stands no write can land (each would meet it as it
  // takes the write lock), so nothing is rejoined or healed.
  if (!unrecovered) {
    auto merges = rejoinSplitIssues(a);
    if (!merges) return platform::Fail(merges.error());
    out.merges = std::move(*merges);
  }
  auto removed = check::RemoveTempLeftovers(st);
  if (!removed) return platform::Fail(output::StoreFailure(removed.error()));
  for (const std::string& path : *removed) out.removed.push_back(st.Relative(path));
  // When Heal would move nothing in the store as Run found it, those
  // findings are the healed store's. Otherwise it is healed and checked
  // again.
  look l = lookAt(st);
  if (!unrecovered && (!l.problems || !l.isSettled)) {
    auto moves = healIssueRoots(a);
    if (!moves) return platform::Fail(moves.error());
    out.moves = std::move(*moves);
    l.problems = check::Run(st);
  }
  return l;
}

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
  // The store is looked at twice when the first look finds anything: a
  // writer between the steps of its change shows a half state that is not
  // the store's, and only a look under the write lock is reported. A clean
  // store never waits for the lock and never needs its file.
  look seen = lookAt(st);
  bool isJournal = false;
  auto isClean = isFirstLookClean(st, seen, isJournal);
  if (!isClean) return platform::Fail(isClean.error());
  std::optional<diagnose::Finding> unrecovered;
  if (!*isClean) {
    auto lock = nodestore::lockWrites(nodestore::writeLockPath(st.GitDir));
    if (!lock && !nodestore::isLockOutOfReach(lock.error())) return platform::Fail(output::StoreFailure(lock.error()));
    if (!lock) {
      out.unlocked = fmt::format(
          "cannot take the write lock: {}; these are the problems of the store as read, with nothing rolled back, "
          "rejoined, healed or removed",
          st.WithoutRoot(lock.error().Message()));
      if (isJournal)
        unrecovered = diagnose::Finding{
            st.Relative(tree::JournalPath(st.GitDir)), 0, "interrupted-change",
            "cannot roll back an interrupted change: " + st.WithoutRoot(lock.error().Message())};
    } else {
      auto second = secondLook(a, out, unrecovered);
      if (!second) return platform::Fail(second.error());
      seen = std::move(*second);
    }
  }
  if (!seen.problems) return platform::Fail(output::StoreFailure(seen.problems.error()));
  out.problems = std::move(*seen.problems);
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

  // The warnings of check's own look come after the heal lines and the
  // hint, before the seed warnings.
  std::vector<std::string> looked;
  for (const std::string& path : found->removed) looked.push_back(removedTempText(path));
  if (!found->unlocked.empty()) looked.push_back(found->unlocked);
  found->warnings.insert(found->warnings.begin(), looked.begin(), looked.end());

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
