#pragma once
// The excerpt lines of search hits, shared by the Issue and the Note search.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"

namespace dornic::cli {

using excerptLists = std::vector<std::vector<std::string>>;

// One list of excerpt lines per node file path, in path order, from the
// bodies the index holds (an empty body for a path it holds none for).
platform::Result<excerptLists> searchExcerpts(app& a, const std::vector<std::string>& paths, std::string_view text);

// The hit lines with each hit's excerpt lines under its line, indented four
// spaces; absent excerpts leave the lines as they are.
std::string withExcerpts(std::string_view hitLines, const std::optional<excerptLists>& excerpts);

}  // namespace dornic::cli
