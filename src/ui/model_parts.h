#pragma once
// The parts of the model that the tabs, the detail pane, the filter, the
// dependency view, the mouse, the prompts and the clipboard own. Each keeps
// its place in the model here with the little the frame, the status bar and
// the key cascade read of it; the part's own handling replaces its record.
// Until then every overlay counts as closed and every tab as unread.

#include <string>
#include <vector>

#include "ui/keys.h"

namespace dornic::ui {

// One tab's applied filter; active while its text is not empty.
struct sidebarFilter {
  std::string text;
  bool isActive() const { return !text.empty(); }
};

struct readyTab {};
struct issuesTab {};
struct knowledgeTab {};
struct closedTab {};

// The node the detail pane shows; no id when it shows none.
struct issueDetail {
  std::string id;
};
struct pendingDetail {};

struct depView {
  bool isOpen = false;
};

// The mouse text selection in the detail pane.
struct detailSel {
  bool isActive = false;
};

// A divider being dragged, side by side or stacked.
struct dividerDrag {
  bool isActive = false;
  bool isStacked = false;
};

struct confirmPrompt {
  bool isOpen = false;
  std::string text;
};

struct textPrompt {
  bool isOpen = false;
  lineInput input;
};

struct statusPicker {
  bool isOpen = false;
  std::vector<std::string> lines;
};

}  // namespace dornic::ui
