/*
 * Reads the umask afresh from /proc/self/status on each call, and falls back to a value taken
 * through umask(2) when that yields no valid mask.
 */
#include "nodefile/umask.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace dornic::nodefile {

namespace {

constexpr std::string_view umaskField = "Umask:";

// The mask of the "Umask:" line of /proc/self/status; -1 where there is none.
long statusUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(umaskField)) continue;
    // from_chars skips no leading blanks, so they are removed first: "\t0022" becomes "0022",
    // which base 8 reads as 18.
    std::string_view value = std::string_view(line).substr(umaskField.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    unsigned mask = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mask, 8);
    if (ec != std::errc() || end == value.data() || mask > 0777) return -1;
    return static_cast<long>(mask);
  }
  return -1;
}

}  // namespace

unsigned CreationMask() {
  if (long mask = statusUmask(); mask >= 0) return static_cast<unsigned>(mask);
  // The static initializer runs once even when threads arrive together; otherwise one could read
  // the other's temporary 0 and restore that.
  static const unsigned read = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<unsigned>(mask) & 0777;
  }();
  return read;
}

}  // namespace dornic::nodefile
