#pragma once
// The dependency view: in place of the detail pane's text, the Issues one
// Issue waits on (its deps in file order, a dep that names no Issue shown
// as missing) and the Issues it blocks (its direct dependents), with a
// cursor over the rows.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/entries.h"
#include "index/index.h"
#include "platform/error.h"
#include "ui/keys.h"
#include "ui/theme.h"

namespace dornic::ui {

// Dependents are listed one step away only.
inline constexpr int depsDepth = 1;

// One row: a resolved Issue (id and entry), or a dep that resolves to no
// Issue (missing holds its text).
struct depRow {
  std::string id;
  std::string missing;
  index::Entry entry;
  bool operator==(const depRow&) const = default;
};

// The answer of a load.
struct depsMsg {
  std::string id;
  std::vector<depRow> waitsOn, blocks;
  platform::Error err;
};

// The spans of a resolved row: the Ready tab's row of its entry without
// column widths.
using entrySpans = std::function<std::vector<span>(const index::Entry&)>;

// The view's painted lines, the line of the selected row (-1 for none) and
// for each line its row (-1 for headings and the rest).
struct depLines {
  std::vector<std::string> lines;
  int selectedLine = -1;
  std::vector<int> rowOf;
};

struct depView {
  bool isOpen = false;
  bool isLoaded = false;  // a load of this opening has arrived
  std::string id;
  std::vector<depRow> waitsOn, blocks;
  platform::Error err;
  listCursor cursor;   // over waitsOn followed by blocks
  int bodyOffset = 0;  // the detail pane's offset when the view opened

  int rowCount() const { return int(waitsOn.size() + blocks.size()); }
  // The row under the cursor, clamped; nullptr without rows.
  const depRow* selectedRow() const;
  // Takes a load for this view's id while it is open; false when the
  // message is dropped. isFirst tells the first load of this opening
  // (the cursor then starts on row 0).
  bool apply(const depsMsg& msg, bool& isFirst);
  depLines lines(const theme& th, const entrySpans& spansOf) const;
  // The row a line of the view shows, or -1.
  int rowAtLine(int line) const;
};

// What a key does to the dependency view, before the model acts on it.
enum depKey : int {
  depKeyPass = 0,          // not handled; the view stays as it is
  depKeyOpen = 1,          // "d" on a closed view: open it
  depKeyClose = 2,         // "d" or "esc": close it, handled
  depKeyFollow = 3,        // "enter": follow the row under the cursor
  depKeyCloseAndPass = 4,  // "tab", a tab key, "/": close it, then the general keys act
  depKeyRows = 5,          // offered to the row cursor, else to the sidebar
};
// isSingleDetail: the single-pane layout shows the detail, where "/" keeps
// the view open.
depKey depKeyOf(std::string_view key, bool isHelpOpen, bool isOpen, bool isSingleDetail);

// The rows of the Issue id among all Issue entries: its deps resolved as
// the dependency graph resolves them, in file order (none when id is not
// among the entries), and its direct dependents in entry order.
std::pair<std::vector<depRow>, std::vector<depRow>> depRows(const std::vector<index::Entry>& all,
                                                            std::string_view id);

// Lists every usable Issue, closed ones included, and takes depRows of
// id; a list failure is the message's error. The caller holds the session.
depsMsg loadDeps(index::Index& ix, const std::string& id);

// A row's spans: the entry's spans, or the missing dep's text on one line,
// two blanks and "missing".
std::vector<span> depRowText(const depRow& row, const entrySpans& spansOf);

}  // namespace dornic::ui
