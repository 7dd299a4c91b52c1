// Runs lock operations as another process would, for the tests of locks
// across processes.
//
//   lock_helper op COMMONDIR KEY VERB ARGS...   one operation in this process
//   lock_helper wait op ...                     the same after a line on stdin
//   lock_helper session                         a long-lived session: each line
//       of stdin ("COMMONDIR KEY VERB ARGS...") runs as "op" in a child of
//       its own, so the session is the child's anchor; the child's answer is
//       passed on as one line. The first line written is "ready PID".
//
// Verbs and answers (one line each):
//   acquire PURPOSE          "acquired TOKEN RESUMED PID" (the holder
//                            process recorded, 0 for none) or "held"
//   touchholder              "renewed", "held" or "notheld"
//   checkwrites GROUP...     "none" or "warn PURPOSE"; a group is its ids
//                            joined by ",", "-" for an empty group
// A failure of any other kind is "error MESSAGE".

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lock/locks.h"
#include "platform/process.h"

namespace {

using namespace dornic;

std::string failure(const platform::Error& err) {
  if (platform::As<lock::HeldError>(err)) return "held";
  if (platform::As<lock::NotHeldError>(err)) return "notheld";
  return "error " + err.Message();
}

std::string runOp(const std::vector<std::string>& args) {
  if (args.size() < 3) return "error usage";
  auto locks = lock::Open(args[0], std::chrono::hours(2));
  lock::Worktree wt{locks, args[1]};
  const std::string& verb = args[2];
  if (verb == "acquire" && args.size() == 4) {
    auto token = wt.SessionToken("", args[3]);
    if (!token) return failure(token.error());
    lock::Claim claim{.Purpose = args[3], .Holder = "helper", .Host = "box", .User = "", .Branch = "",
                      .Process = proc::Anchor(proc::Ancestry())};
    auto r = wt.Acquire(claim, *token, false);
    if (!r) return failure(r.error());
    const auto& rec = r->first.Record;
    return "acquired " + r->first.Token + (r->second ? " 1 " : " 0 ") +
           std::to_string(rec.Process ? rec.Process->PID : 0);
  }
  if (verb == "touchholder") {
    auto r = wt.TouchHolder(proc::Ancestry());
    return r ? "renewed" : failure(r.error());
  }
  if (verb == "checkwrites") {
    lock::WriteGroups groups;
    for (std::size_t i = 3; i < args.size(); ++i) {
      std::vector<std::string> ids;
      std::istringstream in(args[i] == "-" ? "" : args[i]);
      for (std::string id; std::getline(in, id, ',');) ids.push_back(id);
      groups.push_back(ids);
    }
    auto r = wt.CheckWrites(proc::Ancestry, groups);
    if (!r) return failure(r.error());
    return *r ? "warn " + (*r)->Status.Record.Purpose : "none";
  }
  return "error unknown verb " + verb;
}

int session() {
  std::printf("ready %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    std::vector<std::string> argv = {"/proc/self/exe", "op"};
    std::istringstream words(line);
    for (std::string w; words >> w;) argv.push_back(w);
    // The child is started by this process itself, without a shell.
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) argv[0] = std::string(self, static_cast<std::size_t>(n));
    auto out = platform::Run({.argv = argv});
    std::string answer = out ? out->out : "error " + out.error().Message() + "\n";
    std::fputs(answer.c_str(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "session") return session();
  if (!args.empty() && args[0] == "wait") {
    std::string go;
    std::getline(std::cin, go);
    args.erase(args.begin());
  }
  if (args.empty() || args[0] != "op") {
    std::fprintf(stderr, "usage: %s session | [wait] op COMMONDIR KEY VERB ARGS...\n", argv[0]);
    return 2;
  }
  args.erase(args.begin());
  std::puts(runOp(args).c_str());
  return 0;
}
