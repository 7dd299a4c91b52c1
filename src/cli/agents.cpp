#include "cli/agents.h"

namespace dornic::cli {

platform::Result<agents::Status> syncAgentsBlock(const store::Store& st, agents::Mode mode) {
  return agents::Sync(st.WorktreeRoot, st.Config.Agents.File, st.KnowledgeDir(), agents::ShapeOf(st), mode);
}

platform::Result<std::vector<agents::Guide>> reachingGuides(const store::Store& st, agents::Mode mode) {
  std::vector<agents::Guide> guides;
  auto home = agents::AgentsGuide(st.WorktreeRoot, st.Config.Agents.File, mode);
  if (!home) return platform::Fail(home.error());
  auto listed = agents::Guides(st.WorktreeRoot, st.Config.Agents.File, st.Config.Agents.Guides, mode);
  if (!listed) return platform::Fail(listed.error());
  if (!home->Path.empty()) guides.push_back(*home);
  guides.insert(guides.end(), listed->begin(), listed->end());
  return guides;
}

}  // namespace dornic::cli
