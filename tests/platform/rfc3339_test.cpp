/*
 * Checks reading and writing of timestamps at two precisions, whole seconds with the offset kept
 * and nanoseconds in UTC, along with dates and the local offset. Parsing has two distinct
 * failures, a wrong form and a time outside the range, and the tests tell them apart by error
 * identity. Many checks read a text and format the result, so a fault in either direction can fail
 * them. The LocalTime test changes TZ for the whole process and puts it back.
 */
#include "platform/rfc3339.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace dornic::platform {
namespace {

using namespace std::chrono;

TEST(ParseRFC3339, KeepsInstantAndOffsetAndDropsFraction) {
  struct Case {
    std::string_view in, utc;
    int offsetMinutes;
  };
  // UTC is the written time minus the offset: 00:30 at -05:30 becomes 06:00 with -330 minutes. The
  // fraction is cut, never rounded up, and before 1970 as well: 23:59:59.5 stays at second 59
  // rather than moving to midnight.
  constexpr Case cases[] = {
      {"2026-10-11T09:30:00Z", "2026-10-11T09:30:00Z", 0},
      {"2026-10-11T11:30:45.75+02:00", "2026-10-11T09:30:45Z", 120},
      {"2026-10-11T09:30:45.999999999999Z", "2026-10-11T09:30:45Z", 0},
      {"2026-10-11T00:30:00-05:30", "2026-10-11T06:00:00Z", -330},
      {"2024-02-29T23:59:59+00:00", "2024-02-29T23:59:59Z", 0},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", 0},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", 0},
      {"0000-01-01T00:30:00+00:30", "0000-01-01T00:00:00Z", 30},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59Z", 0},
  };
  for (auto [in, utc, off] : cases) {
    auto t = ParseRFC3339(in);
    ASSERT_TRUE(t) << in;
    EXPECT_EQ(FormatRFC3339(t->UTC), utc) << in;
    EXPECT_EQ(t->Offset, minutes(off)) << in;
  }
}

TEST(ParseRFC3339, RefusesOtherForms) {
  // Stricter than the standard, which permits lower-case t and z and a leap second 60. Dates must
  // exist, so 29 February is refused in 2026 though accepted in 2024 above, and digits must be
  // ASCII.
  for (std::string_view in :
       {"", "2026-10-11", "2026-10-11t09:30:00Z", "2026-10-11T09:30:00z", "2026-10-11 09:30:00Z",
        "2026-10-11T09:30:00", "26-10-11T09:30:00Z", "02026-10-11T09:30:00Z", "2026-1-11T09:30:00Z",
        "2026-10-11T9:30:00Z", "2026-10-11T09:30Z", "2026-10-11T09:30:00.Z", "2026-10-11T09:30:00+0200",
        "2026-10-11T09:30:00+02", "2026-10-11T09:30:00Z ", " 2026-10-11T09:30:00Z", "2026-13-01T00:00:00Z",
        "2026-02-29T00:00:00Z", "2026-00-10T00:00:00Z", "2026-10-00T00:00:00Z", "2026-10-11T24:00:00Z",
        "2026-10-11T23:60:00Z", "2026-10-11T23:59:60Z", "2026-10-11T09:30:00+24:00", "2026-10-11T09:30:00+02:60",
        "2026-10-11T09:30:00,5Z", "+026-10-11T09:30:00Z", "2026-10-11T09:30:00\xd9\xa0Z",
        "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4-10-11T09:30:00Z"}) {
    auto t = ParseRFC3339(in);
    ASSERT_FALSE(t) << in;
    EXPECT_TRUE(Is(t.error(), ErrTimestampForm)) << in;
  }
}

TEST(ParseRFC3339, RefusesUTCYearsOutsideTheRange) {
  // These are well formed, and the year is judged after conversion: midnight on 0000-01-01 at
  // +00:01 is 23:59 UTC of the year before, hence the range error.
  for (std::string_view in : {"0000-01-01T00:00:00+00:01", "0000-01-01T00:00:00+01:00", "9999-12-31T23:59:59-00:01",
                              "9999-12-31T23:00:00-01:00"}) {
    auto t = ParseRFC3339(in);
    ASSERT_FALSE(t) << in;
    EXPECT_TRUE(Is(t.error(), ErrTimestampRange)) << in;
  }
}

TEST(FormatDate, UsesTheOffsetTheTimeCarries) {
  auto t = ParseRFC3339("2026-10-11T23:30:00Z");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatDate(*t), "2026-10-11");
  // The instant is the same, but 23:30 UTC is 01:30 of the next day at +2 hours. The line below
  // goes the other way: 00:30 UTC is 23:30 of the day before at -1 hour.
  EXPECT_EQ(FormatDate(Time{t->UTC, hours(2)}), "2026-10-12");
  EXPECT_EQ(FormatDate(Time{t->UTC - hours(23), -hours(1)}), "2026-10-10");
}

TEST(LocalTime, TakesTheOffsetOfTZ) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer; afterwards old serves just to tell an unset
  // TZ from an empty one. The checks before restore are EXPECTs, which do not return early, so it
  // is reached when one fails.
  std::string saved = old ? old : "";
  auto restore = [&] {
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
  };
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  // 20:00 UTC is 01:30 the next day at +05:30, so the date check depends on the offset being
  // applied.
  sys_seconds at = sys_days(year(2026) / 10 / 11) + hours(20);
  Time local = LocalTime(at);
  EXPECT_EQ(local.UTC, at);
  EXPECT_EQ(local.Offset, minutes(330));
  EXPECT_EQ(FormatDate(local), "2026-10-12");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(LocalTime(at).Offset, minutes(0));
  EXPECT_EQ(FormatDate(LocalTime(at)), "2026-10-11");
  restore();
}

TEST(RFC3339Nano, FormatsFractionWithoutTrailingZerosAndReadsItBack) {
  struct Case {
    std::int64_t ns;
    std::string_view text;
  };
  // Negative counts split downwards: -500,000,000 ns is second 23:59:59 plus .5, not midnight
  // minus a half.
  constexpr Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1, "1970-01-01T00:00:00.000000001Z"},
      {250'000'000, "1970-01-01T00:00:00.25Z"},
      {1'798'000'000'123'456'789, "2026-12-23T04:26:40.123456789Z"},
      {1'798'000'000'100'000'000, "2026-12-23T04:26:40.1Z"},
      {-500'000'000, "1969-12-31T23:59:59.5Z"},
  };
  for (auto [ns, text] : cases) {
    NanoTime t{nanoseconds(ns)};
    EXPECT_EQ(FormatRFC3339Nano(t), text) << ns;
    auto back = ParseRFC3339Nano(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, t) << text;
  }
}

TEST(RFC3339Nano, ParsesOffsetsAndShortFractions) {
  auto t = ParseRFC3339Nano("2026-10-11T11:30:45.7+02:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatRFC3339Nano(*t), "2026-10-11T09:30:45.7Z");
}

TEST(RFC3339Nano, RefusesTooManyDigitsBadFormsAndFarYears) {
  struct Case {
    std::string_view in;
    const Error* want;
  };
  // Ten fraction digits are refused here, not cut as in ParseRFC3339, because the result could not
  // hold them. A signed 64-bit count of nanoseconds from 1970 spans roughly 1677 to 2262, so the
  // last two years fall outside it.
  const Case cases[] = {
      {"2026-10-11T09:30:45.1234567891Z", &ErrTimestampForm},
      {"2026-10-11T09:30:45.Z", &ErrTimestampForm},
      {"2026-10-11T09:30:45", &ErrTimestampForm},
      {"garbage", &ErrTimestampForm},
      {"2263-01-01T00:00:00Z", &ErrTimestampRange},
      {"1600-01-01T00:00:00Z", &ErrTimestampRange},
  };
  for (auto [in, want] : cases) {
    auto t = ParseRFC3339Nano(in);
    ASSERT_FALSE(t) << in;
    EXPECT_TRUE(Is(t.error(), *want)) << in << ": " << t.error().Message();
  }
}

}  // namespace
}  // namespace dornic::platform
