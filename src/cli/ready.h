#pragma once
// What ready and next share: their parsed filters, the filters as the Ready
// order takes them, the warnings about dropped dependencies and about
// ready.hide hiding every Ready Issue, and the list's text and JSON.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "briefing/ready.h"
#include "cli/app.h"
#include "cmdline/command.h"

namespace dornic::cli {

// The parsed flags of ready and next.
struct readyOptions {
  std::vector<std::string> labels;
  std::vector<std::string> noLabels;
  bool isPlanned = false;
  bool isUnplanned = false;
  bool isAll = false;
  bool isShowHidden = false;
  bool isElsewhereSkipped = false;
  int limit = 0;  // next presets 1

  briefing::ReadyOptions options(const app& a) const;
};

// --label, --no-label, --planned, --unplanned (exclusive), then for ready
// --all and --show-hidden; the caller adds the rest in its order.
void addReadyFilterFlags(cmdline::Command& cmd, readyOptions& o);

// One JSON record per listed item.
nlohmann::ordered_json readyListData(const std::vector<briefing::ReadyItem>& items);
// One line per item: the Issue's line, "  -- unblocks n" or
// "  -- not ready: reasons".
std::string readyLines(const std::vector<briefing::ReadyItem>& items);
// "path: dep \"d\" is dropped; counted as satisfied" per dropped dep.
std::vector<std::string> droppedDepWarnings(const std::vector<briefing::ReadyItem>& items);
// The all-hidden warning when ready.hide hides some Ready Issue (the
// hidden count of ReadyListWithHidden, zero when a listed item is Ready);
// none otherwise.
std::vector<std::string> allHiddenWarnings(const briefing::Hidden& hidden);
std::string allHiddenWarning(const briefing::Hidden& hidden);

}  // namespace dornic::cli
