#pragma once
// The message formats of the system: %q quoting and %v of a list.

#include <string>
#include <string_view>
#include <vector>

namespace dornic::platform {

// "%q": the text in double quotes, with backslash escapes for the quote, the
// backslash and every character that does not print (\a \b \f \n \r \t \v,
// \xNN below U+0080 and for each invalid UTF-8 byte, \uNNNN or \UNNNNNNNN
// above); printable characters are letters, marks, numbers, punctuation,
// symbols and the ASCII space.
std::string Quote(std::string_view text);

// "%v" of a list of texts: "[a b c]".
std::string FormatList(const std::vector<std::string>& items);

}  // namespace dornic::platform
