#include "cli/services.h"

namespace dornic::cli {

// Until the process table, the Tree lock and the branch scan are wired in,
// the frame sees no ancestors, no lock and no other branches.
std::function<std::vector<Process>()> processAncestry = [] { return std::vector<Process>{}; };

std::function<bool(std::string_view)> isWrapper = [](std::string_view) { return false; };

std::function<lockVerdict(const store::Store&, const std::function<std::vector<Process>()>&, const writeGroups&)>
    checkWrites = [](const store::Store&, const std::function<std::vector<Process>()>&, const writeGroups&) {
      return lockVerdict{};
    };

std::function<elsewhereReport(const elsewhereScan&)> scanElsewhere = [](const elsewhereScan&) {
  return elsewhereReport{};
};

}  // namespace dornic::cli
