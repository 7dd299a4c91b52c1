#pragma once
// The reaction "dornic-prime" in the tessal host's .tessal/config.yaml,
// which advises the host to run `dornic prime` when a session has started
// and when a compaction has finished. The file belongs to the user, so it is
// edited as text: the YAML reader only tells where (lines and columns), the
// new lines take the file's indentation and line endings, and nothing else
// is re-encoded.

#include <string>
#include <string_view>

#include "hooks/file.h"
#include "platform/error.h"

namespace dornic::hooks {

inline constexpr std::string_view tessalPath = ".tessal/config.yaml";
inline constexpr std::string_view tessalReactionLines[] = {
    "- id: dornic-prime",
    "  on: [session-started, compaction-finished]",
    "  advise: [\"dornic\", \"prime\"]",
};

platform::Result<Status> InstallTessal(const std::string& root);
platform::Result<Status> InspectTessal(const std::string& root);
// The content with the reaction added, or unchanged and "present" when a
// reaction already has its id or advises "dornic", "prime". Refusals are
// Errors at .tessal/config.yaml; the content is never changed then.
platform::Result<Merged> MergeTessal(std::string_view content);

}  // namespace dornic::hooks
