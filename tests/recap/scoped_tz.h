#pragma once
// The time zone for one scope: TZ set and tzset called, and both undone at
// its end, so mktime and localtime_r see the zone only inside.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace dornic::recap {

class ScopedTZ {
 public:
  explicit ScopedTZ(const std::string& tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz.c_str(), 1);
    tzset();
  }
  ~ScopedTZ() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    tzset();
  }
  ScopedTZ(const ScopedTZ&) = delete;
  ScopedTZ& operator=(const ScopedTZ&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace dornic::recap
