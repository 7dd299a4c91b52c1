#pragma once
// A generated store of realistic size for the index benchmarks: store
// format 8 in a fresh git repository, 10,000 Issues by default (a tenth at
// the top, each with 9 children; every fifth Issue closed under
// issues-closed), each with 3 labels, 2 deps, 1 alias and a body of about
// 1 KB, and one Note with 2 Refs per ten Issues. Sizes are multiples of 10
// from 100 to 100,000, so every id keeps its four digits.

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::bench {

// One open Issue as generated, so a benchmark can rewrite it validly.
struct GeneratedIssue {
  std::string path;  // absolute
  std::string id, dep1, dep2;
};

struct GeneratedStore {
  testutil::TempDir dir;
  store::Store st;
  std::vector<GeneratedIssue> open;
};

inline std::string issueID(int top, int child) {
  return child < 0 ? fmt::format("t{:04}", top) : fmt::format("t{:04}-c{}", top, child);
}

inline std::string issueText(const std::string& id, bool isClosed, const std::string& dep1, const std::string& dep2,
                             int edit = 0) {
  std::string body;
  while (body.size() < 1024) body += fmt::format("Line {} of the body of {}, edit {}.\n", body.size(), id, edit);
  return fmt::format(
      "---\ntitle: Issue {}\nstatus: {}\ntype: task\npriority: 2\nlabels: [area-{}, kind-{}, l{}]\n"
      "deps: [{}, {}]\naliases: [a-{}]\ncreated: 2026-10-11T09:30:00Z\n{}---\n{}",
      id, isClosed ? "done" : "open", id.size() % 7, id.size() % 3, edit % 5, dep1, dep2, id,
      isClosed ? "closed: 2026-10-12T09:30:00Z\nreason: finished\n" : "", body);
}

// Rewrites an open Issue with other bytes (its body names the edit).
inline void Edit(const GeneratedIssue& i, int edit) {
  testutil::WriteFile(i.path, issueText(i.id, false, i.dep1, i.dep2, edit));
}

inline constexpr int DefaultIssues = 10000;

// Generates the store of issues Issues; aborts on failure.
inline void Generate(GeneratedStore& g, int issues = DefaultIssues) {
  if (issues < 100 || issues % 10 != 0 || issues > 100000) std::abort();
  const int tops = issues / 10;
  const std::string& root = g.dir.Path();
  testutil::InitRepo(root);
  auto init = store::Init(root);
  if (!init) std::abort();
  g.st = init->store;
  int n = 0;
  for (int top = 0; top < tops; top++)
    for (int child = -1; child < 9; child++, n++) {
      std::string id = issueID(top, child);
      bool isClosed = n % 5 == 4;
      std::string dir = isClosed ? "issues-closed" : "issues";
      std::string rel = child < 0 ? id + ".md" : issueID(top, -1) + "/" + id + ".md";
      std::string path = root + "/.dornic/" + dir + "/" + rel;
      std::string dep1 = issueID((top + 1) % tops, -1), dep2 = issueID((top + 7) % tops, 2);
      testutil::WriteFile(path, issueText(id, isClosed, dep1, dep2));
      if (!isClosed) g.open.push_back({path, id, dep1, dep2});
    }
  for (int i = 0; i < tops; i++)
    testutil::WriteFile(root + fmt::format("/.dornic/knowledge/note-{:04}.md", i),
                        fmt::format("---\ntitle: Note {}\nlabels: [rule]\nrefs: [src/a{}.cpp, src/b.cpp#f{}]\n---\n"
                                    "Note body {}.\n",
                                    i, i, i, i));
  // Files changed within a second of a refresh's start count as racy and
  // are read again; a store at rest has none.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

}  // namespace dornic::bench
