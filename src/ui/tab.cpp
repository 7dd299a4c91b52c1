/*
 * Finds a tab by exact, case-sensitive name; an unknown name comes back quoted in the error,
 * beside the accepted ones.
 */
#include "ui/tab.h"

#include <fmt/format.h>

#include "platform/format.h"

namespace dornic::ui {

platform::Result<Tab> ParseTab(std::string_view name) {
  for (Tab t : screenOrder)
    if (tabNames[t] == name) return t;
  return platform::Fail(
      platform::New(fmt::format("unknown tab {}: want issues, ready, knowledge, closed", platform::Quote(name))));
}

}  // namespace dornic::ui
