#pragma once
// A store in a fresh git repository for the Briefing tests: files written by
// path below the working tree, the store opened on demand.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/path.h"
#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::briefing::testing {

class Repo {
 public:
  Repo() {
    testutil::InitRepo(dir.Path());
    auto made = store::Init(dir.Path());
    if (!made) ADD_FAILURE() << made.error().Message();
  }
  std::string operator/(std::string_view rel) const { return platform::JoinPath({dir.Path(), rel}); }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(*this / rel, data); }
  store::Store Open() const {
    auto st = store::Open(dir.Path());
    if (!st) ADD_FAILURE() << st.error().Message();
    return st ? *st : store::Store{};
  }

  testutil::TempDir dir;
};

}  // namespace dornic::briefing::testing
