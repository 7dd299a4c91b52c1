#pragma once
// A store for the index tests: a working tree in a fresh temporary
// directory with a plain directory standing for its git directory, so no git
// is needed, and a raw SQLite connection for looking at or tampering with
// index.db behind the handle's back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "index/index.h"
#include "testutil/testutil.h"

namespace dornic::index::testing {

inline store::Store MakeStore(const testutil::TempDir& dir) {
  store::Store s;
  s.WorktreeRoot = dir.Path();
  s.Root = dir / ".dornic";
  s.GitDir = dir / ".git";
  s.GitCommonDir = s.GitDir;
  s.Config = config::Default();
  ::mkdir(s.GitDir.c_str(), 0755);
  return s;
}

// Opens the index, failing the test on an error.
inline std::unique_ptr<Index> MustOpen(const store::Store& s, Mode mode = ModeRefresh,
                                       const std::vector<Option>& options = {}) {
  auto ix = Open(s, mode, options);
  EXPECT_TRUE(ix.has_value()) << (ix ? "" : ix.error().Message());
  return ix ? std::move(*ix) : nullptr;
}

// A second connection on the database file.
inline sqlite::Conn Raw(const std::string& path) {
  auto c = sqlite::Conn::Open(path);
  EXPECT_TRUE(c.has_value());
  return c ? std::move(*c) : sqlite::Conn();
}

inline void MustExec(sqlite::Conn& c, const std::string& sql) {
  auto ok = c.ExecOnce(sql);
  ASSERT_TRUE(ok.has_value()) << sql << ": " << ok.error().Message();
}

// The rows of a query, each as its columns' texts joined by "|".
inline std::vector<std::string> Lines(sqlite::Conn& c, const std::string& sql) {
  std::vector<std::string> out;
  auto rows = c.Query(sql);
  EXPECT_TRUE(rows.has_value()) << sql << ": " << (rows ? "" : rows.error().Message());
  if (!rows) return out;
  int n = rows->Columns();
  for (;;) {
    auto more = rows->Next();
    EXPECT_TRUE(more.has_value()) << sql;
    if (!more || !*more) return out;
    std::string line;
    for (int i = 0; i < n; i++) line += (i ? "|" : "") + rows->OptText(i).value_or("NULL");
    out.push_back(line);
  }
}

}  // namespace dornic::index::testing
