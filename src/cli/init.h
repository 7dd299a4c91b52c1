#pragma once
// The parts of the init command: the outcome of each install flag, the
// failure of a host file, and the texts of the store lines.

#include <string>
#include <string_view>
#include <vector>

#include "hooks/file.h"
#include "hooks/settings.h"
#include "output/error.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::cli {

// The outcome word ("added", "would-add", "present") and its line.
struct installOutcomeValue {
  std::string word;
  std::string line;
  bool operator==(const installOutcomeValue&) const = default;
};

platform::Result<installOutcomeValue> installOutcome(hooks::Status status, const platform::Error& err, bool isDryRun,
                                                     std::string_view addition, std::string_view presentLine);
// A located hooks error keeps its path and line; any other is invalid with
// its text.
output::Error hooksFailure(const platform::Error& err);

// Install, or under --dry-run Inspect, of one host's hooks or entry.
platform::Result<installOutcomeValue> installHooks(const std::string& root, const hooks::Target& target, bool isDryRun);
platform::Result<installOutcomeValue> installTessalHooks(const std::string& root, bool isDryRun);
platform::Result<installOutcomeValue> installCopilotHooks(const std::string& root, bool isDryRun);
platform::Result<installOutcomeValue> installMergeDriver(const std::string& root, bool isDryRun);

// The two git config commands that define the merge driver.
const std::vector<std::string>& mergeDriverConfig();

std::string initText(const store::Store& st, const std::vector<std::string>& created);
std::string dryRunText(const std::vector<std::string>& created);

}  // namespace dornic::cli
