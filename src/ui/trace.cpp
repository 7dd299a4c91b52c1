/*
 * Turns events into text lines and appends them to one shared descriptor. The fields are formatted
 * first, outside the lock; writeLocked then stamps the time and writes the line while the mutex is
 * held. Copies of a tracer share one state, so a write error or a close through one copy silences
 * the others too. close comes last, because it also hands back the write error kept along the way.
 */
#include "ui/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::ui {

namespace {

// The digits of v/10^prec with the fraction's trailing zeros removed.
std::string fixedFraction(uint64_t v, int prec) {
  uint64_t unit = 1;
  for (int i = 0; i < prec; ++i) unit *= 10;
  std::string out = std::to_string(v / unit);
  uint64_t frac = v % unit;
  if (frac == 0) return out;
  // With prec 3, 1050 splits into 1 and 50; padding to "050" before trimming gives "1.05", where a
  // bare 50 would end up as "1.5".
  std::string digits = fmt::format("{:0{}}", frac, prec);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return out + "." + digits;
}

bool needsQuotes(std::string_view text) {
  if (text.empty()) return true;
  return text.find_first_of(" \t\n\"=") != std::string_view::npos;
}

std::string timeStamp(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::time_point_cast<std::chrono::milliseconds>(t);
  // Flooring, unlike truncation, keeps the fraction within 0 to 999 for times before 1970 too: -1
  // ms becomes second -1 and fraction 999.
  auto secs = std::chrono::floor<std::chrono::seconds>(ms);
  int frac = int((ms - secs).count());
  std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  std::string sign = n < 0 ? "-" : "";
  // The smallest int64_t has no positive counterpart, so 1 is added before negating and again
  // after the cast: -5 goes through 4 to 5.
  uint64_t u = n < 0 ? uint64_t(-(n + 1)) + 1 : uint64_t(n);
  if (u < 1'000'000'000ull) {
    if (u < 1'000ull) return sign + std::to_string(u) + "ns";
    if (u < 1'000'000ull) return sign + fixedFraction(u, 3) + "µs";
    return sign + fixedFraction(u, 6) + "ms";
  }
  uint64_t hours = u / 3'600'000'000'000ull;
  u %= 3'600'000'000'000ull;
  uint64_t minutes = u / 60'000'000'000ull;
  u %= 60'000'000'000ull;
  std::string out = sign;
  if (hours > 0) out += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  return out + fixedFraction(u, 9) + "s";
}

std::string traceValue(const traceField& field) {
  std::string text = std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else if constexpr (std::is_same_v<T, int64_t>) return std::to_string(v);
        else return formatDuration(v);
      },
      field.value);
  return needsQuotes(text) ? platform::Quote(text) : text;
}

std::string traceFields(const std::vector<traceField>& fields) {
  std::string out;
  for (const auto& f : fields) out += " " + f.key + "=" + traceValue(f);
  return out;
}

tracer::tracer(int fd, traceClock now) : state_(std::make_shared<state>()) {
  state_->fd = fd;
  state_->now = std::move(now);
}

void tracer::write(std::string_view event, const std::vector<traceField>& fields) const {
  if (!state_) return;
  std::string text = traceFields(fields);
  std::lock_guard lock(state_->mu);
  writeLocked(*state_, event, text);
}

void tracer::drawn(const std::vector<traceField>& fields) const {
  if (!state_) return;
  std::string text = traceFields(fields);
  std::lock_guard lock(state_->mu);
  // lastDrawn starts empty, so a first call without fields writes nothing; other events leave it
  // alone and so do not cause a repeat.
  if (text == state_->lastDrawn) return;
  state_->lastDrawn = text;
  writeLocked(*state_, "drawn", text);
}

// The caller holds s.mu; std::mutex is not recursive, so it must not be locked again here.
void tracer::writeLocked(state& s, std::string_view event, std::string_view fields) const {
  if (s.isClosed || s.writeErr) return;
  std::string line = timeStamp(s.now()) + " " + std::string(event) + std::string(fields) + "\n";
  // One write per line: with O_APPEND the line lands whole at the end.
  ssize_t n = ::write(s.fd, line.data(), line.size());
  if (n < 0) s.writeErr = platform::Errno(errno);
  else if (size_t(n) != line.size()) s.writeErr = platform::Errno(EIO);
}

platform::Error tracer::close() const {
  if (!state_) return {};
  std::lock_guard lock(state_->mu);
  if (state_->isClosed) return {};
  // Set before the descriptor is closed and whatever that call returns, so a number the system may
  // have reused is never closed twice.
  state_->isClosed = true;
  platform::Error closeErr;
  if (::close(state_->fd) != 0) closeErr = platform::Errno(errno);
  return platform::Join({state_->writeErr, closeErr});
}

platform::Result<tracer> openTracer(const std::string& path) {
  if (path.empty()) return tracer();
  // The mode applies only when the file is created, and O_CLOEXEC keeps the descriptor out of
  // programs started by exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    platform::Error reason = platform::Errno(errno);
    return platform::Fail(platform::Wrapped(fmt::format("DORNIC_UI_TRACE: {}: {}", path, reason.Message()), {reason}));
  }
  return tracer(fd, [] { return std::chrono::system_clock::now(); });
}

}  // namespace dornic::ui
