#pragma once
// A real store for the refresh tests: a git repository in a fresh temporary
// directory with a store made by store::Init, node files written by the
// test, an index handle whose clock the test sets, and the refresh's
// replaceable operations restored after every test.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/fixture.h"
#include "index/index.h"
#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::diagnose {
inline void PrintTo(const Finding& f, std::ostream* os) { *os << f.Code << " " << f.String(); }
}  // namespace dornic::diagnose

namespace dornic::index::testing {

// A valid Issue file; extra lines go into the front matter.
inline std::string IssueText(std::string_view extra = "", std::string_view body = "Body.\n") {
  return fmt::format("---\ntitle: T\nstatus: open\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n{}",
                     extra, body);
}
inline std::string NoteText(std::string_view extra = "") { return fmt::format("---\ntitle: N\n{}---\nNote body.\n", extra); }

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::InitRepo(dir.Path());
    auto init = store::Init(dir.Path());
    ASSERT_TRUE(init.has_value()) << init.error().Message();
    st = init->store;
    // Far enough ahead that files written by the test are not racy.
    clock = std::chrono::system_clock::now() + std::chrono::hours(1);
  }
  void TearDown() override {
    lstat = savedLstat;
    readNodeFile = savedRead;
    commitTx = savedCommit;
  }

  std::string Abs(std::string_view rel) const { return dir / rel; }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(Abs(rel), data); }
  void Remove(std::string_view rel) const { ASSERT_EQ(::unlink(Abs(rel).c_str()), 0) << rel; }
  void Rename(std::string_view from, std::string_view to) const {
    ASSERT_EQ(::rename(Abs(from).c_str(), Abs(to).c_str()), 0) << from;
  }

  Result<std::unique_ptr<Index>> Open(Mode mode = ModeRefresh) {
    return index::Open(st, mode, {[this](Index& ix) { ix.now = [this] { return clock; }; }});
  }
  std::unique_ptr<Index> MustOpen(Mode mode = ModeRefresh) {
    auto ix = Open(mode);
    EXPECT_TRUE(ix.has_value()) << (ix ? "" : ix.error().Message());
    return ix ? std::move(*ix) : nullptr;
  }
  // The rows of a query on a connection of its own.
  std::vector<std::string> Rows(const std::string& sql) {
    auto c = Raw(Path(st));
    return Lines(c, sql);
  }
  void Exec(const std::string& sql) {
    auto c = Raw(Path(st));
    MustExec(c, sql);
  }

  testutil::TempDir dir;
  store::Store st;
  std::chrono::system_clock::time_point clock;

 private:
  decltype(lstat) savedLstat = lstat;
  decltype(readNodeFile) savedRead = readNodeFile;
  decltype(commitTx) savedCommit = commitTx;
};

// A refresh's answer as "true", "false" or "error: MESSAGE".
inline std::string Show(const Result<bool>& got) {
  if (!got) return "error: " + got.error().Message();
  return *got ? "true" : "false";
}

// The warnings of a report as "code path:line: message" texts.
inline std::vector<std::string> Texts(const std::vector<diagnose::Finding>& warnings) {
  std::vector<std::string> out;
  for (const auto& w : warnings) out.push_back(w.Code + " " + w.String());
  return out;
}

}  // namespace dornic::index::testing
