#pragma once
// What every Note write of the command line shares: its result (id, path
// and etag), the agents-block sync hook that the Notes kind runs after the
// write, and the way that hook's outcome reaches the output.

#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "knowledge/refs.h"
#include "nodestore/written.h"
#include "output/result.h"
#include "platform/error.h"

namespace dornic::cli {

// Kind "note-write": data the text map "etag", "id", "path" (members in
// sorted key order, as every text map of a write result), text one
// "key: value" line each; no KV form.
output::Result noteWriteResult(std::string_view id, std::string_view path, std::string_view etag);

// One warning per Ref finding that did not stop the write, at the written
// Note's path: "path: ref \"REF\": message" (with ":line" when known).
std::vector<std::string> refWarnings(const std::vector<knowledge::Finding>& findings, std::string_view path);

// Reports the agents-block sync of one Note write: a failed sync becomes a
// one-line warning ending "; the dornic block was not refreshed"; a sync
// that rewrote the block sets the data's "agents" member to "refreshed"
// (in a note-write map, a move record or a removal record; data of other
// shapes is left alone) and appends "refreshed: <agents.file>" to the text.
void addSyncEffects(app& a, output::Result& result, const nodestore::Effects& effects);

// The sync hook of the Note writes: refreshes an outdated Managed block of
// the run's store (an absent block stays absent) and answers whether it
// was outdated, so just rewritten.
platform::Result<bool> syncAgents(app& a);

}  // namespace dornic::cli
