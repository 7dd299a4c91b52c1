/*
 * Checks the JSON form of a lock record in both directions. Encoding is compared byte for byte
 * with golden files and then read back, so a change in layout, escaping or time format shows up
 * even if both directions change together. Decoding is tested on its own for lenient cases
 * (unknown and missing members) and for refusals, whose messages must not repeat the record's
 * content.
 */
#include "lock/record.h"

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::lock {
namespace {

const std::string digest = "sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Dereferences the result unchecked, so s must be a valid time.
Time parse(std::string_view s) { return *platform::ParseRFC3339Nano(s); }

TEST(EncodeRecord, MatchesTheGoldenFiles) {
  Record main{.Token = digest, .Purpose = "fix-<parser> & \"docs\"", .Holder = "ana@box", .Host = "box",
              .User = "ana", .Branch = "main", .Since = parse("2026-12-31T10:00:00Z"),
              .Heartbeat = parse("2026-12-31T10:30:00.250Z"), .Worktree = "", .Process = std::nullopt};
  EXPECT_EQ(encodeRecord(main), testutil::ReadFile(DORNIC_LOCK_GOLDEN "/main.json"));

  // A single nanosecond: it is lost if a time is written or read with less than full precision.
  Time t = parse("2026-12-31T10:00:00.000000001Z");
  // The purpose is split into two literals because "\xffb" would read the b as one more hex digit.
  Record linked{.Token = digest, .Purpose = "a\xff" "b\n", .Holder = "box", .Host = "box", .User = "",
                .Branch = "", .Since = t, .Heartbeat = t, .Worktree = "0123456789abcdef0123456789abcdef",
                .Process = HolderProcess{4242, "1798000000123456789"}};
  std::string golden = testutil::ReadFile(DORNIC_LOCK_GOLDEN "/linked.json");
  EXPECT_EQ(encodeRecord(linked), golden);

  // Both read back; the invalid byte as U+FFFD.
  auto back = decodeRecord(golden);
  ASSERT_TRUE(back) << back.error().Message();
  // Encoding replaces the invalid byte for good, so the record read back equals the original only
  // after the same replacement.
  linked.Purpose = "a\xef\xbf\xbd" "b\n";
  EXPECT_EQ(*back, linked);
  auto mainBack = decodeRecord(encodeRecord(main));
  ASSERT_TRUE(mainBack);
  EXPECT_EQ(*mainBack, main);
}

TEST(EncodeRecord, EscapesControlCharactersAndLineSeparators) {
  Record r{.Token = "t", .Purpose = "\x01\t\x7f\xe2\x80\xa8", .Holder = "", .Host = "", .User = "", .Branch = "",
           .Since = {}, .Heartbeat = {}, .Worktree = "", .Process = std::nullopt};
  std::string enc = encodeRecord(r);
  EXPECT_NE(enc.find(R"("purpose": "\u0001\t)" "\x7f" R"(\u2028",)"), std::string::npos) << enc;
  auto back = decodeRecord(enc);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Purpose, r.Purpose);
}

TEST(DecodeRecord, IgnoresUnknownMembersAndLeavesMissingOnesEmpty) {
  auto r = decodeRecord(R"({"token": "sha256:x", "extra": [1, {"a": 2}], "process": {"pid": 7}})");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Token, "sha256:x");
  EXPECT_EQ(r->Purpose, "");
  EXPECT_EQ(r->Since, Time{});
  ASSERT_TRUE(r->Process);
  EXPECT_EQ(r->Process->PID, 7);
  EXPECT_EQ(r->Process->Started, "");
}

TEST(DecodeRecord, RefusesWrongTypesAndBadTimesWithoutQuotingTheRecord) {
  struct Case {
    std::string_view in, want;
  };
  // Positions count from 1: the cut-off token text has 11 + 32 = 43 bytes, so the error is at byte
  // 44, just past the end. The heartbeat fails because it has no zone offset.
  constexpr Case cases[] = {
      {"garbage", "invalid JSON at byte 1"},
      {R"({"token": "0123456789abcdef0123456789abcdef)", "invalid JSON at byte 44"},
      {"[]", "not a JSON object"},
      {R"({"token": 5})", R"(member "token": not a string)"},
      {R"({"token": "x", "since": "yesterday"})", R"(member "since": not an RFC 3339 time)"},
      {R"({"token": "x", "heartbeat": "2026-12-31T10:00:00"})", R"(member "heartbeat": not an RFC 3339 time)"},
      {R"({"token": "x", "process": "me"})", R"(member "process": not an object)"},
      {R"({"token": "x", "process": {"pid": 1.5}})", R"(member "pid": not an integer)"},
      {R"({"token": "x", "process": {"pid": 99999999999}})", R"(member "pid": out of range)"},
      {R"({"token": "x", "process": {"pid": 1, "started": 2}})", R"(member "started": not a string)"},
  };
  for (auto [in, want] : cases) {
    auto r = decodeRecord(in);
    ASSERT_FALSE(r) << in;
    // Compares the whole message, so any piece of the record added to it would fail the test; only
    // member names may appear.
    EXPECT_EQ(r.error().Message(), want) << in;
  }
}

}  // namespace
}  // namespace dornic::lock
