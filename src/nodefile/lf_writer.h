#pragma once
// The line-ending converter of the converting writes: CR LF becomes LF, a
// carriage return not followed by a line feed is kept (also at the very end
// and across chunk boundaries), so CR CR LF becomes CR LF.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::nodefile {

// Where written bytes go; WriteAll writes all of them or fails.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual platform::Result<> WriteAll(std::string_view data) = 0;
};

class lfWriter {
 public:
  explicit lfWriter(ByteSink& target) : target(target) {}
  // Converts one chunk and writes it; answers the chunk's whole length, or
  // the target's failure (nothing counted as written).
  platform::Result<std::size_t> Write(std::string_view chunk);
  // Writes the carriage return held back at the end of the last chunk.
  platform::Result<> flush();

 private:
  ByteSink& target;
  bool isPendingCR = false;
};

// The bytes a converting write stores for content.
std::string ConvertedContent(std::string_view content);

}  // namespace dornic::nodefile
