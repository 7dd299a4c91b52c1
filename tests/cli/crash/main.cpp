// Runs one dornic command, as the dornic program would, with a seam at the
// process-wide file hooks that counts every file operation (temporary file
// creation, link, rename, no-replace rename, unlink, mkdir, rmdir and
// directory sync, by path or relative to an open directory) and acts at one
// of them. For the crash tests of the
// command line only (never installed).
//
//   DORNIC_CRASH_AT=K     the operation numbered K (from 1) meets the mode
//   DORNIC_CRASH_MODE=    "exit": the process ends there (exit status 86),
//                         before the operation;
//                         "hold": the file DORNIC_CRASH_SIGNAL is made and
//                         the process waits until DORNIC_CRASH_SIGNAL.go
//                         exists, then goes on;
//                         "fail": the operation fails with EIO.
//   DORNIC_CRASH_ERRNO=E  the operations that fail, fail with errno E (a
//                         number; EIO when unset).
//   DORNIC_CRASH_COUNT=F  the number of operations is written to F at the
//                         end of a run that was not ended.
//   DORNIC_CRASH_TRACE=F  each operation is appended to F as it is met:
//                         "<number> <name> <path>...".
//   DORNIC_CRASH_FAIL_FROM=K
//                         every operation from number K on fails with EIO
//                         (a disk that stopped working), but for those
//                         naming a path that contains DORNIC_CRASH_SPARE.
//   DORNIC_CRASH_ONLY=    the names of the operations, comma-separated,
//                         that DORNIC_CRASH_FAIL_FROM fails; all when unset.
//                         "fsync", the flush of a written file, is one of
//                         them: it is not numbered, and fails once the next
//                         numbered operation would be K or later.
//
// Opens below a directory through no link (openat2), as a rollback makes
// them:
//
//   DORNIC_CRASH_BENEATH_ERRNO=E
//                         every such open fails with errno E (a number).
//
// Reads are numbered apart, and only those of one path, so that the
// numbers of the file operations stay as they are:
//
//   DORNIC_CRASH_READ_PATH=P
//                         the read calls (status, open, read and listing;
//                         nodefile's read-fault hook) of the path ending in
//                         P are numbered, from 1.
//   DORNIC_CRASH_READ_AT=K
//                         the read call numbered K fails, once.
//   DORNIC_CRASH_READ_FROM=K
//                         every read call from number K on fails; with
//                         DORNIC_CRASH_READ_FAIL, of the calls named CALL.
//   DORNIC_CRASH_READ_ERRNO=E
//                         with errno E (a number; EIO when unset).
//   DORNIC_CRASH_READ_COUNT=F
//                         the number of read calls of P is written to F at
//                         the end of the run.
//   DORNIC_CRASH_READ_FAIL="CALL P"
//                         only the read calls named CALL ("lstat", "open",
//                         "fstat", "read", ...) of the path ending in P are
//                         numbered, and the first fails, once; with
//                         DORNIC_CRASH_READ_AT=K the one numbered K does.
//                         DORNIC_CRASH_READ_COUNT then counts the calls of
//                         that name, so a sweep learns from the failing run
//                         itself whether it met call K.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/app.h"
#include "nodefile/hooks.h"
#include "output/stream.h"

namespace {

using namespace dornic;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct seam {
  long at = 0, failFrom = 0;
  int code = EIO;  // the errno of a failing operation
  std::string mode, signal, spare, trace, only;
  long count = 0;

  // Whether the disk that stopped working fails the operation of the named
  // kind on paths, numbered n.
  bool isFailing(std::string_view name, const std::vector<std::string>& paths, long n) const {
    if (failFrom == 0 || n < failFrom) return false;
    if (!only.empty() && ("," + only + ",").find("," + std::string(name) + ",") == std::string::npos) return false;
    for (const std::string& p : paths)
      if (!spare.empty() && p.find(spare) != std::string::npos) return false;
    return true;
  }

  // Whether the flush of a written file at path fails.
  bool meetFileSync(const std::string& path) const { return isFailing("fsync", {path}, count + 1); }

  // What operation number count, of the named kind on paths, does: false
  // lets it run, true makes it fail.
  bool meet(std::string_view name, const std::vector<std::string>& paths) {
    ++count;
    if (!trace.empty()) {
      std::ofstream out(trace, std::ios::app);
      out << count << " " << name;
      for (const std::string& p : paths) out << " " << p;
      out << "\n";
    }
    if (isFailing(name, paths, count)) return true;
    if (count != at) return false;
    if (mode == "exit") ::_exit(86);
    if (mode == "fail") return true;
    if (mode == "hold") {
      std::ofstream(signal) << "held\n";
      while (::access((signal + ".go").c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

seam& theSeam() {
  static seam s;
  return s;
}

// The numbered reads of one path. Walks read from several threads at once.
struct readSeam {
  std::string path;
  std::string call;  // the one call counted, or every call when empty
  long at = 0;
  bool isFrom = false;  // every call from number at on fails
  int code = EIO;
  std::mutex mu;
  long count = 0;

  int meet(std::string_view c, const std::string& p) {
    if (path.empty() || !p.ends_with(path) || (!call.empty() && c != call)) return 0;
    std::lock_guard<std::mutex> held(mu);
    ++count;
    return count == at || (isFrom && count > at) ? code : 0;
  }
};

readSeam& theReadSeam() {
  static readSeam s;
  return s;
}

platform::Result<> failed() { return platform::Fail(platform::Errno(theSeam().code)); }

// The paths among a hook's arguments: each path as it is, each name as
// joined to the open directory before it, and an open directory followed by
// no name as its own path.
template <class... A>
std::vector<std::string> pathsOf(const A&... args) {
  std::vector<std::string> out;
  const nodefile::DirHandle* dir = nullptr;
  bool isNamed = false;
  auto endDir = [&] {
    if (dir != nullptr && !isNamed) out.push_back(dir->Path());
  };
  (
      [&] {
        if constexpr (std::is_same_v<A, nodefile::DirHandle>) {
          endDir();
          dir = &args;
          isNamed = false;
        } else if constexpr (std::is_convertible_v<A, std::string>) {
          out.push_back(dir != nullptr ? dir->Join(args) : std::string(args));
          isNamed = dir != nullptr;
        }
      }(),
      ...);
  endDir();
  return out;
}

template <class F>
auto counted(std::string_view name, F f) {
  return [name, f](auto&&... args) {
    if (theSeam().meet(name, pathsOf(args...))) {
      errno = theSeam().code;
      if constexpr (std::is_same_v<decltype(f(args...)), int>)
        return -1;
      else
        return decltype(f(args...))(failed());
    }
    return f(args...);
  };
}

void install() {
  seam& s = theSeam();
  s.at = std::atol(env("DORNIC_CRASH_AT").c_str());
  s.mode = env("DORNIC_CRASH_MODE");
  s.signal = env("DORNIC_CRASH_SIGNAL");
  s.failFrom = std::atol(env("DORNIC_CRASH_FAIL_FROM").c_str());
  s.spare = env("DORNIC_CRASH_SPARE");
  s.trace = env("DORNIC_CRASH_TRACE");
  s.only = env("DORNIC_CRASH_ONLY");
  if (std::string code = env("DORNIC_CRASH_ERRNO"); !code.empty()) s.code = std::atoi(code.c_str());
  nodefile::Hooks& h = nodefile::CurrentHooks();
  readSeam& r = theReadSeam();
  r.path = env("DORNIC_CRASH_READ_PATH");
  r.at = std::atol(env("DORNIC_CRASH_READ_AT").c_str());
  if (std::string code = env("DORNIC_CRASH_READ_ERRNO"); !code.empty()) r.code = std::atoi(code.c_str());
  if (const std::string read = env("DORNIC_CRASH_READ_FAIL"); !read.empty()) {
    const std::size_t sp = read.find(' ');
    r.call = read.substr(0, sp);
    r.path = read.substr(sp + 1);
    if (r.at == 0) r.at = 1;
  }
  if (const std::string from = env("DORNIC_CRASH_READ_FROM"); !from.empty()) {
    r.at = std::atol(from.c_str());
    r.isFrom = true;
  }
  if (!r.path.empty())
    h.readFault = [](std::string_view call, const std::string& path) { return theReadSeam().meet(call, path); };
  if (std::string code = env("DORNIC_CRASH_BENEATH_ERRNO"); !code.empty())
    h.openBeneath = [code = std::atoi(code.c_str())](int, const std::string&) {
      errno = code;
      return -1;
    };
  // A path form and the form relative to an open directory, as a rollback
  // makes its calls, count under one name.
  auto count = [](std::string_view name, auto& byPath, auto& at) {
    byPath = counted(name, byPath);
    at = counted(name, at);
  };
  count("link", h.link, h.linkAt);
  count("rename-noreplace", h.renameNoReplace, h.renameNoReplaceAt);
  count("sync-dir", h.syncDirectory, h.syncDirectoryAt);
  count("create-temp", h.createTemp, h.createTempAt);
  count("rename", h.rename, h.renameAt);
  count("unlink", h.unlink, h.unlinkAt);
  count("mkdir", h.mkdir, h.mkdirAt);
  count("rmdir", h.rmdir, h.rmdirAt);
  h.syncFile = [sync = h.syncFile](int fd, const std::string& path) {
    if (!theSeam().meetFileSync(path)) return sync(fd, path);
    errno = theSeam().code;
    return -1;
  };
}

}  // namespace

int main(int argc, char** argv) {
  install();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  output::FdStream out(1, "standard output");
  output::FdStream err(2, "standard error");
  int code = cli::Run(args, std::cin, out, err);
  if (std::string path = env("DORNIC_CRASH_COUNT"); !path.empty()) std::ofstream(path) << theSeam().count << "\n";
  if (std::string path = env("DORNIC_CRASH_READ_COUNT"); !path.empty())
    std::ofstream(path) << theReadSeam().count << "\n";
  return code;
}
