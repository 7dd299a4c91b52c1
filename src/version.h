#pragma once
// The program's version text: the VERSION file at the top of the source
// tree, embedded when the program is built, without surrounding white space.

#include <string>

namespace dornic {

std::string Version();

}  // namespace dornic
