#pragma once
// Full-text search of usable Issues, and the bodies the index holds. A
// user's text is split at Unicode white space into words; each word becomes
// one FTS5 string (double quotes doubled inside), so operators typed by the
// user (AND, OR, NOT, NEAR, *, column filters) are searched as plain words.
// Hits are ranked by bm25 over title and body (id words match but weigh
// nothing), best first, ties by id. The every-word search falls back to the
// any-word search only when it finds nothing.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/entries.h"

namespace dornic::index {

// Each word as an FTS5 string: "word" with inner quotes doubled.
std::vector<std::string> quotedTerms(const std::vector<std::string>& words);
// The strings joined by " " (every word) or " OR " (any word).
std::string matchExpression(const std::vector<std::string>& words);
std::string anyMatchExpression(const std::vector<std::string>& words);
using expressionFunc = std::string (*)(const std::vector<std::string>&);

// The usable Issues that hold every word (any word), best first, in one
// read snapshot. Text without a word finds nothing and reads nothing.
Result<std::vector<Entry>> SearchIssues(Index& ix, std::string_view text);
Result<std::vector<Entry>> SearchIssuesAnyWord(Index& ix, std::string_view text);
// The same hits with the entries' lists (labels, deps, related, aliases)
// left empty, for a caller that shows none of them: a broad search then
// reads no list table.
Result<std::vector<Entry>> SearchIssuesWithoutLists(Index& ix, std::string_view text);
Result<std::vector<Entry>> SearchIssuesAnyWordWithoutLists(Index& ix, std::string_view text);
// Only the ids of the every-word search, by one statement.
Result<std::vector<std::string>> Search(Index& ix, std::string_view text);
Result<std::vector<std::string>> searchIDs(Index& ix, sqlite::Conn& q, std::string_view text, expressionFunc expr);

// The every-word search's hits when it has any (and true), else the
// any-word search's (and false).
template <class T, class EveryWord, class AnyWord>
Result<std::pair<std::vector<T>, bool>> SearchEveryWordFirst(EveryWord every, AnyWord any) {
  Result<std::vector<T>> hits = every();
  if (!hits) return platform::Fail(hits.error());
  if (!hits->empty()) return std::pair{std::move(*hits), true};
  hits = any();
  if (!hits) return platform::Fail(hits.error());
  return std::pair{std::move(*hits), false};
}

// The indexed body of one node file; empty, no error, when the index holds
// none for the path.
Result<std::string> Body(Index& ix, std::string_view path);
// The bodies of those paths the index holds, by one statement.
Result<std::unordered_map<std::string, std::string>> Bodies(Index& ix, const std::vector<std::string>& paths);
Result<std::unordered_map<std::string, std::string>> bodies(Index& ix, sqlite::Conn& q,
                                                            const std::vector<std::string>& paths);

}  // namespace dornic::index
