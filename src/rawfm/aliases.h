#pragma once
// Recovery of a node's aliases from a file whose front matter may not parse,
// so that its names stay claimed while the file is broken.

#include <string>
#include <string_view>
#include <vector>

namespace dornic::rawfm {

// The aliases named by "aliases:" lines (at column 0) of the front matter,
// gathered line by line in order, each once: a flow list "[a, "b"]" or a
// block list of "- a" lines, where conflict marker lines are skipped so the
// aliases of both sides of a conflict count. A single scalar gives nothing.
// An unclosed front matter runs to the end of the file.
std::vector<std::string> Aliases(std::string_view data);

}  // namespace dornic::rawfm
