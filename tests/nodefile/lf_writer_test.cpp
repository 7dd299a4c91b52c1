/*
 * Feeds text to the converter in chosen chunks and checks what reaches a sink held in memory. A
 * carriage return at the end of a chunk cannot be judged until the next byte arrives, so it is
 * held back, and flush must be called last to let it out.
 */
#include "nodefile/lf_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dornic::nodefile {
namespace {

class stringSink : public ByteSink {
 public:
  platform::Result<> WriteAll(std::string_view data) override {
    // Fails before appending anything, so a failed write leaves out as it was.
    if (failing) return platform::Fail(platform::New("disk full"));
    out += data;
    return {};
  }
  std::string out;
  bool failing = false;
};

std::string convert(const std::vector<std::string_view>& chunks) {
  stringSink sink;
  lfWriter w(sink);
  for (std::string_view c : chunks) {
    auto n = w.Write(c);
    EXPECT_TRUE(n.has_value());
    if (n) {
      // The count is of input bytes taken, not of bytes passed on: "a\r\n" counts 3 though only 2
      // reach the sink.
      EXPECT_EQ(*n, c.size());
    }
  }
  EXPECT_TRUE(w.flush().has_value());
  return sink.out;
}

TEST(LfWriter, ConvertsCrLfAndKeepsLoneCarriageReturns) {
  struct Case {
    std::vector<std::string_view> chunks;
    std::string_view want;
  };
  const Case kCases[] = {
      {{"a\r\nb\r\n"}, "a\nb\n"},
      {{"a\rb"}, "a\rb"},
      {{"a\r"}, "a\r"},                 // lone CR at the very end
      {{"\r\r\n"}, "\r\n"},             // CR CR LF
      {{"a\r", "\nb"}, "a\nb"},         // pair split across chunks
      {{"a\r", "b"}, "a\rb"},           // lone CR at a chunk boundary
      {{"a\r", "\r", "\n"}, "a\r\n"},   // CR CR LF over three chunks
      {{"\r", "", "\n"}, "\n"},         // an empty chunk keeps the pending CR
      {{"\n\n"}, "\n\n"},
      {{"x\r\r"}, "x\r\r"},
      {{""}, ""},
      {{}, ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(convert(c.chunks), c.want) << testing::PrintToString(c.chunks);
}

TEST(LfWriter, ReportsTheTargetsFailureAndNothingWritten) {
  stringSink sink;
  sink.failing = true;
  lfWriter w(sink);
  for (std::string_view chunk : {"a\r\n", "no carriage return"}) {
    auto n = w.Write(chunk);
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().Message(), "disk full");
  }

  stringSink ok;
  lfWriter pending(ok);
  // The carriage return is still pending here, so flush has something to write and meets the
  // failure.
  ASSERT_TRUE(pending.Write("a\r").has_value());
  ok.failing = true;
  auto flushed = pending.flush();
  ASSERT_FALSE(flushed.has_value());
  EXPECT_EQ(flushed.error().Message(), "disk full");
}

}  // namespace
}  // namespace dornic::nodefile
