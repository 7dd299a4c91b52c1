// The reindex command: the frame has rebuilt the index before the body runs;
// the body reports what the rebuild indexed and where.

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/emit.h"

namespace dornic::cli {

platform::Result<> reindexBody(app& a, Command& cmd, const std::vector<std::string>&) {
  const std::string path = index::Path(*a.store);
  const int issues = a.indexReport.Indexed;
  output::Result r;
  r.Kind = "reindex";
  r.Text = fmt::format("reindexed {} issues into {}\n", issues, path);
  r.Data = nlohmann::ordered_json{{"path", path}, {"issues", issues}};
  return emit(a, cmd, std::move(r));
}

}  // namespace dornic::cli
