#include "nodefile/lf_writer.h"

#include <string>

namespace dornic::nodefile {

platform::Result<std::size_t> lfWriter::Write(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + 1);
  for (char b : chunk) {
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

}  // namespace dornic::nodefile
