/*
 * Turns strict RFC 3339 text into UTC instants and back. ParseRFC3339 walks the text with one
 * cursor that digits and expect move, checks the form before the field ranges, then subtracts the
 * offset. ParseRFC3339Nano runs that parse and reads the fraction from the text itself, since the
 * first pass drops it. The formatters share formatYMD, which pads the year to four digits.
 */
#include "platform/rfc3339.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include <fmt/format.h>

namespace dornic::platform {

namespace {

using namespace std::chrono;

// Reads exactly n ASCII digits at pos, advancing pos; -1 when they are not there.
int digits(std::string_view s, std::size_t& pos, int n) {
  // The subtraction is unsigned, so pos must not exceed s.size(); the callers move it only past
  // characters that are there.
  if (s.size() - pos < static_cast<std::size_t>(n)) return -1;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  pos += n;
  return v;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

std::string formatYMD(year_month_day d) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

Result<Time> ParseRFC3339(std::string_view s) {
  std::size_t pos = 0;
  int y = digits(s, pos, 4);
  bool ok = y >= 0 && expect(s, pos, '-');
  int mo = ok ? digits(s, pos, 2) : -1;
  ok = mo >= 0 && expect(s, pos, '-');
  int d = ok ? digits(s, pos, 2) : -1;
  ok = d >= 0 && expect(s, pos, 'T');
  int h = ok ? digits(s, pos, 2) : -1;
  ok = h >= 0 && expect(s, pos, ':');
  int mi = ok ? digits(s, pos, 2) : -1;
  ok = mi >= 0 && expect(s, pos, ':');
  int sec = ok ? digits(s, pos, 2) : -1;
  // A failed step leaves -1 or a false ok, which carries through to sec, so this one test covers
  // every field and separator above.
  if (sec < 0) return Fail(ErrTimestampForm);

  if (pos < s.size() && s[pos] == '.') {
    std::size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return Fail(ErrTimestampForm);
  }

  int offset = 0;
  if (expect(s, pos, 'Z')) {
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int sign = s[pos++] == '-' ? -1 : 1;
    int oh = digits(s, pos, 2);
    ok = oh >= 0 && expect(s, pos, ':');
    int om = ok ? digits(s, pos, 2) : -1;
    if (om < 0 || oh > 23 || om > 59) return Fail(ErrTimestampForm);
    offset = sign * (oh * 60 + om);
  } else {
    return Fail(ErrTimestampForm);
  }
  if (pos != s.size()) return Fail(ErrTimestampForm);

  year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return Fail(ErrTimestampForm);

  Time t;
  t.Offset = minutes(offset);
  t.UTC = sys_days(date) + hours(h) + minutes(mi) + seconds(sec) - t.Offset;
  // The offset can push a valid written year over the edge: 0000-01-01T00:00:00+01:00 lands in
  // year -1.
  int utcYear = static_cast<int>(year_month_day(floor<days>(t.UTC)).year());
  if (utcYear < 0 || utcYear > 9999) return Fail(ErrTimestampRange);
  return t;
}

std::string FormatRFC3339(sys_seconds t) {
  sys_days day = floor<days>(t);
  hh_mm_ss<seconds> tod(t - day);
  return fmt::format("{}T{:02}:{:02}:{:02}Z", formatYMD(year_month_day(day)), tod.hours().count(),
                     tod.minutes().count(), tod.seconds().count());
}

std::string FormatRFC3339Nano(NanoTime t) {
  // Rounds down, not towards zero, so frac is never negative: 0.25 s before 1970 becomes second -1
  // and a fraction of 750000000, written .75.
  sys_seconds whole = floor<seconds>(t);
  std::string out = FormatRFC3339(whole);
  auto frac = (t - whole).count();
  if (frac == 0) return out;
  std::string digits = fmt::format("{:09}", frac);
  // 5000000 ns is padded to 005000000 and cut to 005; frac is not zero here, so a digit remains.
  digits.erase(digits.find_last_not_of('0') + 1);
  out.insert(out.size() - 1, "." + digits);
  return out;
}

Result<NanoTime> ParseRFC3339Nano(std::string_view s) {
  auto t = ParseRFC3339(s);
  if (!t) return Fail(t.error());
  std::int64_t frac = 0;
  // The whole-second parse has checked the form, so a "." after the
  // seconds field at offset 19 starts the fraction.
  if (s.size() > 19 && s[19] == '.') {
    std::size_t pos = 20, n = 0;
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++n) {
      if (n == 9) return Fail(ErrTimestampForm);
      frac = frac * 10 + (s[pos] - '0');
    }
    // Scales to nanoseconds: .25 leaves frac at 25 and n at 2, and seven more zeros make
    // 250000000.
    for (; n < 9; ++n) frac *= 10;
  }
  // One second short of the 64-bit reach, so that the product plus a fraction below one second
  // cannot overflow.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
  std::int64_t secs = t->UTC.time_since_epoch().count();
  if (secs > limit || secs < -limit) return Fail(ErrTimestampRange);
  return NanoTime(nanoseconds(secs * 1'000'000'000 + frac));
}

std::string FormatDate(const Time& t) {
  return formatYMD(year_month_day(floor<days>(t.UTC + t.Offset)));
}

Time LocalTime(sys_seconds t) {
  std::time_t tt = static_cast<std::time_t>(t.time_since_epoch().count());
  std::tm tm{};
  Time out{t, minutes(0)};
  // The offset stays zero when localtime_r fails; seconds beyond a whole minute are cut off.
  if (localtime_r(&tt, &tm) != nullptr) out.Offset = duration_cast<minutes>(seconds(tm.tm_gmtoff));
  return out;
}

}  // namespace dornic::platform
