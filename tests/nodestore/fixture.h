#pragma once
// Helpers of the node store tests: a store in a temporary directory, node
// file contents, a resolver over a fixed map and a disk that counts its
// listings and can fail chosen reads.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "diagnose/finding.h"
#include "nodefile/fs.h"
#include "nodestore/kind.h"
#include "platform/error.h"
#include "store/store.h"
#include "testutil/testutil.h"
#include "tree/resolve.h"

namespace dornic::diagnose {
inline void PrintTo(const Finding& f, std::ostream* os) { *os << f.Code << " " << f.String(); }
}  // namespace dornic::diagnose

namespace dornic::nodestore::testing {

// A valid Issue file, with extra front matter lines before "created".
inline std::string IssueFile(std::string_view extra = "", std::string_view status = "open") {
  return fmt::format("---\ntitle: T\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n{}---\n",
                     status, extra,
                     status == "done" || status == "dropped" ? "closed: 2026-10-12T09:30:00Z\nreason: r\n" : "");
}
inline std::string NoteFile(std::string_view extra = "") { return fmt::format("---\ntitle: T\n{}---\n", extra); }

// A store of the given format in a fresh directory; its directories exist.
class StoreDir {
 public:
  explicit StoreDir(int format = 8) {
    s.WorktreeRoot = dir.Path();
    s.Root = dir / ".dornic";
    s.GitDir = dir / ".git";
    s.GitCommonDir = dir / ".git";
    s.Config.Format = format;
    for (const char* sub : {"issues", "issues-closed", "knowledge"}) testutil::WriteFile(s.Root + "/" + sub + "/.keep", "");
  }
  // The absolute path of a working-tree-relative one.
  std::string operator/(std::string_view rel) const { return dir / rel; }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(dir / rel, data); }

  testutil::TempDir dir;
  store::Store s;
};

// Resolves the references of a fixed map; any other is not found.
class MapResolver final : public Resolver {
 public:
  explicit MapResolver(std::map<std::string, Target> targets) : targets_(std::move(targets)) {}
  platform::Result<Target> Resolve(const std::string& ref) override {
    if (auto it = targets_.find(ref); it != targets_.end()) return it->second;
    return platform::Fail(platform::Error::Make<tree::NotFoundError>(ref));
  }

 private:
  std::map<std::string, Target> targets_;
};

// The real disk, counting directory listings, failing reads of chosen paths
// with EACCES.
class CountingDisk final : public nodefile::FS {
 public:
  platform::Result<> CreateFile(const std::string& p, std::string_view c) override { return disk.CreateFile(p, c); }
  platform::Result<nodefile::FileInfo> Lstat(const std::string& p) override { return disk.Lstat(p); }
  platform::Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& d) override {
    ++listings;
    return disk.ReadDir(d);
  }
  platform::Result<std::string> ReadRegularFile(const std::string& p) override {
    if (failing.contains(p)) return platform::Fail(platform::MakePathError("open", p, platform::Errno(EACCES)));
    return disk.ReadRegularFile(p);
  }
  platform::Result<> ReplaceFile(const std::string& p, std::string_view c) override { return disk.ReplaceFile(p, c); }
  platform::Result<nodefile::FileInfo> Stat(const std::string& p) override { return disk.Stat(p); }

  nodefile::Disk disk;
  int listings = 0;
  std::set<std::string> failing;
};

// The messages of a list of problems.
inline std::vector<std::string> Messages(const tree::Errors& problems) {
  std::vector<std::string> out;
  for (const tree::ErrorRef& p : problems) out.push_back(p->Message());
  return out;
}

}  // namespace dornic::nodestore::testing
