// The upgrade command: raises the store format on request, with what the
// raise brings along: closed Issues moved into their own root, the
// .gitattributes line for that root, and the refresh of a Managed block
// that was current before.

#include <fmt/format.h>

#include "agents/block.h"
#include "cli/admin.h"
#include "cli/agents.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "cli/noderead.h"
#include "cli/prepare.h"
#include "cli/root.h"
#include "config/format.h"
#include "hooks/gitattributes.h"
#include "output/render.h"

namespace dornic::cli {

namespace {

// The moves come first, and their failure ends the migration before .gitattributes is touched. A
// failure to extend .gitattributes is only a warning, because the moves are done by then and do
// not depend on it.
platform::Result<closedRootMigration> migrateClosedRoot(app& a) {
  closedRootMigration m;
  auto moves = healIssueRoots(a);
  if (!moves) return platform::Fail(moves.error());
  m.moves = std::move(*moves);
  auto extended = hooks::ExtendMergeAttribute(a.store->WorktreeRoot);
  if (!extended)
    m.warnings.push_back(gitattributesWarning(*a.store, extended.error()));
  else
    m.isGitattributesExtended = *extended;
  return m;
}

// Reports through m and returns no failure: the store already has its new format when this runs,
// so a block that cannot be refreshed must not make the raise look failed.
void refreshAgentsBlock(const store::Store& st, closedRootMigration& m) {
  auto synced = syncAgentsBlock(st, agents::ModeRefresh);
  if (!synced) {
    m.warnings.push_back(output::KVLineBreaks(agentsFailure(st, synced.error()).Message()) +
                         "; the dornic block was not refreshed");
    return;
  }
  // The file is noted only when the refresh answers stale; for any other state refreshedBlockFile
  // stays empty and upgradeResult prints no refreshed line.
  if (synced->State == agents::StateStale) m.refreshedBlockFile = st.Config.Agents.File;
}

// A failure once config.yaml declares the new format: the raise stands, and
// a rerun finds nothing to raise, so the failure says so and leaves the
// closed Issues still in the open root to check's healing.
output::Error raisedFailure(int target, const platform::Error& err) {
  output::Error cause = output::AsError(err);
  // The code of the cause is kept, so the kind of failure stays visible, while the text leads with
  // the raise that stands.
  output::Error e = output::Retold(
      cause.Code, fmt::format("store format raised to {}, but moving the closed issues stopped: {}", target, cause.Text()),
      cause);
  e.Hint = "dornic check finishes the moves";
  return e;
}

}  // namespace

// The advice is conditional because .gitattributes may be the very file that could not be read, in
// which case nobody knows here whether it names the merge driver.
std::string gitattributesWarning(const store::Store& st, const platform::Error& err) {
  return fmt::format("{}; if it hands issue files to the dornic-log merge driver, add this line to it: {}",
                     st.WithoutRoot(err.Message()), hooks::closedMergeLine);
}

output::Error relativeStoreFailure(const store::Store& st, const platform::Error& err) {
  output::Error e = output::StoreFailure(err);
  e.Message = st.WithoutRoot(e.Message);
  return e;
}

// Fills the printed text and the JSON data side by side from the same rows, so both tell the same
// story. It only reports; with isChanged false, m is not read.
output::Result upgradeResult(int from, int target, bool isChanged, const closedRootMigration& m) {
  output::Result r;
  r.Kind = "upgrade";
  nlohmann::ordered_json adds = nlohmann::ordered_json::array(), moved = nlohmann::ordered_json::array();
  // "to" repeats from and not the requested target: a store at format 8 run with --format 5
  // reports from 8, to 8. The keys match those of a raise that refreshed no block, so a JSON
  // reader needs no special case.
  if (!isChanged) {
    r.Text = fmt::format("store is already at format {}\n", from);
    r.Data = nlohmann::ordered_json{{"from", from}, {"to", from},        {"changed", false},
                                    {"adds", adds}, {"moved", moved},    {"gitattributes", false}};
    return r;
  }
  r.Text = fmt::format("store format {} \u2192 {}\n", from, target);
  for (const config::FormatAddition& row : config::FormatAdditions(from, target)) {
    r.Text += fmt::format("  {}: {}\n", row.Format, row.Adds);
    adds.push_back({{"format", row.Format}, {"adds", row.Adds}});
  }
  for (const nodestore::Written& w : m.moves) {
    r.Text += fmt::format("moved: {} -> {}\n", w.ID, w.Path);
    moved.push_back(w.ID);
  }
  if (m.isGitattributesExtended)
    r.Text += fmt::format("added {} to {}\n", hooks::closedMergeLine, hooks::gitattributesPath);
  if (!m.refreshedBlockFile.empty()) r.Text += fmt::format("refreshed: {}\n", m.refreshedBlockFile);
  // After a raise to 7 this names the releases that read at most format 6.
  r.Text += fmt::format("dornic releases that read at most format {} can no longer read this store\n", target - 1);
  r.Data = nlohmann::ordered_json{{"from", from}, {"to", target},    {"changed", true},
                                  {"adds", adds}, {"moved", moved}, {"gitattributes", m.isGitattributesExtended}};
  // The agents key exists only when a block was refreshed, so a reader tests for its presence.
  if (!m.refreshedBlockFile.empty()) (*r.Data)["agents"] = "refreshed";
  r.Warnings = m.warnings;
  return r;
}

std::unique_ptr<Command> newUpgradeCommand(app& a) {
  auto cmd = newCommand("upgrade [--format <n>]", "Raise the store format on request");
  cmd->Long =
      "Raise the store format that .dornic/config.yaml declares to --format, by default the newest this program "
      "reads, creating config.yaml when there is none, and list what each added format brings.\n\n"
      "Raising a store to format 7 moves every closed issue to .dornic/issues-closed/, at the path it had under "
      ".dornic/issues/, rewriting the Note refs that name its file, and prints moved: <id> -> <path> for each. When "
      ".gitattributes hands .dornic/issues/ to the dornic-log merge driver, it adds the same line for "
      ".dornic/issues-closed/; a .gitattributes it cannot read or write is a warning, never a failure.\n\n"
      "A Managed block that was up to date before the raise is refreshed to the new format and the run prints "
      "refreshed: <file>; one it cannot refresh is a warning.\n\n"
      "Releases that read only an older format can no longer read the store afterwards, so raise it once everyone "
      "sharing the repository runs a release that reads the new format. A store already at that format or above is "
      "left as it is; the format is never lowered.";
  cmd->Example =
      "  dornic upgrade              # raise the store to the newest format this program reads\n"
      "  dornic upgrade --format 5   # raise it to format 5 and no further\n"
      "  dornic upgrade --json       # {from, to, changed, adds, moved, gitattributes} in a JSON envelope";
  cmd->Args = cmdline::NoArgs();
  cmd->Annotations[std::string(indexAnnotation)] = "store";
  cmd->Annotations[std::string(writesAnnotation)] = "";
  // Shared by the flag, Validate and Run, which are used after this function returns. It starts at
  // FormatVersion, so a plain upgrade aims at the newest format.
  auto target = std::make_shared<int>(config::FormatVersion);
  cmd->Flags().Int("format", target.get(), config::FormatVersion, "the store format to raise the store to");
  // A format this program does not know is refused before the write lock.
  cmd->Validate = [target](Command&, const std::vector<std::string>&) -> platform::Result<> {
    // Both bounds are allowed values. A format between them but below the store's own passes here
    // and is answered in Run as unchanged.
    if (*target < config::MissingFormat || *target > config::FormatVersion)
      return platform::Fail(output::UsageErrorf("--{} {}: must be from {} to {}", "format", *target,
                                                config::MissingFormat, config::FormatVersion));
    return {};
  };
  cmd->Run = runE([&a, target](Command& c, const std::vector<std::string>&) -> platform::Result<> {
    const int to = *target;
    store::Store& st = *a.store;
    const int from = st.Config.Format;
    // The block must be inspected before the raise: afterwards a block that was current can count
    // as stale, and could not be told from one that was outdated all along. A failed inspection
    // counts as not current, so the block is then left alone.
    auto before = syncAgentsBlock(st, agents::ModeInspect);
    const bool wasCurrent = before && before->State == agents::StateCurrent;
    auto raised = st.RaiseFormat(to);
    if (!raised) return platform::Fail(relativeStoreFailure(st, raised.error()));
    closedRootMigration m;
    if (!raised->IsChanged) return emit(a, c, upgradeResult(from, to, false, m));
    // Recorded before the migration starts, because config.yaml already declares the new format:
    // if the moves fail, the early return below must not hide that something was written.
    a.writes.push_back({});
    a.isChanged = true;
    // The configuration in memory is brought up to the new format by hand, since the migration and
    // the block refresh work from this same store object.
    st.Config.Format = to;
    // Runs only when the raise crosses the closed root's format, 7 by the help text: 6 to 8 does,
    // while 7 to 8 and 4 to 5 do not.
    if (from < config::FormatClosedDir && to >= config::FormatClosedDir) {
      auto migrated = migrateClosedRoot(a);
      if (!migrated) return platform::Fail(raisedFailure(to, migrated.error()));
      m = std::move(*migrated);
    }
    // Added after the migration, whose result overwrites m and would drop an earlier warning. It
    // goes to the front because it concerns the raise, the first step of the run.
    if (raised->NotSynced) m.warnings.insert(m.warnings.begin(), st.WithoutRoot(raised->NotSynced.Message()));
    // Comes after the assignment to m for the same reason, and only for a block that was current,
    // so one already outdated before the raise stays untouched.
    if (wasCurrent) refreshAgentsBlock(st, m);
    return emit(a, c, upgradeResult(from, to, true, m));
  });
  return cmd;
}

}  // namespace dornic::cli
