#pragma once
// A git repository in a fresh temporary directory with the lock store of
// its common directory, and records written straight to disk.

#include <gtest/gtest.h>

#include "lock/locks.h"
#include "testutil/testutil.h"

namespace dornic::lock {

inline Time at(std::int64_t unixSeconds) { return Time(std::chrono::seconds(unixSeconds)); }

class LockTest : public ::testing::Test {
 protected:
  LockTest() {
    testutil::InitRepo(repo.Path());
    locks = Open(repo / ".git", std::chrono::hours(2));
  }
  // A held record of purpose, heartbeat and since at t.
  Record record(const std::string& token, const std::string& purpose, Time t) const {
    Record r;
    r.Token = token;
    r.Purpose = purpose;
    r.Holder = "ana@box";
    r.Host = "box";
    r.User = "ana";
    r.Since = t;
    r.Heartbeat = t;
    return r;
  }
  void writeRaw(const std::string& key, std::string_view data) const {
    testutil::WriteFile(locks->RecordPath(key), data);
  }
  // Adds the linked worktree "name" and answers its key.
  std::string addWorktree(const std::string& name) const {
    testutil::Git(repo.Path(), {"worktree", "add", "-q", "--detach", wtDir / name});
    return "wt-" + name;
  }
  Claim claim(const std::string& purpose) const {
    return Claim{.Purpose = purpose, .Holder = "ana@box", .Host = "box", .User = "ana", .Branch = "main"};
  }

  testutil::TempDir repo, wtDir;
  std::shared_ptr<const Locks> locks;
};

}  // namespace dornic::lock
