#pragma once
// The files built into the UI: the colour schemes under "schemes/", by path.
// The source that defines EmbeddedFiles is generated at build time.

#include <map>
#include <string>
#include <string_view>

namespace dornic::ui {

const std::map<std::string, std::string_view>& EmbeddedFiles();

}  // namespace dornic::ui
