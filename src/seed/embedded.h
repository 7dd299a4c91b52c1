#pragma once
// The files built into the program below src/seed: every Note file of the
// built-in set under "notes/", by slash path, with its exact bytes. The
// source that defines EmbeddedFiles is generated at build time.

#include <map>
#include <string>
#include <string_view>

namespace dornic::seed {

const std::map<std::string, std::string_view>& EmbeddedFiles();

}  // namespace dornic::seed
