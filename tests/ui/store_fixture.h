#pragma once
// A small store for the tab and filter tests: node files written into a
// fresh temporary working tree (no git needed) and an index opened over it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "index/fixture.h"
#include "index/index.h"
#include "testutil/testutil.h"

namespace dornic::ui::testing {

// The front matter of an Issue with the given status and extra lines.
inline std::string issueText(std::string_view title, std::string_view status, std::string_view extra = "",
                             std::string_view body = "Body.\n") {
  return fmt::format("---\ntitle: {}\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n{}",
                     title, status, extra, body);
}

inline std::string noteText(std::string_view title, std::string_view extra = "", std::string_view body = "Note body.\n") {
  return fmt::format("---\ntitle: {}\n{}---\n{}", title, extra, body);
}

class storeTest : public ::testing::Test {
 protected:
  void SetUp() override { st = index::testing::MakeStore(dir); }

  // rel below .dornic/.
  void write(std::string_view rel, std::string_view text) { testutil::WriteFile(dir / fmt::format(".dornic/{}", rel), text); }

  index::Index& open() {
    if (!ix) ix = index::testing::MustOpen(st);
    else EXPECT_TRUE(ix->Refresh().has_value());
    return *ix;
  }

  testutil::TempDir dir;
  store::Store st;
  std::unique_ptr<index::Index> ix;
};

}  // namespace dornic::ui::testing
