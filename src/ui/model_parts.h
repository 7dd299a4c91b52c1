#pragma once
// The parts of the model that the dependency view, the mouse, the prompts
// and the clipboard own. Each keeps its place in the model here with the
// little the frame, the status bar and the key cascade read of it; the
// part's own handling replaces its record. Until then every overlay counts
// as closed. The tabs, the filter and the detail pane have their own
// headers.

#include <string>
#include <vector>

#include "ui/detail.h"
#include "ui/filter.h"
#include "ui/keys.h"
#include "ui/list_tabs.h"
#include "ui/tree_tabs.h"

namespace dornic::ui {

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
