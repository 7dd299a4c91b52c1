#pragma once
// Small text operations that change front matter lists and markdown bodies of
// node files without disturbing what they do not change. They know nothing of
// Issues or Notes; only ReplaceBody fails, when its passage is ambiguous.
// Texts are bytes with LF line ends; an empty list result means "none", so a
// front matter key whose list became empty is not written.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::edit {

inline const platform::Error ErrReplaceMatch = platform::New("the text to replace must occur exactly once in the body");

// Every CR LF pair becomes LF; a lone CR stays.
std::string NormalizeNewlines(std::string_view text);

// A non-empty text that does not end in LF gets one; "" stays "".
std::string WithFinalNewline(std::string_view text);

// The segments of text cut after each line feed, each keeping its line
// feed; the last holds what follows the final line feed, so "a\n" gives
// "a\n" and "". The views point into text.
std::vector<std::string_view> SplitAfterLF(std::string_view text);

// The text without Unicode white space at either end.
std::string_view TrimSpace(std::string_view text);

// Whether the text is empty or holds only Unicode white space.
bool IsBlank(std::string_view text);

// The current list, repeats and empty entries kept, with each non-empty value
// of add that is not yet present appended (once), then every entry equal to a
// value of remove taken out wherever it stands.
std::vector<std::string> List(const std::vector<std::string>& current, const std::vector<std::string>& add,
                              const std::vector<std::string>& remove);

// The body followed by block, at least one blank line between them; a blank
// body becomes "\n" + block. The block is appended unchanged.
std::string AppendBlock(std::string_view body, std::string_view block);

// The text, with LF line ends and a final LF, appended as a new block.
std::string AppendBody(std::string_view body, std::string_view text);

// The body with the one occurrence of old (its line ends normalised) replaced
// by replacement (normalised too). Fails with ErrReplaceMatch wrapped as
// "...; the text to replace is empty" or "...; %q occurs %d times".
platform::Result<std::string> ReplaceBody(std::string_view body, std::string_view old, std::string_view replacement);

}  // namespace dornic::edit
