#pragma once
// The detail pane's state between requests and answers: which node is
// shown, the one read in flight, the sequence numbers that let a late
// answer be recognised and dropped, the slow-read notice and the lines the
// pane draws. Every request gets a new number; only the answer carrying
// the pending number (or a number-less read after a write) may replace the
// shown node, and only while the sidebar still selects that node on the
// matching tab.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/render.h"
#include "tui/msg.h"
#include "ui/detail.h"
#include "ui/tab.h"
#include "ui/theme.h"
#include "ui/trace.h"

namespace dornic::ui {

// The slow-read timer's message: the request it watches.
struct detailWatchMsg {
  int64_t seq = 0;
  std::chrono::system_clock::time_point requested;
};

// The framework's one-shot timer: a command that delivers fire's message
// after the delay.
using timerFunc = std::function<tui::Cmd(tui::Duration, std::function<tui::Msg(tui::Clock::time_point)>)>;

// Who holds the session now, for the slow-read notice; nullopt when free.
using holderFunc = std::function<std::optional<std::string>()>;

// The pane's fields of the UI model, seen together.
struct detailFields {
  issueDetail& issue;               // the node shown
  int64_t& seq;                     // the last number handed out
  pendingDetail& pending;           // the read in flight
  std::string& notice;              // the slow-read notice
  std::vector<std::string>& lines;  // what the pane draws
  int& offset;                      // the first line drawn

  // Whether the node must be read; forgets the pending read when the node
  // is already shown and current.
  bool wantsDetail(std::string_view id, bool isNote);
  // Starts a request: the shown node turns outdated when its own read is
  // abandoned; a new number; writes "requested". Returns the number.
  int64_t pend(std::string_view id, bool isNote, const tracer& trace);
  void clearPending();
  // Shows nothing and forgets the pending read.
  void clear();

  struct applied {
    bool isTaken = false;
    bool isNewNode = false;  // another node than before: the caller clears the text selection
  };
  // Takes an answer unless it is stale (written to the trace with its
  // reason); a new node scrolls back to the top. The caller renders next.
  applied apply(const detailMsg& msg, const std::optional<std::string>& selected, Tab tab, const tracer& trace);

  // Draws the shown node for width (or the loading line while nothing is
  // shown and a read is pending), the offset kept within paneRows. Returns
  // true when the source was rendered afresh.
  bool render(int width, int paneRows, const markdown::Theme& mt, const theme& th, const tracer& trace);

  // The timer of the slow-read watch for the pending read.
  tui::Cmd watch(tui::Duration delay, std::chrono::system_clock::time_point requested, const timerFunc& tick) const;
  // A watch fired: the notice counts the waited seconds, and the next
  // watch follows a second later; nothing for a read that has ended.
  tui::Cmd applyWatch(const detailWatchMsg& msg, std::chrono::system_clock::time_point now, const holderFunc& holder,
                      const tracer& trace, const timerFunc& tick);
};

}  // namespace dornic::ui
