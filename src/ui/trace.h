#pragma once
// The UI trace: an append-only text file with one line per read event of the
// detail pane, per long wait for the session and per change of what the
// detail pane draws. Tracing is on only when the UI is given a trace path;
// a tracer that is none does nothing. The first failed write ends the
// tracing; the failure is reported by close, when the UI has quit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"

namespace dornic::ui {

using traceClock = std::function<std::chrono::system_clock::time_point()>;

// One field of a trace line; durations print as "150ms", "1.5s", "2m0.25s".
struct traceField {
  std::string key;
  std::variant<std::string, int64_t, bool, std::chrono::nanoseconds> value;

  traceField(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  traceField(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  traceField(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
  traceField(std::string k, bool v) : key(std::move(k)), value(v) {}
  traceField(std::string k, int v) : key(std::move(k)), value(int64_t(v)) {}
  traceField(std::string k, int64_t v) : key(std::move(k)), value(v) {}
  traceField(std::string k, std::chrono::nanoseconds v) : key(std::move(k)), value(v) {}
};

// A duration with the largest fitting units and no trailing zeros:
// "0s", "999µs", "150ms", "1.5s", "2m0.25s", "1h0m3s".
std::string formatDuration(std::chrono::nanoseconds d);

// One value's text: its plain form, or quoted as %q when it is empty or
// holds a blank, a tab, a line feed, a double quote or "=".
std::string traceValue(const traceField& field);
// " key=value" for each field, in order.
std::string traceFields(const std::vector<traceField>& fields);

// A handle on the one trace file, shared by the update loop and the
// background commands; a default handle is none and does nothing.
class tracer {
 public:
  tracer() = default;
  // A tracer writing to the open descriptor fd, which it owns.
  tracer(int fd, traceClock now);

  explicit operator bool() const { return state_ != nullptr; }

  // Writes one event line. The fields are formatted before the lock is
  // taken and the time under it, so time stamps are in file order.
  void write(std::string_view event, const std::vector<traceField>& fields) const;
  // Writes a "drawn" line when its fields differ from the last one written.
  void drawn(const std::vector<traceField>& fields) const;
  // Ends the tracing: the first failed write joined with a failure to close
  // the file. A second close gives no error.
  platform::Error close() const;

 private:
  struct state {
    std::mutex mu;
    int fd = -1;
    traceClock now;
    std::string lastDrawn;
    bool isClosed = false;
    platform::Error writeErr;
  };
  void writeLocked(state& s, std::string_view event, std::string_view fields) const;
  std::shared_ptr<state> state_;
};

// Opens the trace at path for appending, creating it owner-only (0600). An
// empty path gives no tracer. A failure reads "DORNIC_UI_TRACE: <path>:
// <reason>", the reason without the path.
platform::Result<tracer> openTracer(const std::string& path);

}  // namespace dornic::ui
