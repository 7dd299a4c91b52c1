/*
 * Shapes the output of Note writes and carries the outcome of the agents-block sync into it.
 * syncAgents performs the refresh and answers whether the block was outdated; addSyncEffects later
 * reads the recorded effects and adds either a warning or the refreshed marks to a finished
 * result.
 */
#include "cli/notewrite.h"

#include <string>

#include <fmt/format.h>

#include "cli/agents.h"
#include "output/render.h"

namespace dornic::cli {

output::Result noteWriteResult(std::string_view id, std::string_view path, std::string_view etag) {
  output::Result r;
  r.Kind = "note-write";
  r.Data = nlohmann::ordered_json{{"etag", etag}, {"id", id}, {"path", path}};
  r.Text = fmt::format("id: {}\npath: {}\netag: {}\n", id, path, etag);
  return r;
}

std::vector<std::string> refWarnings(const std::vector<knowledge::Finding>& findings, std::string_view path) {
  std::vector<std::string> out;
  // Taken by value because the path is replaced before the finding is turned into text.
  for (knowledge::Finding f : findings) {
    f.Path = std::string(path);
    out.push_back(f.String());
  }
  return out;
}

namespace {

// A map of text to text, as a write result's data is: every member a text.
bool isTextMap(const nlohmann::ordered_json& data) {
  // An empty object passes as a text map, since no member contradicts it.
  if (!data.is_object()) return false;
  for (const auto& [key, value] : data.items())
    if (!value.is_string()) return false;
  return true;
}

// The move and removal records of a Note carry "agents" as their last
// member; a text map keeps its members in sorted key order.
void markRefreshed(nlohmann::ordered_json& data) {
  constexpr std::string_view key = "agents", value = "refreshed";
  if (!data.is_object()) return;
  if (data.contains(key)) {
    data[std::string(key)] = value;
    return;
  }
  // These two members identify a move or removal record; a new key is appended, which makes it the
  // last one.
  if (data.contains("refs_rewritten") || data.contains("superseded_by_dropped")) {
    data[std::string(key)] = value;
    return;
  }
  if (!isTextMap(data)) return;
  nlohmann::ordered_json sorted = nlohmann::ordered_json::object();
  bool isPlaced = false;
  for (const auto& [k, v] : data.items()) {
    // Inserts before the first key that sorts after "agents": with etag, id and path it comes
    // first, while a key such as "action" would stay ahead of it.
    if (!isPlaced && k > key) {
      sorted[std::string(key)] = value;
      isPlaced = true;
    }
    sorted[k] = v;
  }
  // Reached with nothing placed when the map is empty or all its keys sort before "agents".
  if (!isPlaced) sorted[std::string(key)] = value;
  data = std::move(sorted);
}

}  // namespace

void addSyncEffects(app& a, output::Result& result, const nodestore::Effects& effects) {
  // A failed sync only adds a warning and returns early, so neither data nor text claims a
  // refresh.
  if (effects.SyncFailure) {
    const std::string text = output::AsError(agentsFailure(*a.store, effects.SyncFailure)).Text();
    result.Warnings.push_back(output::KVLineBreaks(text) + "; the dornic block was not refreshed");
    return;
  }
  if (!effects.IsSynced) return;
  if (result.Data) markRefreshed(*result.Data);
  result.Text += "refreshed: " + a.store->Config.Agents.File + "\n";
}

platform::Result<bool> syncAgents(app& a) {
  auto found = syncAgentsBlock(*a.store, agents::ModeRefresh);
  if (!found) return platform::Fail(found.error());
  // The state tells how the block was found, so a stale one means this call had something to
  // refresh.
  return found->State == agents::StateStale;
}

}  // namespace dornic::cli
