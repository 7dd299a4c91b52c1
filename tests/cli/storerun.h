#pragma once
// The fixture of the end-to-end tests of the Issue commands: a temporary
// git repository (with or without a store), runs of the built program in
// it, and the masking of the values a run cannot repeat (etags, times).

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/dornic.h"
#include "testutil/testutil.h"

namespace dornic::cli {

class StoreRun : public ::testing::Test {
 protected:
  // A repository with one commit and no store.
  const std::string& Repo() {
    if (repo.empty()) {
      repo = dir / "repo";
      std::filesystem::create_directories(repo);
      testutil::InitRepo(repo);
      repo = std::filesystem::canonical(repo).string();
    }
    return repo;
  }
  // A repository with a store made by dornic init.
  const std::string& Store() {
    if (!isStoreMade) {
      isStoreMade = true;
      EXPECT_EQ(Run({"init"}).code, 0);
    }
    return repo;
  }
  testutil::Outcome Run(std::vector<std::string> args, std::string input = "") {
    return testutil::RunDornic({std::move(args), Repo(), std::move(input), home.Path()});
  }
  // The outcome with every etag written "<etag>" and every RFC 3339 time
  // "<time>".
  static testutil::Outcome Masked(testutil::Outcome o) {
    o.out = Mask(o.out);
    o.err = Mask(o.err);
    return o;
  }
  static std::string Mask(const std::string& text) {
    static const std::regex etag("\\b[0-9a-f]{16}\\b");
    static const std::regex time("\\b[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    return std::regex_replace(std::regex_replace(text, etag, "<etag>"), time, "<time>");
  }
  std::string File(const std::string& rel) { return Mask(testutil::ReadFile(Repo() + "/" + rel)); }
  testutil::Snapshot Snap() { return testutil::TakeSnapshot(Repo(), {".git/"}); }

  testutil::TempDir dir, home;
  std::string repo;
  bool isStoreMade = false;
};

}  // namespace dornic::cli
