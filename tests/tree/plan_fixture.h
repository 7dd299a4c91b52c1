#pragma once
// Helpers of the plan tests: a picture of a directory tree to compare the
// disk before and after, a seam over a plan's primitives that fails the Nth
// operation, and a tree loaded from roots in a temporary directory.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nodefile/atomic_write.h"
#include "platform/error.h"
#include "tree/fixture.h"
#include "tree/plan.h"
#include "tree/tree.h"

namespace dornic::tree::testing {

// Every entry below dir by relative path: "dir 0755", "file 0644 x1 <bytes>"
// (x: the number of names of the file), "link -> <target>".
inline std::map<std::string, std::string> Snapshot(const std::string& dir, const std::string& rel = "") {
  std::map<std::string, std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name, key = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out[key] = fmt::format("dir {:04o}", st.st_mode & 07777);
      out.merge(Snapshot(path, key));
    } else if (S_ISLNK(st.st_mode)) {
      char buf[4096];
      ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
      out[key] = "link -> " + std::string(buf, n < 0 ? 0 : static_cast<std::size_t>(n));
    } else {
      out[key] = fmt::format("file {:04o} x{} {}", st.st_mode & 07777, st.st_nlink, testutil::ReadFile(path));
    }
  }
  ::closedir(d);
  return out;
}

// Stands in for a plan's rename, remove and create, performing them on the
// disk and counting them; the call numbered FailAt (from 1) fails with
// "injected fault" and does nothing. Log names each call in order.
struct FaultSeam {
  int FailAt = 0;
  int Calls = 0;
  std::vector<std::string> Log;

  void Install(Plan& plan) {
    auto& p = plan.primitives();
    p.rename = [this](const std::string& o, const std::string& n) -> platform::Result<> {
      if (auto f = fault("rename " + o + " " + n)) return platform::Fail(f);
      if (::rename(o.c_str(), n.c_str()) != 0)
        return platform::Fail(platform::MakeLinkError("rename", o, n, platform::Errno(errno)));
      return {};
    };
    p.remove = [this](const std::string& path) -> platform::Result<> {
      if (auto f = fault("remove " + path)) return platform::Fail(f);
      if (std::remove(path.c_str()) != 0)
        return platform::Fail(platform::MakePathError("remove", path, platform::Errno(errno)));
      return {};
    };
    p.create = [this](const std::string& path, std::string_view content) -> platform::Result<> {
      if (auto f = fault("create " + path)) return platform::Fail(f);
      return nodefile::WriteFileExclusive(path, content);
    };
  }

 private:
  platform::Error fault(std::string what) {
    Log.push_back(std::move(what));
    if (++Calls != FailAt) return {};
    return platform::New("injected fault");
  }
};

// Sets the process's file-creation mask and restores the previous one.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t saved_;
};

// A tree of issues over roots, read with the test content reader.
inline Tree LoadTree(const std::vector<std::string>& roots) {
  auto tree = LoadContent(roots, "issue", ReadTestContent);
  EXPECT_TRUE(tree.has_value()) << tree.error().Message();
  return tree ? std::move(*tree) : Tree();
}

// The lines of an error's message.
inline std::vector<std::string> Lines(const platform::Error& err) {
  std::vector<std::string> out;
  std::string text = err.Message();
  for (std::size_t start = 0;;) {
    std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace dornic::tree::testing
