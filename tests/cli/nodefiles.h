#pragma once
// Node files written straight into a repository's store, for the end-to-end
// tests that build a store by hand before they run the program on it.

#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "testutil/testutil.h"

namespace dornic::cli::nodefiles {

// Writes text at rel below repo, making its directories.
inline void write(const std::string& repo, std::string_view rel, std::string_view text) {
  testutil::WriteFile(fmt::format("{}/{}", repo, rel), std::string(text));
}

// An open Issue at .dornic/issues/REL.md titled with its id; extra holds
// further front matter lines.
inline void issue(const std::string& repo, std::string_view rel, std::string_view extra = "") {
  write(repo, fmt::format(".dornic/issues/{}.md", rel),
        fmt::format("---\ntitle: {}\nstatus: open\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n",
                    std::filesystem::path(rel).filename().string(), extra));
}

// A Note at .dornic/knowledge/REL.md; extra holds further front matter lines.
inline void note(const std::string& repo, std::string_view rel, std::string_view extra = "") {
  write(repo, fmt::format(".dornic/knowledge/{}.md", rel), fmt::format("---\ntitle: Note\n{}---\n", extra));
}

}  // namespace dornic::cli::nodefiles
