#pragma once
// Fixtures of the operation layer's tests: a store in a fresh git
// repository with its index, node files written by the test, and the two
// catalogs every operation is run against: the index with its optional
// capabilities, and a plain catalog that serves List and Resolve alone, as
// a batch's staging catalog does.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.h"
#include "nodefile/etag.h"
#include "ops/indexcatalog.h"
#include "ops/ops.h"
#include "platform/path.h"
#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::ops::testing {

using V = std::vector<std::string>;

// Catalog alone, through the index.
class PlainCatalog final : public Catalog {
 public:
  explicit PlainCatalog(index::Index& ix) : inner(ix) {}
  platform::Result<std::vector<index::Entry>> List(const index::Filter& f) override { return inner.List(f); }
  platform::Result<index::Entry> Resolve(const std::string& ref) override { return inner.Resolve(ref); }
  IndexCatalog inner;
};

// The real disk, but every replacement fails with one error.
class ReplaceFailingDisk final : public nodefile::FS, public nodefile::Relocator {
 public:
  explicit ReplaceFailingDisk(platform::Error failure) : failure(std::move(failure)) {}
  platform::Result<> CreateFile(const std::string& p, std::string_view c) override { return disk.CreateFile(p, c); }
  platform::Result<nodefile::FileInfo> Lstat(const std::string& p) override { return disk.Lstat(p); }
  platform::Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& d) override { return disk.ReadDir(d); }
  platform::Result<std::string> ReadRegularFile(const std::string& p) override { return disk.ReadRegularFile(p); }
  platform::Result<> ReplaceFile(const std::string&, std::string_view) override { return platform::Fail(failure); }
  platform::Result<nodefile::FileInfo> Stat(const std::string& p) override { return disk.Stat(p); }
  platform::Result<> MoveFile(const std::string& o, const std::string& n) override { return disk.MoveFile(o, n); }
  platform::Result<> RemoveEmptyDir(const std::string& d) override { return disk.RemoveEmptyDir(d); }
  nodefile::Disk disk;
  platform::Error failure;
};

// A valid Issue file; extra lines go into the front matter before created.
inline std::string IssueText(std::string_view extra = "", std::string_view body = "", std::string_view status = "open") {
  return fmt::format("---\ntitle: T\nstatus: {}\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n---\n{}",
                     status, extra, body);
}

inline std::string ClosedIssueText(std::string_view extra = "") {
  return fmt::format(
      "---\ntitle: T\nstatus: done\ntype: task\npriority: 2\n{}created: 2026-10-11T09:30:00Z\n"
      "closed: 2026-10-12T09:30:00Z\nreason: r\n---\n",
      extra);
}

inline std::string NoteText(std::string_view extra = "") { return fmt::format("---\ntitle: N\n{}---\n", extra); }

class StoreFixture {
 public:
  StoreFixture() {
    testutil::InitRepo(dir.Path());
    auto init = store::Init(dir.Path());
    if (!init) ADD_FAILURE() << init.error().Message();
    if (init) st = init->store;
  }
  std::string Abs(std::string_view rel) const { return platform::JoinPath({st.WorktreeRoot, rel}); }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(Abs(rel), data); }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(Abs(rel)); }
  bool Has(std::string_view rel) const { return testutil::Exists(Abs(rel)); }
  std::string ETagOf(std::string_view rel) const { return nodefile::ETag(Read(rel)); }
  void WriteIssue(std::string_view id, std::string_view extra = "", std::string_view body = "") const {
    Write(fmt::format(".dornic/issues/{}.md", id), IssueText(extra, body));
  }
  std::string IssuePath(std::string_view id) const { return fmt::format(".dornic/issues/{}.md", id); }
  std::string ReadIssue(std::string_view id) const { return Read(IssuePath(id)); }

  // Replaces config.yaml and opens the store again.
  void Configure(std::string_view yaml) {
    Write(".dornic/config.yaml", yaml);
    auto opened = store::Open(st.WorktreeRoot);
    ASSERT_TRUE(opened.has_value()) << opened.error().Message();
    st = *opened;
    ix.reset();
  }

  // The index brought up to date with the files as they are now.
  index::Index& Index() {
    if (!ix) {
      auto opened = index::Open(st, index::ModeRefresh);
      EXPECT_TRUE(opened.has_value()) << opened.error().Message();
      ix = std::move(*opened);
    } else if (auto r = ix->Refresh(); !r) {
      ADD_FAILURE() << r.error().Message();
    }
    return *ix;
  }

  testutil::TempDir dir;
  store::Store st;
  std::unique_ptr<index::Index> ix;
};

// Each test runs once with the index as catalog and once with the plain one.
class OpsTest : public ::testing::TestWithParam<bool>, public StoreFixture {
 protected:
  bool IsPlain() const { return GetParam(); }
  std::shared_ptr<Catalog> NewCatalog() {
    if (IsPlain()) return std::make_shared<PlainCatalog>(Index());
    return std::make_shared<IndexCatalog>(Index());
  }
  // An Ops over the index as it stands after a refresh.
  Ops O() { return New(st, NewCatalog()); }
};

inline std::string CatalogName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Index"; }

#define OPS_CATALOGS(Suite) INSTANTIATE_TEST_SUITE_P(Catalogs, Suite, ::testing::Values(false, true), CatalogName)

// The message of an error, or "" for none.
inline std::string Msg(const platform::Error& err) { return err ? err.Message() : ""; }

}  // namespace dornic::ops::testing
