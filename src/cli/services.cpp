#include "cli/services.h"

namespace dornic::cli {

std::function<std::vector<Process>()> processAncestry = proc::Ancestry;

// Until the Tree lock and the branch scan are wired in, the frame sees no
// lock and no other branches.

std::function<lockVerdict(const store::Store&, const std::function<std::vector<Process>()>&, const writeGroups&)>
    checkWrites = [](const store::Store&, const std::function<std::vector<Process>()>&, const writeGroups&) {
      return lockVerdict{};
    };

std::function<elsewhereReport(const elsewhereScan&)> scanElsewhere = [](const elsewhereScan&) {
  return elsewhereReport{};
};

}  // namespace dornic::cli
