/*
 * Turns CR LF into LF in a stream of chunks. A carriage return is held until the next byte decides
 * its fate, even across Write calls, so flush must follow the last chunk or a trailing one is
 * lost.
 */
#include "nodefile/lf_writer.h"

#include <string>

namespace dornic::nodefile {

platform::Result<std::size_t> lfWriter::Write(std::string_view chunk) {
  // Most chunks hold no carriage return at all and go out as they are.
  if (!isPendingCR && chunk.find('\r') == std::string_view::npos) {
    if (auto written = target.WriteAll(chunk); !written) return platform::Fail(written.error());
    return chunk.size();
  }
  std::string out;
  out.reserve(chunk.size() + 1);
  for (char b : chunk) {
    // For CR CR LF the second CR releases the first and the LF drops the second, leaving CR LF.
    if (isPendingCR && b != '\n') out += '\r';
    isPendingCR = b == '\r';
    if (b != '\r') out += b;
  }
  if (auto written = target.WriteAll(out); !written) return platform::Fail(written.error());
  return chunk.size();
}

platform::Result<> lfWriter::flush() {
  if (!isPendingCR) return {};
  isPendingCR = false;
  return target.WriteAll("\r");
}

namespace {

class stringSink final : public ByteSink {
 public:
  platform::Result<> WriteAll(std::string_view data) override {
    out.append(data);
    return {};
  }
  std::string out;
};

}  // namespace

std::string ConvertedContent(std::string_view content) {
  stringSink sink;
  lfWriter lf(sink);
  (void)lf.Write(content);
  (void)lf.flush();
  return std::move(sink.out);
}

}  // namespace dornic::nodefile
