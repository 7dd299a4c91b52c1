/*
 * Checks ids and aliases byte by byte and words the verdicts. brokenIDRule holds the id rules and
 * ValidateID wraps its text as an error; CheckAliases walks one node's list and takes a verdict on
 * each entry from checkAlias. RenameAliases and IDOf validate nothing, so callers that need a
 * valid id must check it themselves, as claimOnlyFact does.
 */
#include "tree/ids.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/format.h"
#include "platform/path.h"

namespace dornic::tree {

namespace {

// Bytes of multi-byte UTF-8 characters fall outside these ranges whether char is signed or not.
bool isIDByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool isAliasByte(char c) { return isIDByte(c) || c == '.'; }

}  // namespace

std::string firstRune(std::string_view text) {
  std::string out;
  platform::AppendRune(out, platform::DecodeRune(text).value);
  return out;
}

std::string brokenIDRule(std::string_view id) {
  if (id.size() > maxIDLength) return fmt::format("longer than {} characters", maxIDLength);

  std::size_t words = 1;
  // The test for an empty id comes first because front and back must not be called on an empty
  // view.
  bool emptyWord = id.empty() || id.front() == '-' || id.back() == '-';
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] != '-') continue;
    ++words;
    if (i + 1 < id.size() && id[i + 1] == '-') emptyWord = true;
  }
  if (emptyWord) return "empty word; join words with single hyphens";

  // The whole id is searched for an upper-case letter before any other
  // character is judged: the more helpful hint wins. ASCII bytes never occur
  // inside a multi-byte UTF-8 sequence, so a byte scan finds the character.
  auto upper = std::find_if(id.begin(), id.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (upper != id.end())
    return fmt::format("upper-case letter {}; ids are lower-case",
                       platform::Quote(firstRune(id.substr(upper - id.begin()))));

  // Everything before the first refused byte is ASCII, so that byte starts a character and
  // firstRune can show it whole: "é" for "aé".
  auto other = std::find_if_not(id.begin(), id.end(), isIDByte);
  if (other != id.end())
    return fmt::format("character {} not allowed; use a-z, 0-9 and hyphens",
                       platform::Quote(firstRune(id.substr(other - id.begin()))));

  // words is the number of hyphens plus one, so "a-b-c-d-e" counts 5 and is refused.
  if (words > maxIDWords) return fmt::format("{} words, at most {}", words, maxIDWords);
  return "";
}

platform::Error ValidateID(std::string_view id) {
  std::string rule = brokenIDRule(id);
  if (rule.empty()) return {};
  return platform::Wrapped(fmt::format("{} {}: {}", ErrInvalidID.Message(), platform::Quote(id), rule),
                           {ErrInvalidID});
}

platform::Error ValidateAlias(std::string_view alias) {
  // all_of holds for an empty range, hence the separate test. Hyphens may stand anywhere and
  // length is not limited, so "-." passes.
  if (!alias.empty() && std::all_of(alias.begin(), alias.end(), isAliasByte)) return {};
  return platform::Wrapped(fmt::format("{} {}: must use only a-z, 0-9, dots and hyphens", ErrInvalidAlias.Message(),
                                       platform::Quote(alias)),
                           {ErrInvalidAlias});
}

platform::Error checkAlias(std::string_view kind, std::string_view id, std::string_view alias, bool isSeen) {
  if (auto err = ValidateAlias(alias)) return err;
  // Comes before the repeat test: if the node's own id is listed twice, both entries get this
  // message.
  if (alias == id)
    return repeatedAliasError(fmt::format("alias {} repeats the {}'s own id", platform::Quote(alias), kind));
  if (isSeen) return repeatedAliasError(fmt::format("alias {} is listed twice", platform::Quote(alias)));
  return {};
}

CheckedAliases CheckAliases(std::string_view path, std::string_view kind, std::string_view id,
                            const std::vector<std::string>& aliases) {
  CheckedAliases out;
  std::unordered_set<std::string_view> seen;
  for (const std::string& alias : aliases) {
    bool isSeen = !seen.insert(alias).second;
    if (auto err = checkAlias(kind, id, alias, isSeen))
      out.Problems.push_back(std::make_shared<const Error>(std::string(path), "", alias, std::move(err)));
    else
      out.Kept.push_back(alias);
  }
  return out;
}

std::vector<std::string> RenameAliases(std::vector<std::string> aliases, std::string_view oldID,
                                       std::string_view newID) {
  // Without this return, equal ids would end with the node's own id among its aliases.
  if (oldID == newID) return aliases;
  // Renaming "old" to "new" turns "x", "new" into "x", "old"; a node must not list its new id as
  // an alias.
  std::erase(aliases, newID);
  aliases.emplace_back(oldID);
  return aliases;
}

std::string IDOf(std::string_view nodePath) {
  std::string path(nodePath);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string base = platform::Base(path);
  // Only one suffix goes: "x.md.md" gives "x.md", and ".md" gives an empty id, which ValidateID
  // refuses.
  if (base.ends_with(".md")) base.resize(base.size() - 3);
  return base;
}

}  // namespace dornic::tree
