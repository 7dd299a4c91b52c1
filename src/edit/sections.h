#pragma once
// Named sections of a markdown body. A heading line is 1 to 6 "#" at column
// 0 followed by a space, a tab or the end of the line, outside every closed
// fenced code block; its section runs to the next heading line of the same or
// a lower level number. Headings are matched ignoring case (simple case
// folding), given bare or with their "#" signs.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace dornic::edit {

inline constexpr int maxHeadingLevel = 6;

// Some wanted headings are not in the body. Missing holds them as the caller
// gave them, each once, in the caller's order; Headings the text of every
// heading line of the body in body order, repeats kept. The message reads
// "no section "A"; its headings are B, C" ("sections" for more than one
// missing; "...; the body has no headings" without headings).
class SectionsError : public platform::ErrorValue {
 public:
  SectionsError(std::vector<std::string> missing, std::vector<std::string> headings)
      : Missing(std::move(missing)), Headings(std::move(headings)) {}
  std::string Message() const override;

  std::vector<std::string> Missing;
  std::vector<std::string> Headings;
};

// The sections of body under the wanted headings, each selected line once,
// byte for byte, in body order; fails with a SectionsError when any wanted
// heading matches no heading line. No wanted headings give "".
platform::Result<std::string> Sections(std::string_view body, const std::vector<std::string>& wanted);

// The heading level of one line without its line end; 0 for no heading.
int headingLevel(std::string_view line);

// The bare text of a heading line or a wanted heading: trimmed, leading "#"
// removed, and a closing run of "#" after white space removed.
std::string headingText(std::string_view heading);

}  // namespace dornic::edit
