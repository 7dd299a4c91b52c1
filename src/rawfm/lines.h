#pragma once
// Raw lines of a node file and its front matter fences, for text that may not
// parse as YAML. Lines are the segments of a text split at every line feed; a
// segment may still end in a carriage return, and the scanners of this package
// drop at most one per line. Indexes into a list of lines are 0-based.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dornic::rawfm {

// The segments of data split at every line feed: "a\nb\n" gives "a", "b", "".
// The views point into data.
std::vector<std::string_view> SplitLines(std::string_view data);

// The line less one trailing carriage return.
std::string_view TrimOneCR(std::string_view line);

// Whether the line, less one trailing carriage return, is exactly "---".
bool IsFrontmatterFence(std::string_view line);

// The index of the first body line: 0 when there are no lines or the first
// is not a fence; else the index after the next fence line; the number of
// lines when the front matter is never closed (it leaves no body).
std::size_t BodyStart(std::span<const std::string_view> lines);
std::size_t BodyStart(std::span<const std::string> lines);

}  // namespace dornic::rawfm
