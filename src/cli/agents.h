#pragma once
// The agents command and the one bridge from a store to the Managed block:
// syncAgentsBlock, which the Note writes and upgrade use as well.

#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/block.h"
#include "agents/guides.h"
#include "cli/app.h"
#include "cmdline/command.h"
#include "output/error.h"
#include "platform/error.h"
#include "store/store.h"

namespace dornic::cli {

// Sync of the agents package for this store: its working-tree root, the
// configured agents file, the knowledge directory and the block's shape.
// The state answered is the one found before any write.
platform::Result<agents::Status> syncAgentsBlock(const store::Store& st, agents::Mode mode);

// AGENTS.md first when the block lives in another file, then the configured
// guides in their order; write mode appends the missing import lines.
platform::Result<std::vector<agents::Guide>> reachingGuides(const store::Store& st, agents::Mode mode);

// The name of a guide state: missing, reaches, unreached, imported, outside.
std::string_view guideStateName(agents::GuideState state);

// "added <import line> to <guide>" for a guide that got its import line,
// "skipped <guide>: links outside the working tree" for one outside.
std::string guidesText(const std::vector<agents::Guide>& guides);

// Under --check: the first guide that leaves the block unreached, then the
// first that keeps the markers while the block lives elsewhere; none when
// every guide passes.
std::optional<output::Error> guidesFailure(const std::vector<agents::Guide>& guides, std::string_view blockFile);

// A located agents error as an invalid Error at its place; any other error
// as its Error. Either way the store's working-tree root followed by "/" is
// cut from the text, which a failed write of the file system fills with
// absolute paths.
platform::Error agentsFailure(const store::Store& st, const platform::Error& err);

// The JSON data of the agents command; line and guides are left out when
// 0 or empty.
nlohmann::ordered_json agentsData(std::string_view path, std::string_view block, int line,
                                  const std::vector<agents::Guide>& guides);

platform::Result<> writeAgentsBlock(app& a, cmdline::Command& cmd);
platform::Result<> checkAgentsBlock(app& a, cmdline::Command& cmd);

}  // namespace dornic::cli
