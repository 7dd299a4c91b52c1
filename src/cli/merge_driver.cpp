// The merge-driver command: git's dornic-log merge driver of Issue files. It
// opens no store: git runs it in the middle of a merge, whatever state the
// store is in.

#include <algorithm>
#include <array>
#include <string_view>

#include "cli/admin.h"
#include "cli/commands.h"
#include "cli/emit.h"
#include "mergedriver/mergedriver.h"

namespace dornic::cli {

namespace {

// Placeholders of a driver definition that git passed through unexpanded.
constexpr std::array<std::string_view, 3> unexpandedLabels = {"%S", "%X", "%Y"};

std::string labelAt(const std::vector<std::string>& args, int position, std::string_view side) {
  if (static_cast<int>(args.size()) > position) {
    const std::string& given = args[position];
    if (!given.empty() && std::find(unexpandedLabels.begin(), unexpandedLabels.end(), given) == unexpandedLabels.end())
      return given;
  }
  return args[mergeArgPath] + " (" + std::string(side) + ")";
}

}  // namespace

gitx::MergeLabels mergeLabelsFrom(const std::vector<std::string>& args) {
  return {labelAt(args, mergeArgBaseLabel, "base"), labelAt(args, mergeArgOursLabel, "ours"),
          labelAt(args, mergeArgTheirsLabel, "theirs")};
}

output::Result mergeDriverResult(const std::vector<std::string>& args) {
  const std::string& path = args[mergeArgPath];
  output::Result r;
  r.Kind = "merge";
  mergedriver::MergeResult merged =
      mergedriver::Merge(args[mergeArgBase], args[mergeArgOurs], args[mergeArgTheirs], mergeLabelsFrom(args));
  if (merged.err) {
    output::Error failure = output::Retold(merged.err);
    failure.Path = merged.failedPath.empty() ? path : merged.failedPath;
    r.Failure = std::move(failure);
    return r;
  }
  r.Data = nlohmann::ordered_json{{"path", path}};
  if (merged.hasConflict) {
    output::Error failure = output::Errorf(output::CodeConflict, "conflict markers remain; resolve them");
    failure.Path = path;
    failure.Hint = "git add " + path;
    r.Failure = std::move(failure);
  }
  return r;
}

platform::Result<> mergeDriverBody(app& a, Command& cmd, const std::vector<std::string>& args) {
  return emit(a, cmd, mergeDriverResult(args));
}

}  // namespace dornic::cli
