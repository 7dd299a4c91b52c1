#pragma once
// Repositories for the scan tests: a working tree with the two Issue roots
// and Issue files written and committed by the test.

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "elsewhere/elsewhere.h"
#include "gitx/scoped_env.h"
#include "testutil/testutil.h"

namespace dornic::elsewhere::testing {

using testutil::Git;

inline const std::string openRoot = ".dornic/issues";
inline const std::string closedRoot = ".dornic/issues-closed";

inline std::string issueText(std::string_view status, std::string_view body = "Body.\n") {
  return fmt::format("---\ntitle: T\nstatus: {}\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n---\n{}",
                     status, body);
}

// A repository on main with one committed Issue, x, in the open root.
class Repo {
 public:
  explicit Repo(const std::string& path, bool isNew = true) : dir(path) {
    if (!isNew) return;
    testutil::InitRepo(dir);
    Write(openRoot + "/x.md", issueText("open"));
    Commit("x");
  }
  void Write(const std::string& rel, std::string_view data) const { testutil::WriteFile(dir + "/" + rel, data); }
  // Moves a file in the working tree (the next commit records it).
  void Move(const std::string& from, const std::string& to) const {
    Write(to, testutil::ReadFile(dir + "/" + from));
    Git(dir, {"rm", "-q", from});
  }
  void Commit(const std::string& message) const {
    Git(dir, {"add", "-A"});
    Git(dir, {"commit", "-q", "-m", message});
  }
  // A commit whose committer date is secs after the epoch.
  void CommitAt(const std::string& message, long long secs) const {
    gitx::ScopedEnv date("GIT_COMMITTER_DATE", fmt::format("@{} +0000", secs));
    Commit(message);
  }
  void Checkout(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"checkout", "-q"};
    all.insert(all.end(), args.begin(), args.end());
    Git(dir, all);
  }
  // The scan of the Issue roots over the last 30 days.
  Options Opts(std::vector<std::string> pathspecs = {openRoot, closedRoot}) const {
    return Options{dir, std::move(pathspecs), 30, std::chrono::system_clock::now(), {openRoot, closedRoot}, {}};
  }

  std::string dir;
};

inline std::vector<std::string> texts(const Report& r) {
  std::vector<std::string> out;
  for (const auto& e : r.Entries) out.push_back(e.String() + " " + e.Path);
  return out;
}

}  // namespace dornic::elsewhere::testing
