#pragma once
// Fixture stores of the check tests: a store made by store::Init in a fresh
// git repository, files written into it by relative path, raw Issue and Note
// texts whose front matter lines are known, and findings printed with their
// codes so a test compares whole lines.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "diagnose/finding.h"
#include "platform/path.h"
#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::check::testing {

using V = std::vector<std::string>;

class Repo {
 public:
  Repo() {
    testutil::InitRepo(dir.Path());
    auto made = store::Init(dir.Path());
    if (!made) ADD_FAILURE() << made.error().Message();
  }
  std::string operator/(std::string_view rel) const { return platform::JoinPath({dir.Path(), rel}); }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(*this / rel, data); }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(*this / rel); }
  bool Has(std::string_view rel) const { return testutil::Exists(*this / rel); }
  std::string Git(const V& args) const { return testutil::Git(dir.Path(), args); }
  // The store as it stands now, config.yaml read again.
  store::Store Open() const {
    auto st = store::Open(dir.Path());
    if (!st) {
      ADD_FAILURE() << st.error().Message();
      return {};
    }
    return *st;
  }

  testutil::TempDir dir;
};

// An Issue file: lines 1 to 6 hold "---", title, status, type, priority and
// created; extra begins at line 7 (after closed and reason for a closed
// status, which take lines 7 and 8).
inline std::string Issue(std::string_view extra = "", std::string_view status = "open", std::string_view body = "") {
  bool closed = status == "done" || status == "dropped";
  return fmt::format("---\ntitle: T\nstatus: {}\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n{}{}---\n{}",
                     status, closed ? "closed: 2026-10-12T09:30:00Z\nreason: r\n" : "", extra, body);
}

// A Note file: line 2 is the title, extra begins at line 3.
inline std::string Note(std::string_view extra = "", std::string_view body = "") {
  return fmt::format("---\ntitle: N\n{}---\n{}", extra, body);
}

// "code path:line: message", or "code path: message" at line 0.
inline V Lines(const std::vector<diagnose::Finding>& findings) {
  V out;
  for (const diagnose::Finding& f : findings) out.push_back(f.Code + " " + f.String());
  return out;
}

}  // namespace dornic::check::testing
