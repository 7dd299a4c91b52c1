/*
 * Turns the text of a filter into the set of ids it lets through: parseFilter sorts the words into
 * terms, matchFilter picks the matcher for the tab, and the matcher tests each entry read from the
 * index. A term that cannot apply comes back as a successful result with a problem, while an index
 * failure is a failed result that matchedFilter turns into a filter holding the error. The
 * matchers leave the text empty, and since isActive() looks only at the text, their result counts
 * as a filter only once matchedFilter has set it.
 */
#include "ui/filter.h"

#include <fmt/format.h>

#include <unordered_set>

#include "index/query.h"
#include "index/search.h"
#include "platform/format.h"
#include "ui/statusbar.h"

namespace dornic::ui {

namespace {

std::string joinWords(const std::vector<std::string>& words) { return fmt::format("{}", fmt::join(words, " ")); }

bool holds(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

sidebarFilter withProblem(std::string problem, bool isClosedShown = false) {
  sidebarFilter f;
  f.problem = std::move(problem);
  f.isClosedShown = isClosedShown;
  return f;
}

std::string labelProblem(std::string_view kind, std::string_view label) {
  return fmt::format("no {} carries label {}", kind, platform::Quote(label));
}

// The ids a full-text search of the free words finds; nullopt without
// free words (no condition).
template <class Search>
platform::Result<std::optional<std::unordered_set<std::string>>> searchedIDs(const std::vector<std::string>& words,
                                                                             Search search) {
  if (words.empty()) return std::optional<std::unordered_set<std::string>>();
  auto found = search(joinWords(words));
  if (!found) return platform::Fail(found.error());
  std::unordered_set<std::string> ids;
  for (const auto& e : *found) ids.insert(e.ID);
  // An empty set is not the same as nullopt: words that find nothing let no entry through, while
  // nullopt drops the condition.
  return std::optional(std::move(ids));
}

}  // namespace

std::string normalizeFilter(std::string_view text) { return joinWords(index::splitWords(text)); }

// "status:open label:ui crash" gives the status "open", the label "ui" and the free word "crash".
// The prefixes are compared exactly, so "Status:open" is a free word, and a bare "label:" yields
// an empty label rather than being dropped.
filterTerms parseFilter(std::string_view text) {
  filterTerms t;
  for (auto& word : index::splitWords(text)) {
    if (word.starts_with(statusPrefix)) t.statuses.push_back(word.substr(statusPrefix.size()));
    else if (word.starts_with(labelPrefix)) t.labels.push_back(word.substr(labelPrefix.size()));
    else t.words.push_back(std::move(word));
  }
  return t;
}

platform::Result<sidebarFilter> matchIssues(const config::Config& cfg, index::Index& ix, const filterTerms& terms) {
  bool isClosedShown = false;
  // Statuses are checked in order and the first undeclared one ends the match. The problem filter
  // still carries isClosedShown from the closed statuses before it.
  for (const auto& status : terms.statuses) {
    auto category = cfg.CategoryOf(status);
    if (!category)
      return withProblem(fmt::format("status {} is not declared in config.yaml", platform::Quote(status)),
                         isClosedShown);
    if (config::IsClosed(*category)) isClosedShown = true;
  }
  index::Filter everyIssue;
  // Closed issues are read too, so a label that only closed issues carry counts as known and
  // closed ids can be matched.
  everyIssue.IsClosedIncluded = true;
  auto issues = index::List(ix, everyIssue);
  if (!issues) return platform::Fail(issues.error());
  std::function<const std::vector<std::string>&(const index::Entry&)> labelsOf = [](const index::Entry& e)
      -> const std::vector<std::string>& { return e.Labels; };
  if (auto label = unknownLabel(*issues, labelsOf, terms.labels))
    return withProblem(labelProblem("issue", *label), isClosedShown);
  auto searched = searchedIDs(terms.words, [&](const std::string& text) { return index::SearchIssues(ix, text); });
  if (!searched) return platform::Fail(searched.error());
  auto matched = std::make_shared<std::set<std::string>>();
  for (const auto& e : *issues) {
    // An empty list of terms passes, as all_of is true for it. An issue has one status, so two
    // different status terms match nothing, while several labels can all hold at once.
    bool passes = std::all_of(terms.statuses.begin(), terms.statuses.end(),
                              [&](const std::string& s) { return s == e.Status; }) &&
                  (!*searched || (*searched)->contains(e.ID)) &&
                  std::all_of(terms.labels.begin(), terms.labels.end(),
                              [&](const std::string& l) { return holds(e.Labels, l); });
    if (passes) matched->insert(e.ID);
  }
  sidebarFilter f;
  f.matched = std::move(matched);
  f.isClosedShown = isClosedShown;
  return f;
}

platform::Result<sidebarFilter> matchClosed(const config::Config& cfg, index::Index& ix, const filterTerms& terms) {
  for (const auto& status : terms.statuses) {
    auto category = cfg.CategoryOf(status);
    // An undeclared status is let past here so that matchIssues reports it as not declared instead
    // of as not closed.
    if (category && !config::IsClosed(*category))
      return withProblem("status: on the Closed tab takes a closed status");
  }
  // Without a status term the set can hold open issues as well; the match does not narrow to
  // closed ones itself.
  return matchIssues(cfg, ix, terms);
}

platform::Result<sidebarFilter> matchNotes(index::Index& ix, const filterTerms& terms) {
  // Any status term is refused before the index is read, even one that config.yaml declares.
  if (!terms.statuses.empty()) return withProblem("status: applies to issues, not Notes");
  auto notes = index::Notes(ix, true);
  if (!notes) return platform::Fail(notes.error());
  std::function<const std::vector<std::string>&(const index::NoteEntry&)> labelsOf = [](const index::NoteEntry& n)
      -> const std::vector<std::string>& { return n.Labels; };
  if (auto label = unknownLabel(*notes, labelsOf, terms.labels)) return withProblem(labelProblem("Note", *label));
  auto searched =
      searchedIDs(terms.words, [&](const std::string& text) { return index::SearchNotes(ix, text, {}, false); });
  if (!searched) return platform::Fail(searched.error());
  auto matched = std::make_shared<std::set<std::string>>();
  for (const auto& n : *notes) {
    bool passes = (!*searched || (*searched)->contains(n.ID)) &&
                  std::all_of(terms.labels.begin(), terms.labels.end(),
                              [&](const std::string& l) { return holds(n.Labels, l); });
    if (passes) matched->insert(n.ID);
  }
  sidebarFilter f;
  f.matched = std::move(matched);
  return f;
}

platform::Result<sidebarFilter> matchFilter(const config::Config& cfg, index::Index& ix, Tab tab,
                                            const filterTerms& terms) {
  switch (tab) {
    case TabKnowledge: return matchNotes(ix, terms);
    case TabClosed: return matchClosed(cfg, ix, terms);
    // Ready shares the match over all issues, so its set can hold ids that are not ready. That
    // adds no rows, because keepMatched only narrows the entries the tab has already read.
    case TabReady:
    case TabIssues: break;
  }
  return matchIssues(cfg, ix, terms);
}

sidebarFilter matchedFilter(const config::Config& cfg, index::Index& ix, Tab tab, std::string_view text) {
  auto f = matchFilter(cfg, ix, tab, parseFilter(text));
  if (!f) return failedFilter(text, f.error());
  // The text is set on a filter with a problem too. That makes it active, and with matched null
  // lets() refuses every id, so the list ends up empty instead of unfiltered.
  f->text = std::string(text);
  return std::move(*f);
}

sidebarFilter failedFilter(std::string_view text, platform::Error err) {
  sidebarFilter f;
  f.text = std::string(text);
  f.err = std::move(err);
  return f;
}

std::string emptySidebarText(const sidebarFilter& filter, Tab tab, std::string_view emptyText) {
  // The order matters: a filter with an error or a problem also has no matches, and the no-match
  // text would hide the cause.
  if (!filter.isActive()) return std::string(emptyText);
  // An error text may hold line breaks and controls; the sidebar line must
  // stay one safe row.
  if (filter.err) return "filter: " + oneLine(filter.err.Message());
  if (!filter.problem.empty()) return filter.problem;
  return std::string(noMatchTexts[tab]);
}

}  // namespace dornic::ui
