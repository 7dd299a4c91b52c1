#pragma once
// A temporary git repository with a store, for the tests of programs that
// link the store package. Header-only so that test programs without the
// store do not need it.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "store/store.h"
#include "testutil/testutil.h"

namespace dornic::testutil {

// A repository in dir with one commit and a store made by store::Init.
inline store::Store NewStoreRepo(const std::string& dir) {
  std::filesystem::create_directories(dir);
  InitRepo(dir);
  auto init = store::Init(dir);
  EXPECT_TRUE(init.has_value()) << (init ? "" : init.error().Message());
  return init ? init->store : store::Store{};
}

}  // namespace dornic::testutil
