#pragma once
// RFC 3339 times as node files write them. Parsing is strict: a four-digit
// year, "-" month "-" day, an upper-case "T", hh:mm:ss, an optional fraction
// of a second ("." and digits, dropped: the time is cut down to the whole
// second) and "Z" or a numeric offset "+hh:mm" / "-hh:mm". The result keeps
// the instant and the offset it was written with, since a calendar date
// depends on the offset. Instants are held in whole seconds, which covers the
// years 0 to 9999 that node files may name.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::platform {

// An instant and the UTC offset it carries (zero for UTC).
struct Time {
  std::chrono::sys_seconds UTC{};
  std::chrono::minutes Offset{0};
  bool operator==(const Time&) const = default;
};

inline const Error ErrTimestampForm = New("not an RFC 3339 date and time");
inline const Error ErrTimestampRange = New("the time falls outside the years 0000 to 9999 in UTC");

// Parses text in the strict form above. Fails with ErrTimestampForm when the
// form is wrong or a field is out of its range (month 13, February 30, hour
// 24, second 60, offset hour 24), and with ErrTimestampRange when the instant
// lies outside the years 0 to 9999 in UTC.
Result<Time> ParseRFC3339(std::string_view text);

// The instant in UTC, whole seconds, suffix Z: "2026-10-11T09:30:00Z".
std::string FormatRFC3339(std::chrono::sys_seconds t);

// Instants to the nanosecond, as the Tree lock records them. They cover the
// years 1678 to 2261, the reach of 64-bit Unix nanoseconds.
using NanoTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The instant in UTC with up to nine fraction digits, trailing zeros dropped
// (none at all for a whole second), suffix Z: "2026-10-11T09:30:00.25Z".
std::string FormatRFC3339Nano(NanoTime t);

// Parses the strict form above, keeping a fraction of up to nine digits
// (more fail with ErrTimestampForm). An instant outside 64-bit Unix
// nanoseconds fails with ErrTimestampRange.
Result<NanoTime> ParseRFC3339Nano(std::string_view text);

// The calendar date of t in the offset it carries: "2026-10-11".
std::string FormatDate(const Time& t);

// The instant with the offset of the local time zone (TZ) at that instant.
Time LocalTime(std::chrono::sys_seconds t);

}  // namespace dornic::platform
