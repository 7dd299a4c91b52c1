#include <gtest/gtest.h>

#include <ctime>

#include "recap/scoped_tz.h"
#include "recap/recap.h"

namespace dornic::recap {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::hours;
using std::chrono::seconds;

Clock::time_point at(long long secs) { return Clock::time_point(seconds(secs)); }

// Central European time, written out so that no zone database is needed:
// summer time from the last Sunday of March to the last Sunday of October.
const std::string berlin = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(SinceTime, DatesAtLocalMidnight) {
  ScopedTZ tz(berlin);
  struct Case {
    std::string since;
    std::optional<long long> want;
  };
  const Case cases[] = {
      {"2026-10-01", 1790805600},  // 2026-09-30T22:00:00Z, summer time
      {"2026-12-01", 1796079600},  // 2026-11-30T23:00:00Z, winter time
      {"2024-02-29", 1709161200},  // a leap day
      {"2025-02-29", std::nullopt},
      {"2026-02-30", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt},
      {"2026-01-00", std::nullopt},
      {"2026-1-01", std::nullopt},
      {"2026-01-01x", std::nullopt},
      {"2026/01/01", std::nullopt},
      {"+026-01-01", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = sinceTime(c.since, at(1800000000));
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.since;
    if (got) {
      EXPECT_EQ(*got, at(*c.want)) << c.since;
    }
  }
}

TEST(SinceTime, DayCountsInCalendarDays) {
  ScopedTZ tz(berlin);
  // 2026-03-31T12:00:00Z is 14:00 summer time; seven days earlier, 14:00 of
  // 2026-03-24 was still winter time: 13:00Z, 167 hours before.
  const auto now = at(1774958400);
  struct Case {
    std::string since;
    std::optional<Clock::time_point> want;
  };
  const Case cases[] = {
      {"0d", now},
      {"1d", now - hours(24)},
      {"7d", now - hours(167)},
      {"007d", now - hours(167)},
      {"18446744073709551615d", at(-1)},  // fits in 64 bits, reaches before 1970
      {"100000d", at(-1)},
      {"18446744073709551616d", std::nullopt},  // too large to convert
      {"d", std::nullopt},
      {"7", std::nullopt},
      {"-7d", std::nullopt},
      {"7D", std::nullopt},
      {"7 d", std::nullopt},
      {"main", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = sinceTime(c.since, now);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.since;
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.since;
    }
  }
}

TEST(SinceTime, DayCountReachingTheEpochInUTC) {
  ScopedTZ tz("UTC0");
  const auto now = at(10 * 86400 + 3600);
  EXPECT_EQ(sinceTime("10d", now), at(3600));
  EXPECT_LT(*sinceTime("11d", now), Clock::time_point());
}

TEST(NodeID, FromPathsBelowTheRoot) {
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {".dornic/issues/a.md", "a"},
      {".dornic/issues/p/child.md", "child"},
      {".dornic/issues/.hidden/a.md", ""},
      {".dornic/issues/p/.a.md", ""},
      {".dornic/issues/a.txt", ""},
      {".dornic/issues/.md", ""},
      {".dornic/issues/x.md", "x"},
      {".dornic/issuesx/a.md", ""},
      {".dornic/issues", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nodeID(".dornic/issues", c.path), c.want) << c.path;
}

}  // namespace
}  // namespace dornic::recap
