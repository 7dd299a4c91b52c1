/*
 * Writes a block of bytes to a file descriptor or a std::ostream and returns a failure as a value.
 */
#include "output/stream.h"

#include <cerrno>

#include <unistd.h>

namespace dornic::output {

platform::Result<> FdStream::Write(std::string_view data) {
  while (!data.empty() && !isReaderGone_) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        isReaderGone_ = true;
        break;
      }
      return platform::Fail(platform::Wrap(platform::Errno(errno), "write " + name_));
    }
    // write may take only part: if 4 of 10 bytes went out, the next round offers the remaining 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

platform::Result<> OStream::Write(std::string_view data) {
  out_.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Flushed before the test, so that an error met while emptying the buffer is seen too.
  out_.flush();
  if (!out_) return platform::Fail(platform::New("write: stream failed"));
  return {};
}

}  // namespace dornic::output
