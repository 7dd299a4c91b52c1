#pragma once
// Working trees for the agents tests: a temporary directory with a
// Knowledge directory, and helpers for Note files and links.

#include <fmt/format.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "agents/block.h"
#include "testutil/testutil.h"

namespace dornic::agents::testing {

inline std::string NoteFile(std::string_view title, std::string_view extra = "") {
  return fmt::format("---\ntitle: {}\n{}---\n", title, extra);
}

struct Tree {
  testutil::TempDir dir;
  std::string Root() const { return dir.Path(); }
  std::string Knowledge() const { return dir / ".dornic/knowledge"; }
  std::string operator/(std::string_view rel) const { return dir / rel; }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(dir / rel, data); }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(dir / rel); }
  void Note(std::string_view rel, std::string_view title, std::string_view extra = "") const {
    Write(fmt::format(".dornic/knowledge/{}", rel), NoteFile(title, extra));
  }
};

// A symbolic link at link pointing to target.
inline void Link(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace dornic::agents::testing

namespace dornic::agents {
inline void PrintTo(const Note& n, std::ostream* os) { *os << n.ID << ": " << ::testing::PrintToString(n.Title); }
inline void PrintTo(const blockSpan& s, std::ostream* os) {
  *os << "{" << s.isFound << ", " << s.start << ", " << s.end << ", " << s.line << "}";
}
}  // namespace dornic::agents
