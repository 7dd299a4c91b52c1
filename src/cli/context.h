#pragma once
// The context command: one Issue with what it takes to work on it (its
// deps and dependents one level deep, its plan's path and the Knowledge
// Notes that apply, with the bodies of the first few), its text capped.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dornic::cli {

// The caps of the text: Notes asked for and listed, Notes whose bodies are
// printed, lines of one body, and rows of each dep section.
inline constexpr int contextNoteLimit = 8;
inline constexpr int contextBodyLimit = 3;
inline constexpr int contextBodyLineLimit = 60;
inline constexpr int contextDepLimit = 15;

// The lines of text, one trailing line feed dropped; none for "".
std::vector<std::string> splitRows(std::string_view text);

// "heading none" without rows; else the heading, at most limit rows and,
// when rows were left out, "  ... N more: cutLine"; every line ends in a
// line feed.
std::string contextSection(std::string_view heading, const std::vector<std::string>& rows, int limit,
                           std::string_view cutLine);

// The "deps:" and "dependents:" sections of a dependency list's text, each
// capped, with "dornic dep list <id>" as the cut line.
std::string contextDepsText(std::string_view depText, std::string_view id);

// "--- id: title", then the body of the Note record without its outer line
// feeds, at most contextBodyLineLimit lines, and "... cut: dornic know show
// <id>" when it had more.
std::string noteBodyText(const nlohmann::ordered_json& note);

}  // namespace dornic::cli
