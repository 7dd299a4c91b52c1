#pragma once
// A read-only file tree: what the seed set is loaded from. Paths are slash
// paths relative to the tree's top, "." being the top itself. MemoryFiles
// holds its files in memory (the built-in Notes, and fixture trees in
// tests); directories are those that hold a file.

#include <map>
#include <string>
#include <vector>

#include "platform/error.h"

namespace dornic::seed {

class Files {
 public:
  struct Entry {
    std::string name;
    bool isDir = false;
  };
  virtual ~Files() = default;
  // The entries of dir, sorted by name in bytes. A missing directory fails
  // as "open DIR: file does not exist".
  virtual platform::Result<std::vector<Entry>> List(const std::string& dir) const = 0;
  // The bytes of a file. A missing one fails as "open PATH: file does not
  // exist", a directory as "read PATH: is a directory".
  virtual platform::Result<std::string> Read(const std::string& path) const = 0;
};

class MemoryFiles final : public Files {
 public:
  // Files by slash path; each path is cleaned.
  explicit MemoryFiles(const std::map<std::string, std::string>& files);
  platform::Result<std::vector<Entry>> List(const std::string& dir) const override;
  platform::Result<std::string> Read(const std::string& path) const override;
  // The tree below dir, as a tree of its own; fails as List does when dir
  // holds no file.
  platform::Result<MemoryFiles> Sub(const std::string& dir) const;

 private:
  MemoryFiles() = default;
  std::map<std::string, std::string> files_;
};

}  // namespace dornic::seed
