#pragma once
// Where the renderers write: standard output or standard error of the run.
// Each rendering hands a stream its whole output in one Write.

#include <ostream>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace dornic::output {

class Stream {
 public:
  virtual ~Stream() = default;
  virtual platform::Result<> Write(std::string_view data) = 0;
};

// A file descriptor, written with write(2) until every byte is out. A pipe
// whose reader has gone (EPIPE, provided SIGPIPE is ignored) ends the output
// quietly: that write and every later one succeed without writing, since
// the reader wants nothing more, and the run keeps the outcome it has
// (`dornic list | head -1`). Other write failures are returned.
class FdStream : public Stream {
 public:
  FdStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  platform::Result<> Write(std::string_view data) override;

 private:
  int fd_;
  std::string name_;
  bool isReaderGone_ = false;
};

// A std::ostream, for callers that render into memory.
class OStream : public Stream {
 public:
  explicit OStream(std::ostream& out) : out_(out) {}
  platform::Result<> Write(std::string_view data) override;

 private:
  std::ostream& out_;
};

}  // namespace dornic::output
