#pragma once
// Test helpers for gitx: environment variables set for one scope, a fake git
// on PATH, and a git run that must fail.

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "testutil/testutil.h"

namespace dornic::gitx {

// Sets (or, with nullopt, unsets) a variable and restores it at scope end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A directory holding an executable "git" shell script, put first on PATH.
class FakeGit {
 public:
  explicit FakeGit(const std::string& script)
      : path_("PATH", dir_.Path() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")) {
    testutil::WriteFile(dir_ / "git", "#!/bin/sh\n" + script + "\n");
    ::chmod((dir_ / "git").c_str(), 0755);
  }

 private:
  testutil::TempDir dir_;
  ScopedEnv path_;
};

// Keeps the user's and the system's git configuration out of a test's git runs.
class IsolatedGitConfig {
 public:
  IsolatedGitConfig() : home_("HOME", home.Path()), xdg_("XDG_CONFIG_HOME", std::nullopt), nosys_("GIT_CONFIG_NOSYSTEM", "1") {}
  testutil::TempDir home;

 private:
  ScopedEnv home_, xdg_, nosys_;
};

}  // namespace dornic::gitx
