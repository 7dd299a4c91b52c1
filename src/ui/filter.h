#pragma once
// The sidebar filter of one tab: its words parsed into status terms,
// label terms and free words, matched against the index into the set of
// ids the tab lets through (all terms must hold), and the texts a tab
// shows when nothing is left. A filter that cannot be applied carries its
// problem; one whose match failed carries the error; neither lets anything
// through.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "index/entries.h"
#include "index/index.h"
#include "index/notes.h"
#include "platform/error.h"
#include "ui/idset.h"
#include "ui/tab.h"
#include "ui/tree_widget.h"

namespace dornic::ui {

struct sidebarFilter {
  std::string text{};      // the words joined by single blanks; empty: no filter
  idSet matched{};         // null when the filter has a problem or an error
  bool isClosedShown = false;
  std::string problem{};
  platform::Error err{};

  bool isActive() const { return !text.empty(); }
  bool lets(std::string_view id) const { return matched && matched->contains(std::string(id)); }
};

// The answer of a background match: the tab it was asked for and the
// filter, its text the text asked.
struct filterMsg {
  Tab tab = TabReady;
  sidebarFilter filter;
};

struct filterTerms {
  std::vector<std::string> statuses, labels, words;
  bool operator==(const filterTerms&) const = default;
};

inline constexpr std::string_view statusPrefix = "status:";
inline constexpr std::string_view labelPrefix = "label:";

// The words of text (split at runs of Unicode white space) joined by single
// blanks.
std::string normalizeFilter(std::string_view text);
filterTerms parseFilter(std::string_view text);

// The first label that no entry carries, compared exactly.
template <class E>
std::optional<std::string> unknownLabel(const std::vector<E>& entries,
                                        const std::function<const std::vector<std::string>&(const E&)>& labelsOf,
                                        const std::vector<std::string>& wanted) {
  for (const auto& label : wanted) {
    bool carried = false;
    for (const E& e : entries) {
      const auto& labels = labelsOf(e);
      if (std::find(labels.begin(), labels.end(), label) != labels.end()) {
        carried = true;
        break;
      }
    }
    if (!carried) return label;
  }
  return std::nullopt;
}

// The matches by tab kind. The result's text is left empty; an index
// failure is the error.
platform::Result<sidebarFilter> matchIssues(const config::Config& cfg, index::Index& ix, const filterTerms& terms);
platform::Result<sidebarFilter> matchClosed(const config::Config& cfg, index::Index& ix, const filterTerms& terms);
platform::Result<sidebarFilter> matchNotes(index::Index& ix, const filterTerms& terms);
platform::Result<sidebarFilter> matchFilter(const config::Config& cfg, index::Index& ix, Tab tab,
                                            const filterTerms& terms);

// The filter of text for the tab, its text set to the text: what the
// background match and the reload's re-match hand back. A failed match
// gives a filter that holds only the error.
sidebarFilter matchedFilter(const config::Config& cfg, index::Index& ix, Tab tab, std::string_view text);

// The filter of a failed access to the index (the session could not be
// had): the text and the error alone.
sidebarFilter failedFilter(std::string_view text, platform::Error err);

// What a tab with an active filter shows when nothing passes, by Tab value.
inline constexpr std::array<std::string_view, tabCount> noMatchTexts = {
    "No ready issue matches the filter.", "No issue matches the filter.", "No Note matches the filter.",
    "No closed issue matches the filter."};
// What a tab without rows shows when no filter is active, by Tab value.
inline constexpr std::array<std::string_view, tabCount> emptyTexts = {"No issues are ready.", "No open issues.",
                                                                      "No Notes.", "No issue is closed."};

// The single line of a tab that shows no rows: under an active filter its
// error ("filter: " and the error on one line), its problem or the tab's
// no-match text; otherwise emptyText.
std::string emptySidebarText(const sidebarFilter& filter, Tab tab, std::string_view emptyText);

// A tree tab's tree and remembered expansion for a new filter. The
// expansion before the first active filter is remembered; under an active
// filter every node opens; clearing brings the remembered expansion back.
// The selected entry stays selected where the new tree has it.
template <class E>
std::pair<treeWidget<E>, idSet> refilterTree(const treeWidget<E>& tree, idSet remembered, bool wasActive,
                                             bool isActive, const std::function<treeWidget<E>(const idSet&)>& build) {
  const treeRow<E>* sel = tree.selection();
  std::string id = sel ? sel->Row.ID : std::string();
  if (!wasActive) remembered = tree.expandedSet();
  if (isActive) {
    treeWidget<E> next = build(nullptr);
    next.expandAll();
    if (!id.empty() && next.shows(id)) next.selectID(id);
    return {std::move(next), std::move(remembered)};
  }
  treeWidget<E> next = build(remembered);
  if (!id.empty()) next.selectID(id);
  return {std::move(next), nullptr};
}

}  // namespace dornic::ui
