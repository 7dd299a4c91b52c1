#pragma once
// When the canonical writer writes a value plain and how it double-quotes
// the others. A value is plain only when parsing "k: <value>" (or, for a list
// entry, "k: [<value>]") with the YAML reader gives back exactly that value
// as a plain scalar; its resolved tag then decides. Used by the Encoder;
// declared here for its tests.

#include <optional>
#include <string>
#include <string_view>

namespace dornic::frontmatter {

// U+0000-U+001F, U+007F-U+009F, U+2028, U+2029, U+FEFF, U+D800-U+DFFF,
// U+FFFE, U+FFFF and anything above U+10FFFF.
bool needsEscape(char32_t c);

// The value in double quotes: \" \\ \n \t, every other character that needs
// escaping as \u%04X (upper-case digits), everything else as UTF-8; a byte
// that is not valid UTF-8 is written as U+FFFD.
std::string doubleQuoted(std::string_view value);

// The resolved tag of the value when it survives the plain probe, else
// nullopt: the empty value and values holding a character that needs
// escaping fail, and so does any value the reader does not give back as the
// same plain scalar. Values made only of letters, digits and "-_./" after a
// letter or digit skip the reader: they cannot parse any other way.
std::optional<std::string> plainProbe(std::string_view value, bool flowEntry);

// The probe always through the YAML reader; plainProbe must agree with it.
std::optional<std::string> probeWithReader(std::string_view value, bool flowEntry);

// A Text value or list entry: plain when the probe resolves it as !!str.
std::string scalar(std::string_view value, bool flowEntry);
// A mapping key or value: plain when the probe does not resolve it as null.
std::string mapScalar(std::string_view value);

}  // namespace dornic::frontmatter
