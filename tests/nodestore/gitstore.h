#pragma once
// Fixtures of the node store's write tests: a store made by store::Init in a
// fresh git repository, canonical Issue and Note files built through their
// records, a resolver that finds nodes by id on the disk, and a disk whose
// moves, replacements and directory removals a test can intercept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "issue/issue.h"
#include "knowledge/note.h"
#include "nodefile/fs.h"
#include "nodestore/kind.h"
#include "platform/error.h"
#include "platform/path.h"
#include "store/store.h"
#include "testutil/testutil.h"
#include "tree/resolve.h"

namespace dornic::nodestore::gitstore {

using V = std::vector<std::string>;

class GitStore {
 public:
  GitStore() {
    testutil::InitRepo(dir.Path());
    auto made = store::Init(dir.Path());
    if (!made) ADD_FAILURE() << made.error().Message();
    s = made ? made->store : store::Store{};
  }
  std::string operator/(std::string_view rel) const { return platform::JoinPath({s.WorktreeRoot, rel}); }
  void Write(std::string_view rel, std::string_view data) const { testutil::WriteFile(*this / rel, data); }
  std::string Read(std::string_view rel) const { return testutil::ReadFile(*this / rel); }
  bool Has(std::string_view rel) const { return testutil::Exists(*this / rel); }

  testutil::TempDir dir;
  store::Store s;
};

// Every regular file under the store with its bytes, by relative path, to
// show that a failed write left the disk as it was.
inline std::map<std::string, std::string> Snapshot(const GitStore& st) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(st / ".dornic")) {
    std::string rel = fs::relative(e.path(), st.s.WorktreeRoot).generic_string();
    out[rel] = e.is_regular_file() ? testutil::ReadFile(e.path().string()) : "<dir>";
  }
  return out;
}

// The fields the tests vary; everything else is fixed and valid.
struct IssueFields {
  std::string status = "open";
  V deps = {}, related = {}, aliases = {};
  std::string body = {};
  bool standing = false;
};

// The canonical bytes of an Issue.
inline std::string IssueText(const IssueFields& f = {}) {
  bool closed = f.status == "done" || f.status == "dropped";
  std::string base = "---\ntitle: T\nstatus: " + f.status +
                     "\ntype: task\npriority: 2\ncreated: 2026-10-11T09:30:00Z\n" +
                     (closed ? "closed: 2026-10-12T09:30:00Z\nreason: r\n" : "") + "---\n";
  auto rec = issue::Parse("x.md", base);
  if (!rec) {
    ADD_FAILURE() << rec.error().Message();
    return base;
  }
  rec->Deps = f.deps;
  rec->Related = f.related;
  rec->Aliases = f.aliases;
  rec->IsStanding = f.standing;
  rec->Body = f.body;
  return rec->Serialize();
}

struct NoteFields {
  V refs = {}, supersededBy = {}, aliases = {};
  std::string body = {};
};

// The canonical bytes of a Note.
inline std::string NoteText(const NoteFields& f = {}) {
  auto rec = knowledge::Parse("x.md", "---\ntitle: T\n---\n");
  if (!rec) {
    ADD_FAILURE() << rec.error().Message();
    return "";
  }
  rec->Refs = f.refs;
  rec->SupersededBy = f.supersededBy;
  rec->Aliases = f.aliases;
  rec->Body = f.body;
  return rec->Serialize();
}

// Resolves an id to the first file named by it under the given roots
// (working-tree relative), looking on the disk at each call.
class DiskResolver final : public Resolver {
 public:
  DiskResolver(std::string worktree, V roots) : worktree_(std::move(worktree)), roots_(std::move(roots)) {}
  platform::Result<Target> Resolve(const std::string& ref) override {
    namespace fs = std::filesystem;
    for (const std::string& root : roots_) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(worktree_ + "/" + root, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() != ref + ".md") continue;
        return Target{ref, fs::relative(it->path(), worktree_).generic_string()};
      }
    }
    return platform::Fail(platform::Error::Make<tree::NotFoundError>(ref));
  }

 private:
  std::string worktree_;
  V roots_;
};

// A DiskResolver over the store's Issue roots and knowledge directory.
inline std::shared_ptr<Resolver> NodeResolver(const GitStore& st) {
  return std::make_shared<DiskResolver>(st.s.WorktreeRoot,
                                        V{".dornic/issues", ".dornic/issues-closed", ".dornic/knowledge"});
}

// The real disk, with hooks run before a move, a replacement or a directory
// removal; a hook's error fails the operation without running it.
class HookDisk final : public nodefile::FS, public nodefile::Relocator {
 public:
  using Hook = std::function<platform::Result<>(const std::string& path)>;

  platform::Result<> CreateFile(const std::string& p, std::string_view c) override { return disk.CreateFile(p, c); }
  platform::Result<nodefile::FileInfo> Lstat(const std::string& p) override { return disk.Lstat(p); }
  platform::Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& d) override { return disk.ReadDir(d); }
  platform::Result<std::string> ReadRegularFile(const std::string& p) override {
    if (onRead) onRead(p);
    return disk.ReadRegularFile(p);
  }
  platform::Result<> ReplaceFile(const std::string& p, std::string_view c) override {
    if (onReplace)
      if (auto ok = onReplace(p); !ok) return ok;
    return disk.ReplaceFile(p, c);
  }
  platform::Result<nodefile::FileInfo> Stat(const std::string& p) override { return disk.Stat(p); }
  platform::Result<> MoveFile(const std::string& o, const std::string& n) override {
    if (onMove)
      if (auto ok = onMove(n); !ok) return ok;
    return disk.MoveFile(o, n);
  }
  platform::Result<> RemoveEmptyDir(const std::string& d) override {
    if (onRemoveDir)
      if (auto ok = onRemoveDir(d); !ok) return ok;
    return disk.RemoveEmptyDir(d);
  }

  nodefile::Disk disk;
  std::function<void(const std::string&)> onRead;
  Hook onReplace, onMove, onRemoveDir;
};

inline platform::Result<> ioFailure(const std::string& path) {
  return platform::Fail(platform::MakePathError("write", path, platform::Errno(EIO)));
}

// The message of a failed result, or "" on success.
template <class R>
std::string failure(const R& r) {
  return r ? "" : r.error().Message();
}

}  // namespace dornic::nodestore::gitstore
