#pragma once
// The parts of the model that the tabs, the filter, the detail pane, the
// dependency view, the mouse, the prompts and the selection own, each in its
// own header.

#include "ui/deps_view.h"
#include "ui/detail.h"
#include "ui/filter.h"
#include "ui/keys.h"
#include "ui/list_tabs.h"
#include "ui/mouse.h"
#include "ui/prompts.h"
#include "ui/selection.h"
#include "ui/tree_tabs.h"
