#pragma once
// What the detail pane does without the model: the read of one Issue's or
// Note's file (the pane shows what the file holds; the index gives only the
// path, the fallback header when the file cannot be used and the set of
// known ids), the markdown text built from it, the rendering with the
// priority painted, the reason an answer is stale, the slow-read notice and
// the link under a point.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/entries.h"
#include "index/index.h"
#include "index/notes.h"
#include "issue/issue.h"
#include "markdown/render.h"
#include "nodestore/reader.h"
#include "platform/error.h"
#include "store/store.h"
#include "ui/idset.h"
#include "ui/tab.h"
#include "ui/theme.h"

namespace dornic::ui {

// The slow-read watch: first after 2 s, then every second.
inline constexpr std::chrono::seconds detailWatchDelay{2};
inline constexpr std::chrono::seconds detailWatchInterval{1};

// The answer of a read of one node's file.
struct detailMsg {
  bool isNote = false;
  std::string id{};
  int64_t seq = 0;  // 0 for a read no request of the pane started
  std::string source{};
  std::string etag{};    // empty when the file could not be read or did not parse
  idSet ids{};           // null when the id set could not be read
  issue::Issue node{};   // the record, for an Issue whose file parsed
  std::string parentID{};
};

// The read in flight; seq 0 is none.
struct pendingDetail {
  std::string id;
  bool isNote = false;
  int64_t seq = 0;
  bool isPending() const { return seq != 0; }
};

// The node the pane shows.
struct issueDetail {
  std::string id;  // empty: nothing shown
  bool isNote = false;
  std::string source;
  std::string etag;
  idSet ids;
  issue::Issue node;
  std::string parentID;
  bool isOutdated = false;
  markdown::Rendered rendered;
  std::string renderedSource;
  int renderedWidth = 0;  // 0 renders again at the next paint

  bool isID(std::string_view text) const { return ids && ids->contains(std::string(text)); }
  // The target of the first rendered link on line that covers col.
  std::optional<std::string> linkAt(int line, int col) const;
};

// Every Issue id (closed included) and every Note id (retired included).
platform::Result<idSet> indexIDs(index::Index& ix);

// "YYYY-MM-DD HH:MM" in UTC; empty for the unset time.
std::string headerTime(const issue::Timestamp& t);
// Each id in backticks, joined by ", ".
std::string idSpans(const std::vector<std::string>& ids);
// The markdown header of an Issue or Note, ending in an empty line.
std::string issueHeader(const index::Entry& e);
std::string noteHeader(const index::NoteEntry& n);

// The text shown and the etag: the record's header and body when the file
// parsed; else the index's header and the read error, the refusal or the
// parse finding, with no etag.
std::pair<std::string, std::string> issueSource(const index::Entry& e, const nodestore::IssueReading& reading,
                                                const platform::Error& readErr);
std::pair<std::string, std::string> noteSource(const index::NoteEntry& n, const nodestore::NoteReading& reading,
                                               const platform::Error& readErr);

// Reads one Issue's file for the pane. Read and parse failures become the
// text; only a failure to read the id set is returned.
std::pair<detailMsg, platform::Error> readIssueDetail(const store::Store& st, index::Index& ix,
                                                      const index::Entry& e);
// The bodies of the two read commands (the caller holds the session): the
// answer with the request's number, an error shown as text.
detailMsg loadIssueDetail(const store::Store& st, index::Index& ix, const index::Entry& e, int64_t seq);
detailMsg loadNoteDetail(const store::Store& st, index::Index& ix, const index::NoteEntry& n, int64_t seq);

// The rendered lines with the "P" and digit of the status line painted in
// the priority's style; the rest kept byte for byte.
std::vector<std::string> paintHeaderPriority(std::vector<std::string> lines, const theme& th);

// Why an answer no longer fits ("deselected", "selection-moved",
// "other-tab", "superseded"); empty for a fresh one. selected is the id of
// the current tab's highlighted row.
std::string staleReason(const detailMsg& msg, bool isPendingRead, const std::optional<std::string>& selected,
                        Tab tab);

// The pane's text width: the screen less the pane's left column and the
// scroll bar.
int detailTextWidth(int screenWidth, int detailLeft);
// "loading %s…" cut to width, in the muted style.
std::string loadingLine(std::string_view id, int width, const theme& th, const markdown::Measure& measure);
// Renders the shown node for width when its source or the width changed;
// true when it rendered afresh.
bool renderShown(issueDetail& d, const markdown::Theme& mt, const theme& th, int width);

// "reading %s: waiting %ds", with " on %s" while someone holds the session.
std::string watchNotice(std::string_view id, std::chrono::system_clock::time_point requested,
                        std::chrono::system_clock::time_point now, const std::optional<std::string>& holder);

}  // namespace dornic::ui
