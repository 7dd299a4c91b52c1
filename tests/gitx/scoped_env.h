#pragma once
// Test helpers for gitx: environment variables set for one scope, a fake git
// on PATH, and a git run that must fail.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// A git on PATH that appends each run's arguments, one line a run, to a log
// file, then runs the real git.
class RecordingGit {
 public:
  RecordingGit() : git_("echo \"$*\" >> '" + dir_ / "log" + "'\nexec '" + realGit() + "' \"$@\"") {}
  // The logged runs, in order.
  std::vector<std::string> Runs() const {
    std::vector<std::string> out;
    if (!testutil::Exists(dir_ / "log")) return out;
    std::string text = testutil::ReadFile(dir_ / "log");
    for (std::size_t at = 0; at < text.size();) {
      std::size_t nl = text.find('\n', at);
      out.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }

 private:
  static std::string realGit() {
    FILE* p = ::popen("command -v git", "r");
    char buf[4096] = {};
    std::string out = p && std::fgets(buf, sizeof buf, p) ? buf : "git";
    if (p) ::pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  testutil::TempDir dir_;
  FakeGit git_;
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
