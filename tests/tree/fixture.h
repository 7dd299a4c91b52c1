#pragma once
// Helpers of the node tree tests: node files in a temporary store, links,
// fifos, a simple content reader and a disk that can be made to misbehave.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nodefile/fs.h"
#include "nodefile/read.h"
#include "platform/error.h"
#include "testutil/testutil.h"
#include "tree/errors.h"
#include "tree/facts.h"
#include "tree/node.h"

namespace dornic::tree::testing {

inline void Symlink(const std::string& target, const std::string& path) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}
inline void HardLink(const std::string& from, const std::string& to) {
  ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to;
}
inline void Fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }
inline void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// The error of a path that does not exist, and of one that cannot be read.
inline platform::Error Gone(const std::string& path) {
  return platform::MakePathError("open", path, platform::Errno(ENOENT));
}
inline platform::Error Denied(const std::string& path) {
  return platform::MakePathError("open", path, platform::Errno(EACCES));
}

// The text of a node file that lists aliases.
inline std::string WithAliases(const std::vector<std::string>& aliases) {
  std::string out = "---\naliases:";
  for (const std::string& a : aliases) out += " " + a;
  return out + "\n---\n";
}

// A content reader over the test format: a file whose first line is
// "broken" did not parse (its aliases line still counts), a line "unusable"
// marks it unusable, and "aliases: a b" lists aliases.
inline platform::Result<Content> ReadTestContent(const std::string& path) {
  auto data = nodefile::ReadRegularFile(path);
  if (!data) return platform::Fail(data.error());
  Content c{{}, ParsedFile, true};
  std::size_t start = 0;
  bool first = true;
  while (start <= data->size()) {
    std::size_t end = data->find('\n', start);
    if (end == std::string::npos) end = data->size();
    std::string line = data->substr(start, end - start);
    if (first && line == "broken") c.Parse = UnparsedFile;
    if (line == "unusable") c.IsUsable = false;
    if (line.starts_with("aliases:")) {
      std::string rest = line.substr(8);
      std::size_t i = 0;
      while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        std::size_t j = rest.find(' ', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) c.Aliases.push_back(rest.substr(i, j - i));
        i = j;
      }
    }
    first = false;
    start = end + 1;
  }
  return c;
}

inline platform::Result<std::vector<std::string>> ReadTestAliases(const std::string& path) {
  auto c = ReadTestContent(path);
  if (!c) return platform::Fail(c.error());
  return c->Aliases;
}

// The real disk with hooks that run before each call and may answer in its
// place; the count of calls per path is kept.
class HookedDisk : public nodefile::FS {
 public:
  using Hook = std::function<std::optional<platform::Error>(const std::string& path, int call)>;
  Hook onReadDir, onLstat, onRead;
  // Runs on every listing that succeeded, and may change its entries.
  std::function<void(const std::string& path, std::vector<nodefile::DirEntry>& entries)> editListing;

  platform::Result<> CreateFile(const std::string& p, std::string_view c) override { return disk_.CreateFile(p, c); }
  platform::Result<nodefile::FileInfo> Lstat(const std::string& p) override {
    if (auto e = run(onLstat, lstats_, p)) return platform::Fail(*e);
    return disk_.Lstat(p);
  }
  platform::Result<std::vector<nodefile::DirEntry>> ReadDir(const std::string& p) override {
    if (auto e = run(onReadDir, listings_, p)) return platform::Fail(*e);
    auto entries = disk_.ReadDir(p);
    if (entries && editListing) editListing(p, *entries);
    return entries;
  }
  platform::Result<std::string> ReadRegularFile(const std::string& p) override {
    if (auto e = run(onRead, reads_, p)) return platform::Fail(*e);
    return disk_.ReadRegularFile(p);
  }
  platform::Result<> ReplaceFile(const std::string& p, std::string_view c) override { return disk_.ReplaceFile(p, c); }
  platform::Result<nodefile::FileInfo> Stat(const std::string& p) override { return disk_.Stat(p); }
  // Listings through ReadDir; where isSettled says so, the listing also
  // carries the directory's status as it is now, whatever its age.
  std::function<bool(const std::string& path)> isSettled;
  platform::Result<std::unique_ptr<nodefile::Listing>> List(const std::string& p) override {
    auto listing = FS::List(p);
    if (listing && isSettled && isSettled(p))
      if (auto st = disk_.Stat(p)) (*listing)->SettledStatus = std::move(*st);
    return listing;
  }

  int Listings(const std::string& p) const { return count(listings_, p); }
  int Reads(const std::string& p) const { return count(reads_, p); }

 private:
  std::optional<platform::Error> run(const Hook& h, std::map<std::string, int>& counts, const std::string& p) {
    int n = 0;
    {
      std::lock_guard lock(mu_);
      n = ++counts[p];
    }
    if (!h) return std::nullopt;
    return h(p, n);
  }
  int count(const std::map<std::string, int>& m, const std::string& p) const {
    std::lock_guard lock(mu_);
    auto it = m.find(p);
    return it == m.end() ? 0 : it->second;
  }

  nodefile::Disk disk_;
  mutable std::mutex mu_;
  std::map<std::string, int> listings_, lstats_, reads_;
};

// "id path parent" lines of nodes, for whole-list comparisons.
inline std::vector<std::string> Describe(const std::vector<Node>& nodes, const std::string& base) {
  std::vector<std::string> out;
  for (const Node& n : nodes) {
    std::string path = n.Path.starts_with(base + "/") ? n.Path.substr(base.size() + 1) : n.Path;
    std::string line = n.ID + " " + path + " ^" + n.ParentID;
    for (const std::string& a : n.Aliases) line += " @" + a;
    out.push_back(line);
  }
  return out;
}

// The problems' texts with the base directory cut from every path.
inline std::vector<std::string> Texts(const Errors& errs, const std::string& base) {
  std::vector<std::string> out;
  for (const ErrorRef& e : errs) {
    std::string text = e->Message();
    if (!base.empty())
      for (std::size_t i; (i = text.find(base + "/")) != std::string::npos;) text.erase(i, base.size() + 1);
    out.push_back(text);
  }
  return out;
}

}  // namespace dornic::tree::testing

namespace dornic::tree {

// Readable failures for facts.
inline void PrintTo(const FileFact& f, std::ostream* os) {
  *os << "{" << f.Key << " id=" << f.ID << " parent=" << f.ParentID << " dir=" << f.Dir << " root=" << f.Root
      << " aliases=[";
  for (const std::string& a : f.Aliases) *os << " " << a;
  *os << " ] parse=" << static_cast<int>(f.Parse) << " usable=" << f.IsUsable
      << " origin=" << static_cast<int>(f.Origin) << "}";
}

}  // namespace dornic::tree
