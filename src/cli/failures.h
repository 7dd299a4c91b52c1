#pragma once
// The shared vocabulary of command failures: the typed failures of the
// lower layers (node files, the format gate, etags, taken ids, reference
// refusals, refused values, resolution) as command-line Errors, the tree
// problems of a write that the run has not warned about yet, and the two
// flag-value checks several commands share (--category and --ext).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cli/app.h"
#include "output/error.h"
#include "platform/error.h"
#include "tree/errors.h"

namespace dornic::cli {

// The texts a command gives for reference refusals, each "%s" filled in
// order: self with the holder's id; cycle with the holder's id, the
// referenced id and the cycle.
struct refusalWords {
  std::string self;
  std::string cycle;
  std::string notFound;
  std::string notFoundHint;
};

// The five status categories in their fixed order.
const std::vector<std::string>& statusCategories();

// What the --ext values ask for: the keys to set (absent when none) and the
// keys to remove, in the order of their last unsetting.
struct extChange {
  std::optional<std::map<std::string, std::string>> set;
  std::vector<std::string> unset;
  bool operator==(const extChange&) const = default;
};

// "dornic show" for Issues, "dornic know show" for Notes.
std::string_view showCommandOf(idKind kind);

// A write's failure: node file, store format, etag conflict, taken id, a
// failed resolution, else the Error it carries or an invalid one.
output::Error kindFailure(app& a, const platform::Error& failure, idKind kind);

// A reference refusal in the command's words, at path (the file whose
// references were edited); a failure that is no refusal of its own is
// resolveFailure's.
output::Error refusalFailure(app& a, const platform::Error& failure, idKind kind, std::string_view path,
                             const refusalWords& words);

// The failure of resolving a user's reference, and whether it concerns the
// argument (true) or must end the command (false).
std::pair<output::Error, bool> resolveFailure(app& a, const platform::Error& failure, idKind kind);

// Whether this run's index report already warned about the tree problem.
bool isIndexWarnedAbout(const app& a, const tree::Error& problem);
// The texts of the problems the index report did not warn about, in order.
std::vector<std::string> unwarnedTreeProblems(const app& a, const tree::Errors& problems);

// Code "invalid" with the formatted message; not a usage failure.
template <class... Args>
output::Error invalidErrorf(fmt::format_string<Args...> format, Args&&... args) {
  return output::Errorf(output::CodeInvalid, format, std::forward<Args>(args)...);
}

// How a refused value becomes an Error: invalid for the values of writes
// (exit code 1), usage for filter flags (exit code 2).
enum class refusal { invalid, usage };

// A refused value of ops (ValueError) as "--field value: reason" with its
// valid values; any other failure unchanged.
platform::Error valueFailure(const platform::Error& failure, refusal refuse);

// One of the five categories exactly, else a usage failure listing them.
platform::Result<> checkCategory(std::string_view category);

// The --ext values in command-line order; the last occurrence of a key wins.
platform::Result<extChange> parseExtFlags(const std::vector<std::string>& values);

}  // namespace dornic::cli
