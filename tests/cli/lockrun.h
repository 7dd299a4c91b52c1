#pragma once
// The fixture of the end-to-end tests around the Tree lock: a repository
// with a store, runs of the built program as this session (the test
// program is their holder process) or as another session (run through the
// short-lived launcher), and the lock record and kept token files the runs
// leave.

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lock/record.h"
#include "lock/token.h"
#include "platform/process.h"
#include "platform/rfc3339.h"
#include "testutil/dornic.h"
#include "testutil/storerepo.h"
#include "testutil/testutil.h"

namespace dornic::cli {

inline std::string sessionLauncher() {
#ifdef DORNIC_LAUNCHER
  return DORNIC_LAUNCHER;
#else
  return "";
#endif
}

inline std::string wholeSeconds(lock::Time t) {
  return platform::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(t));
}

// The ages of a held lock's message change with the clock.
inline std::string withoutAges(std::string text) {
  static const std::regex ages("for [0-9hms]+, heartbeat [0-9hms]+ ago");
  return std::regex_replace(text, ages, "for AGE, heartbeat AGE ago");
}

class LockRun : public ::testing::Test {
 protected:
  LockRun() {
    repo = dir / "repo";
    testutil::NewStoreRepo(repo);
    locks = repo + "/.git/dornic/locks";
    record = locks + "/_main.json";
  }

  // A run whose holder process is this test program: every such run is the
  // same session.
  testutil::Outcome run(std::vector<std::string> args) {
    return testutil::RunDornic({std::move(args), repo, "", home.Path()});
  }

  // A run of another session, whose holder process has exited by the time
  // the next run looks.
  testutil::Outcome other(std::vector<std::string> args) {
    platform::Command cmd;
    cmd.argv = {sessionLauncher(), testutil::DornicBinary()};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    cmd.dir = repo;
    cmd.env = testutil::FixedEnvironment(home.Path());
    auto r = platform::Run(cmd);
    EXPECT_TRUE(r.has_value());
    return r ? testutil::Outcome{r->out, r->err, r->exitCode} : testutil::Outcome{};
  }

  lock::Record readRecord() const {
    auto r = lock::decodeRecord(testutil::ReadFile(record));
    EXPECT_TRUE(r.has_value()) << testutil::ReadFile(record);
    return r ? *r : lock::Record{};
  }
  void writeRecord(const lock::Record& r) const { testutil::WriteFile(record, lock::encodeRecord(r)); }

  // The kept token files of this worktree, by name.
  std::vector<std::string> keptFiles() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(locks)) return names;
    for (const auto& e : std::filesystem::directory_iterator(locks))
      if (e.path().filename().string().ends_with(".token")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string keptFile(const std::string& purpose) {
    return "_main." + lock::digestToken(purpose).substr(7) + ".token";
  }
  void dropKeptTokens() const {
    for (const std::string& name : keptFiles()) std::filesystem::remove(locks + "/" + name);
  }

  // The record's holder part of the lock line.
  static std::string holderPart(const lock::Record& r) {
    return fmt::format(" by {} since {} (heartbeat {}): {}", r.Holder, wholeSeconds(r.Since), wholeSeconds(r.Heartbeat),
                       r.Purpose);
  }
  // The token of a "token " line.
  static std::string tokenOf(const testutil::Outcome& o) {
    const auto at = o.out.find("token ");
    EXPECT_NE(at, std::string::npos) << o.out;
    return at == std::string::npos ? "" : o.out.substr(at + 6, 32);
  }
  // The record made stale: its heartbeat three hours back.
  void makeStale() const {
    lock::Record r = readRecord();
    r.Heartbeat -= std::chrono::hours(3);
    writeRecord(r);
  }

  testutil::TempDir dir, home;
  std::string repo, locks, record;
};

}  // namespace dornic::cli
