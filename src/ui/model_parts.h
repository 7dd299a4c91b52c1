#pragma once
// The parts of the model that the tabs, the detail pane and the filter own.
// Each keeps its place in the model here with the little the frame, the
// status bar and the key cascade read of it; the part's own handling
// replaces its record. Until then every tab counts as unread. The
// dependency view, the mouse, the prompts and the selection keep their
// records in their own headers.

#include <string>
#include <vector>

#include "ui/deps_view.h"
#include "ui/keys.h"
#include "ui/mouse.h"
#include "ui/prompts.h"
#include "ui/selection.h"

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

}  // namespace dornic::ui
