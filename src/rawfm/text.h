#pragma once
// White space of the raw scanners: Unicode white space, as the rest of the
// system trims it. Internal to the package.

#include <string_view>

namespace dornic::rawfm {

// The text without leading and trailing white space.
std::string_view trimSpace(std::string_view s);
// Whether the text is empty or only white space.
inline bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

}  // namespace dornic::rawfm
