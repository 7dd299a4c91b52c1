/*
 * Finds what a mistyped command line may have meant. Subcommand synonyms come from a fixed table,
 * while flag names and ids are compared through the nearest functions. unknownFlagError asks
 * closestFlagName, which picks from nearFlagNames; notFoundFailure takes its proposals from
 * closestIDs. The results are only proposed: nothing here runs a corrected command.
 */
#include "cli/suggest.h"

#include <algorithm>
#include <map>

#include "cli/root.h"
#include "cmdline/command.h"
#include "index/resolve.h"
#include "nearest/nearest.h"
#include "tree/resolve.h"

namespace dornic::cli {

namespace {

using synonymTable = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// Keyed by the full command path of the group, then by the typed word. The words must be in lower
// case, because synonymSubcommand lowers its input before the lookup.
const synonymTable& commandSynonyms() {
  static const synonymTable table = {
      {"dornic",
       {{"get", "show"},
        {"view", "show"},
        {"read", "show"},
        {"cat", "show"},
        {"ls", "list"},
        {"new", "create"},
        {"add", "create"},
        {"done", "close"}}},
      {"dornic know",
       {{"get", "show"},
        {"view", "show"},
        {"read", "show"},
        {"cat", "show"},
        {"ls", "tree"},
        {"list", "tree"},
        {"new", "add"},
        {"create", "add"}}},
  };
  return table;
}

// Bytes outside A to Z, those of UTF-8 letters included, pass unchanged, and the locale plays no
// part.
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string synonymSubcommand(const cmdline::Command& group, std::string_view word) {
  const synonymTable& table = commandSynonyms();
  auto g = table.find(group.CommandPath());
  if (g == table.end()) return "";
  auto s = g->second.find(lowerASCII(word));
  // "LS" under dornic is lowered to "ls" and gives "list", but only while the group has that
  // subcommand.
  if (s == g->second.end() || !namesSubcommand(group, s->second)) return "";
  return s->second;
}

platform::Error unknownFlagError(cmdline::Command& cmd, const platform::Error& failure) {
  auto* fe = platform::As<cmdline::FlagError>(failure);
  if (!fe || fe->kind != cmdline::FlagError::UnknownFlag || fe->IsShort) return failure;
  output::Error err = output::UsageErrorf("{}", failure.Message());
  // Flag names are kept without dashes, so they are put in front here; with no near flag the usage
  // error goes out without a Suggestion.
  if (std::string name = closestFlagName(cmd, fe->Name); !name.empty()) err.Suggestion = "--" + name;
  return err;
}

std::vector<std::string> nearFlagNames(const cmdline::Command& cmd, std::string_view typed) {
  if (typed.empty()) return {};
  std::vector<const cmdline::Flag*> flags = cmd.OwnFlags();
  for (const cmdline::Flag* f : cmd.InheritedFlags()) flags.push_back(f);
  std::vector<std::string> names;
  for (const cmdline::Flag* f : flags) {
    // A name can turn up among both the own and the inherited flags; it is listed once.
    if (f->Hidden || std::find(names.begin(), names.end(), f->Name) != names.end()) continue;
    if (nearest::IsNear(typed, f->Name)) names.push_back(f->Name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string closestFlagName(const cmdline::Command& cmd, std::string_view typed) {
  std::vector<std::string> names = nearFlagNames(cmd, typed);
  if (names.empty()) return "";
  return nearest::Closest(typed, names);
}

std::pair<output::Error, bool> notFoundFailure(app& a, const platform::Error& failure, idKind kind) {
  output::Error err = output::Errorf(output::CodeNotFound, "{}", failure.Message());
  if (kind == noteIDs) err.Hint = "dornic know search <text>";
  if (auto* nf = platform::As<tree::NotFoundError>(failure)) {
    auto ids = closestIDs(a, kind, nf->Arg);
    // A failed lookup of the names replaces the not_found error, so the caller must look at the
    // second value before it blames the argument.
    if (!ids) return {output::AsError(ids.error()), false};
    err.Suggestions = std::move(*ids);
  }
  return {err, true};
}

platform::Result<std::vector<std::string>> closestIDs(app& a, idKind kind, std::string_view arg) {
  if (!a.issueIndex) return std::vector<std::string>{};
  auto names = kind == noteIDs ? index::NoteNames(*a.issueIndex) : index::IssueNames(*a.issueIndex);
  if (!names) return platform::Fail(names.error());
  return nearest::Ranked(tree::NormalizeArg(arg), *names);
}

}  // namespace dornic::cli
