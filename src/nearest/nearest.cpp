/*
 * Measures how near names are to a typed word and picks or ranks the near ones. Both texts are
 * lower-cased and decoded to code points, and EditDistance then counts the edits between them.
 * IsNear and Closest build on that distance alone or with a prefix test, while Ranked also weighs
 * the hyphen-separated words that two names share. No state is kept between calls.
 */
#include "nearest/nearest.h"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/path.h"
#include "platform/unicode.h"

namespace dornic::nearest {

namespace {

// Full Unicode lower-casing (one code point may become several, as "İ"
// does), which the simple per-character mapping cannot give.
std::string lower(std::string_view text) {
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // The root locale keeps the result the same under every user locale; Turkish rules, for one,
  // would turn "I" into a dotless "ı".
  icu::UnicodeString u = icu::UnicodeString::fromUTF8({text.data(), static_cast<int32_t>(text.size())});
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::u32string runes(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    platform::Rune r = platform::DecodeRune(text.substr(i));
    out += r.value;
    i += r.size;
  }
  return out;
}

// Always gives at least one word, and empty ones stay: "a--b" gives "a", "" and "b", and "" gives
// one empty word.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (true) {
    std::size_t dash = text.find('-', start);
    words.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) return words;
    start = dash + 1;
  }
}

struct nameCandidate {
  std::string name;
  int distance;
  int sharedWords;
};

}  // namespace

int EditDistance(std::string_view left, std::string_view right) {
  const std::u32string a = runes(lower(left)), b = runes(lower(right));
  // Two rows stand for the whole table: prev[j] is the cost of turning the first i - 1 runes of a
  // into the first j of b, and cur is the row being filled.
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int substitution = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({cur[j - 1] + 1, prev[j] + 1, prev[j - 1] + substitution});
    }
    std::swap(prev, cur);
  }
  // The swap leaves the last finished row in prev. With an empty a the loop never runs and the
  // first row answers b.size().
  return prev[b.size()];
}

bool IsNear(std::string_view typed, std::string_view candidate) {
  if (EditDistance(typed, candidate) <= SuggestionDistance) return true;
  return lower(candidate).starts_with(lower(typed));
}

std::string Closest(std::string_view word, const std::vector<std::string>& candidates) {
  std::size_t best = 0;
  // at(0) throws std::out_of_range on an empty list.
  int bestDistance = EditDistance(word, candidates.at(0));
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const int d = EditDistance(word, candidates[i]);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return candidates[best];
}

int letterCount(std::string_view word) {
  int n = 0;
  for (char32_t r : runes(word))
    if (platform::IsLetter(r)) ++n;
  return n;
}

int sharedWordCount(std::string_view typed, std::string_view name) {
  std::vector<std::string> typedWords = splitWords(lower(typed));
  std::sort(typedWords.begin(), typedWords.end());
  // A repeated typed word counts once: "add-add" shares one word with "add-node", not two.
  typedWords.erase(std::unique(typedWords.begin(), typedWords.end()), typedWords.end());
  const std::vector<std::string> nameWords = splitWords(lower(name));
  int n = 0;
  for (const std::string& w : typedWords) {
    if (letterCount(w) < minSharedWordLetters) continue;
    if (std::find(nameWords.begin(), nameWords.end(), w) != nameWords.end()) ++n;
  }
  return n;
}

std::vector<std::string> Ranked(std::string_view typed, const std::vector<std::string>& names) {
  // Without this, names of one or two code points would lie within distance 2 of the empty text
  // and be proposed.
  if (typed.empty()) return {};
  std::vector<nameCandidate> kept;
  for (const std::string& name : names) {
    nameCandidate c{name, EditDistance(typed, name), sharedWordCount(typed, name)};
    if (c.distance <= SuggestionDistance || c.sharedWords > 0) kept.push_back(std::move(c));
  }
  std::sort(kept.begin(), kept.end(), [](const nameCandidate& a, const nameCandidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.sharedWords != b.sharedWords) return a.sharedWords > b.sharedWords;
    return a.name < b.name;
  });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kept.size() && i < maxIDSuggestions; ++i) out.push_back(kept[i].name);
  return out;
}

}  // namespace dornic::nearest
