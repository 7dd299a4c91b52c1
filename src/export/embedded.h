#pragma once
// The files built into the program below src/export: the page templates
// under "templates/", by slash path, with their exact bytes. The source that
// defines EmbeddedFiles is generated at build time.

#include <map>
#include <string>
#include <string_view>

namespace dornic::exporthtml {

const std::map<std::string, std::string_view>& EmbeddedFiles();

}  // namespace dornic::exporthtml
