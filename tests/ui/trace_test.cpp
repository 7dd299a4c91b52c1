/*
 * Pins down the text of the trace log from the inside out: how one value and one duration are
 * spelled, how fields join into the tail of a line, and how a tracer appends stamped lines to a
 * file. Tests that compare the file's text close the tracer first. An error object converts to
 * true when it holds an error, so EXPECT_FALSE on close() means that nothing failed.
 */
#include "ui/trace.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "testutil/testutil.h"

namespace dornic::ui {
namespace {

using namespace std::chrono_literals;

TEST(TraceValue, QuotesOnlyWhatWouldSplitTheLine) {
  struct Case {
    traceField field;
    std::string want;
  };
  // A value is quoted if it is empty or holds a blank, a control character, a quote or an equals
  // sign. A backslash alone leaves it bare and undoubled, and so do non-ASCII letters.
  const Case cases[] = {
      {{"id", "p-12"}, "p-12"},
      {{"holder", ""}, "\"\""},
      {{"purpose", "another read"}, "\"another read\""},
      {{"x", "a\tb"}, "\"a\\tb\""},
      {{"x", "a\nb"}, "\"a\\nb\""},
      {{"x", "say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"x", "k=v"}, "\"k=v\""},
      {{"x", "back\\slash"}, "back\\slash"},
      {{"x", "é-ü"}, "é-ü"},
      {{"note", true}, "true"},
      {{"note", false}, "false"},
      {{"seq", 42}, "42"},
      {{"seq", int64_t(-7)}, "-7"},
      {{"waited", std::chrono::nanoseconds(150ms)}, "150ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(traceValue(c.field), c.want) << c.field.key;
}

TEST(FormatDuration, LargestUnitsWithoutTrailingZeros) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string_view want;
  };
  // Only zeros of the fraction are dropped, not whole units below the largest: 75min keeps its
  // seconds as "1h15m0s". Under a second one unit is used, so 1500us is "1.5ms".
  const Case cases[] = {
      {0ns, "0s"},          {150ms, "150ms"},     {101ms, "101ms"},     {1500us, "1.5ms"},
      {999ns, "999ns"},     {1500ms, "1.5s"},     {1s, "1s"},           {2min + 250ms, "2m0.25s"},
      {1h + 3s, "1h0m3s"},  {75min, "1h15m0s"},   {-150ms, "-150ms"},   {12us, "12µs"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(formatDuration(d), want) << d.count();
}

TEST(TraceFields, EachFieldAfterABlank) {
  // The leading blank lets the result follow an event name directly; without fields nothing is
  // added.
  EXPECT_EQ(traceFields({{"purpose", "another read"}, {"waited", std::chrono::nanoseconds(150ms)}, {"holder", ""}}),
            " purpose=\"another read\" waited=150ms holder=\"\"");
  EXPECT_EQ(traceFields({}), "");
}

std::chrono::system_clock::time_point at(int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

TEST(Tracer, WritesTimeStampedLinesAndAppends) {
  testutil::TempDir dir;
  std::string path = dir / "trace.log";
  testutil::WriteFile(path, "earlier\n");
  auto tr = openTracer(path);
  ASSERT_TRUE(tr) << tr.error().Message();
  // 2025-03-01T10:15:30.123Z, with a clock the test sets.
  int64_t ms = 1740824130123;
  // The clock captures ms by reference, so adding 1000 below moves the second stamp by one second.
  // O_APPEND keeps "earlier" from being overwritten from offset 0.
  tracer t(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC), [&] { return at(ms); });
  t.write("wait", {{"purpose", "another read"}, {"waited", std::chrono::nanoseconds(150ms)}, {"holder", "the index poll"}});
  ms += 1000;
  t.write("requested", {{"id", "p-1"}, {"note", false}, {"seq", 3}});
  EXPECT_FALSE(t.close());
  EXPECT_FALSE(tr->close());
  EXPECT_EQ(testutil::ReadFile(path),
            "earlier\n"
            "2025-03-01T10:15:30.123Z wait purpose=\"another read\" waited=150ms holder=\"the index poll\"\n"
            "2025-03-01T10:15:31.123Z requested id=p-1 note=false seq=3\n");
}

TEST(Tracer, NewFileIsOwnerOnly) {
  testutil::TempDir dir;
  auto tr = openTracer(dir / "t");
  ASSERT_TRUE(tr);
  EXPECT_EQ(testutil::Mode(dir / "t"), 0600u);
  EXPECT_FALSE(tr->close());
}

TEST(Tracer, EmptyPathIsNoTracer) {
  auto tr = openTracer("");
  ASSERT_TRUE(tr);
  // An empty path is a success whose tracer tests false; writing, drawing and closing must still
  // work on it.
  EXPECT_FALSE(bool(*tr));
  tr->write("wait", {{"x", 1}});
  tr->drawn({{"x", 1}});
  EXPECT_FALSE(tr->close());
}

TEST(Tracer, OpenFailureNamesVariablePathAndReason) {
  testutil::TempDir dir;
  std::string path = dir / "missing/trace.log";
  auto tr = openTracer(path);
  ASSERT_FALSE(tr);
  EXPECT_EQ(tr.error().Message(), "DORNIC_UI_TRACE: " + path + ": no such file or directory");
  EXPECT_TRUE(platform::Is(tr.error(), platform::ErrNotExist));
}

TEST(Tracer, DrawnOnlyWhenFieldsChange) {
  testutil::TempDir dir;
  std::string path = dir / "t";
  auto tr = openTracer(path);
  ASSERT_TRUE(tr);
  tr->drawn({{"id", "p-1"}, {"width", 75}});
  tr->drawn({{"id", "p-1"}, {"width", 75}});
  tr->drawn({{"id", "p-1"}, {"width", 60}});
  // Equal to the first call but not to the one just before, so it is written again: four calls
  // give three lines.
  tr->drawn({{"id", "p-1"}, {"width", 75}});
  EXPECT_FALSE(tr->close());
  std::string text = testutil::ReadFile(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_NE(text.find("Z drawn id=p-1 width=75\n"), std::string::npos) << text;
}

TEST(Tracer, FirstFailedWriteEndsTracingAndIsReportedOnce) {
  if (!testutil::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto tr = openTracer("/dev/full");
  ASSERT_TRUE(tr);
  // /dev/full opens normally but fails writes with ENOSPC, so the error first shows here and is
  // held until close().
  tr->write("wait", {{"x", 1}});
  tr->write("wait", {{"x", 2}});
  platform::Error err = tr->close();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no space left on device");
  EXPECT_FALSE(tr->close());
}

}  // namespace
}  // namespace dornic::ui
