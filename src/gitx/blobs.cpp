#include "gitx/blobs.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <thread>
#include <unordered_set>

#include <unistd.h>

#include <fmt/format.h>

#include "gitx/parse.h"
#include "platform/format.h"
#include "platform/process.h"

namespace dornic::gitx {

namespace {

const platform::Error errNotBlob = platform::New("object is not a blob");
const platform::Error errUnexpectedEOF = platform::New("unexpected EOF");
const platform::Error errBadName = platform::New("object name holds a line break or NUL");

const std::vector<std::string> kBatchArgs = {"cat-file", "--batch"};
constexpr std::size_t kBufferSize = 4096;

// Buffered reads from git's standard output. Every end of file inside an
// answer is an unexpected one.
class batchReader {
 public:
  explicit batchReader(int fd) : fd_(fd) {}

  // One line with its line feed into line; consumed counts its bytes even
  // when the line stays incomplete.
  platform::Error readLine(std::string& line) {
    line.clear();
    for (;;) {
      if (pos_ == len_)
        if (platform::Error e = fill()) return e;
      const char* start = buf_ + pos_;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
      std::size_t n = nl ? std::size_t(nl - start) + 1 : len_ - pos_;
      line.append(start, n);
      pos_ += n;
      if (nl) return {};
    }
  }

  // Exactly n bytes, appended to into, or skipped when into is null.
  platform::Error read(std::size_t n, std::string* into) {
    while (n > 0) {
      if (pos_ == len_)
        if (platform::Error e = fill()) return e;
      std::size_t k = std::min(n, len_ - pos_);
      if (into) into->append(buf_ + pos_, k);
      pos_ += k;
      n -= k;
    }
    return {};
  }

  // Reads to the end of the stream and forgets it.
  void discardRest() {
    pos_ = len_;
    while (!fill()) pos_ = len_;
  }

 private:
  platform::Error fill() {
    for (;;) {
      ssize_t r = ::read(fd_, buf_, sizeof buf_);
      if (r > 0) {
        pos_ = 0;
        len_ = std::size_t(r);
        return {};
      }
      if (r == 0) return errUnexpectedEOF;
      if (errno != EINTR) return platform::Errno(errno);
    }
  }

  int fd_;
  char buf_[kBufferSize];
  std::size_t pos_ = 0, len_ = 0;
};

// Feeds the names to git, one a line, through a 4096-byte buffer; stops at
// the first failed write (git went away) and closes git's input.
void writeObjectNames(platform::Child& git, std::span<const std::string* const> names) {
  char buf[kBufferSize];
  std::size_t used = 0;
  bool ok = true;
  auto flush = [&] {
    for (std::size_t off = 0; ok && off < used;) {
      ssize_t w = ::write(git.StdinFd(), buf + off, used - off);
      if (w > 0)
        off += std::size_t(w);
      else if (errno != EINTR)
        ok = false;
    }
    used = 0;
  };
  auto put = [&](std::string_view s) {
    while (ok && !s.empty()) {
      std::size_t k = std::min(s.size(), sizeof buf - used);
      std::memcpy(buf + used, s.data(), k);
      used += k;
      s.remove_prefix(k);
      if (used == sizeof buf) flush();
    }
  };
  for (const std::string* name : names) {
    put(*name);
    put("\n");
    if (!ok) break;
  }
  flush();
  git.CloseStdin();
}

struct answer {
  bool begun = false;
  platform::Error streamErr;  // the stream cannot go on
  Blob blob;
};

platform::Error objectError(const std::string& name, const platform::Error& cause) {
  return platform::Wrapped(fmt::format("{}: {}", name, cause.Message()), {cause});
}

answer readAnswer(batchReader& in, std::string& header, const std::string& name, std::int64_t limit) {
  answer a;
  a.streamErr = in.readLine(header);
  a.begun = !header.empty();
  if (a.streamErr) return a;
  // git echoes the name for a missing object; comparing the whole line keeps
  // a name with spaces ("HEAD:my notes.md") from looking malformed.
  std::vector<std::string_view> f = fields(header);
  if (header == name + " missing\n" || (f.size() == batchMissingFields && f[1] == "missing")) {
    a.blob.err = objectError(name, ErrBlobMissing);
    return a;
  }
  std::int64_t size = -1;
  if (f.size() == batchHeaderFields) {
    auto [end, ec] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), size);
    if (ec != std::errc() || end != f[2].data() + f[2].size()) size = -1;
  }
  if (size < 0) {
    a.streamErr = platform::New(fmt::format("{}: unexpected answer {}", name, platform::Quote(header)));
    return a;
  }
  const bool wanted = f[1] == "blob" && size <= limit;
  if (wanted) a.blob.data.reserve(std::size_t(size) + 1);
  a.streamErr = in.read(std::size_t(size) + 1, wanted ? &a.blob.data : nullptr);
  if (a.streamErr) return a;
  if (wanted)
    a.blob.data.pop_back();  // the line feed after the content
  else
    a.blob.err = objectError(name, f[1] == "blob" ? ErrBlobTooLarge : errNotBlob);
  return a;
}

struct batchOutcome {
  std::size_t answered = 0;  // names stored before the failure
  bool begun = false;        // whether the failing answer had begun
  platform::Error err;
};

// Asks one git process for the names, storing each good answer in out.
batchOutcome readBatch(const std::string& dir, std::span<const std::string* const> names, std::int64_t limit,
                       std::unordered_map<std::string, Blob>& out) {
  batchOutcome r;
  auto cmd = gitCommand(dir, kBatchArgs);
  if (!cmd) {
    r.err = cmd.error();
    return r;
  }
  auto git = platform::Child::Start(*cmd);
  if (!git) {
    r.err = startError(kBatchArgs, git.error());
    return r;
  }
  std::string stderrText;
  platform::Error streamErr;
  {
    std::jthread errDrain([&] {
      char buf[kBufferSize];
      for (ssize_t n; (n = ::read(git->StderrFd(), buf, sizeof buf)) != 0;) {
        if (n > 0)
          stderrText.append(buf, std::size_t(n));
        else if (errno != EINTR)
          break;
      }
    });
    std::jthread writer([&] { writeObjectNames(*git, names); });
    batchReader in(git->StdoutFd());
    std::string header;
    for (const std::string* name : names) {
      answer a = readAnswer(in, header, *name, limit);
      if (a.streamErr) {
        streamErr = a.streamErr;
        r.begun = a.begun;
        break;
      }
      out.insert_or_assign(*name, std::move(a.blob));
      ++r.answered;
    }
    // Draining to the end lets git finish the names it was given, so the
    // writer can too; both threads end before git is reaped.
    in.discardRest();
  }
  auto code = git->Wait();
  if (!streamErr) return r;
  if (!code) {
    r.err = code.error();
  } else if (*code != 0) {
    r.err = platform::Error::Make<Error>(kBatchArgs, std::move(stderrText), platform::ExitFailure(*code, git->Signal()));
  } else {
    r.err = platform::Wrapped(fmt::format("git {} in {}: {}", joinArgs(kBatchArgs), dir, streamErr.Message()),
                              {streamErr});
  }
  return r;
}

}  // namespace

Result<std::unordered_map<std::string, Blob>> ReadBlobs(const std::string& dir, const std::vector<std::string>& names,
                                                        std::int64_t limit) {
  std::unordered_map<std::string, Blob> out;
  std::vector<const std::string*> pending, refused;
  std::unordered_set<std::string_view> seen;
  pending.reserve(names.size());
  for (const std::string& name : names) {
    if (!seen.insert(name).second) continue;
    (name.find_first_of(std::string_view("\n\0", 2)) == std::string::npos ? pending : refused).push_back(&name);
  }

  std::span<const std::string* const> rest(pending);
  while (!rest.empty()) {
    batchOutcome b = readBatch(dir, rest, limit, out);
    if (!b.err) break;
    if (out.empty() && !b.begun) return platform::Fail(b.err);
    out.insert_or_assign(*rest[b.answered], Blob{{}, b.err});
    rest = rest.subspan(b.answered + 1);
  }
  for (const std::string* name : refused)
    out.emplace(*name, Blob{{}, platform::Wrapped(fmt::format("{}: {}", platform::Quote(*name), errBadName.Message()),
                                                  {errBadName})});
  return out;
}

}  // namespace dornic::gitx
